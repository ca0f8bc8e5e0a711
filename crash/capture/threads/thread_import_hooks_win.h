#pragma once
// The replacements of kernel32's CreateThread, ResumeThread and ExitThread
// in the patched import tables. Each calls the original unchanged while the
// reporter is not installed, and keeps the application's last-error value.
#include <windows.h>

// Purges the threads that have ended and registers the new one; a thread
// created directly runs through the start wrapper, a runtime thread's
// routine through the routine wrapper. The thread is always created
// suspended, and resumed here unless the caller asked for CREATE_SUSPENDED.
HANDLE WINAPI HookedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId);
// Records the resuming thread and a copy of its stack in the resumed
// thread's record (not while the caller produces a report).
DWORD WINAPI HookedResumeThread(HANDLE thread);
// Drops the calling thread's record.
void WINAPI HookedExitThread(DWORD exitCode);

// Whether the calling thread is producing a report, as the installed test
// says.
bool CallerProducesReport();
