#pragma once
// What kind of program carries the reporter: it decides where a report is
// shown (the dialog, standard output, the web client).
#include <string>

enum class TApplicationKind {
    Windowed,
    Console,
    Cgi,     // a console program started by a web server (REQUEST_METHOD)
    WinCgi,  // a windowed program given a web server's request file
    Isapi,   // a library that is a web server's extension
};

// Worked out once, at the first call.
TApplicationKind CurrentApplicationKind();
bool IsWebApplication();
bool IsConsoleApplication();  // by the main module's subsystem
bool IsWindowedApplication();

// The WinCGI test on a command line's parameters: the request file (at
// most 100 KB, no wildcards) has a "Request Method" in [CGI], and the output
// file (the third parameter, else [System] "Output File") exists.
bool IsWinCgiRequest(const std::string& requestFile, const std::string& thirdParameter);
