#pragma once
// The import patches of kernel32.dll that interception owns, installed in
// this order: RaiseException, RtlUnwind, WriteFile, (the module's own
// HttpExtensionProc, a procedure hook), UnhandledExceptionFilter. The thread
// imports (CreateThread, ResumeThread, ExitThread) follow them. And the
// page a web program last wrote, which a report shows.
#include <windows.h>

#include <string>

// Start-up: patches the imports of the listed modules (the main module and
// this module), quietly: a module without the import is skipped.
void InstallKernel32Hooks();

// True in a console program started with REQUEST_METHOD in its environment
// (a CGI program); decided at start-up.
bool IsCgiApplication();

// The text a web program last wrote to its client: standard output of a
// CGI program, the WriteClient callback of an ISAPI extension.
std::string LastHtmlPage();
void ClearLastHtmlPage();
