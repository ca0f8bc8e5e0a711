#pragma once
// What kind of program carries the reporter, which decides where a report
// is shown (the dialog, standard output, the web client), and which of its
// windows stands for it (brought to the front, watched for a freeze).
#include <windows.h>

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
// The module that holds this copy of the reporter is a library.
bool RunningModuleIsLibrary();

// The WinCGI test on a command line's parameters: the request file (at
// most 100 KB, no wildcards) has a "Request Method" in [CGI], and the output
// file (the third parameter, else [System] "Output File") exists.
bool IsWinCgiRequest(const std::string& requestFile, const std::string& thirdParameter);

// An application window: visible, with no owner but the desktop (the owner
// of a tool-window owner, or of a hidden owner such as the runtime's
// application window, is the one that counts), and no tool window unless it
// is an application window by style as well.
bool IsApplicationWindow(HWND window);
// The first top-level application window of this process; null when none.
HWND FindApplicationWindow();
