#pragma once
// The end of the road for an exception no handler takes: the std::terminate
// handler (the C++ unwinder found no handler and left the stack as it was)
// and the top-level filter (an OS exception no frame handled). Each captures
// the exception unless it was handed on already, then ends the thread
// (secondary threads, exit code 1) or the program (exit code 1) for C++
// exceptions; the process ends with the exception's code for OS exceptions,
// without starting a debugger.
#include <windows.h>

// Start-up: sets both, keeping the previous ones; shut-down puts those back.
// The top-level filter is the process's: a library that defers to the main
// module leaves it to the main module's reporter.
void InstallUnhandledHandlers();
void RemoveUnhandledHandlers();

// The capture of an OS exception that reached the unhandled-exception
// filter, once per exception record and thread.
void CaptureUnhandledRecord(EXCEPTION_POINTERS* pointers);
