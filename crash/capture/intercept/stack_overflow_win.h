#pragma once
// A stack overflow leaves the faulting thread a few kilobytes of stack:
// too little for the unwinder or for a report. A thread started in advance
// does the work for it: the overflowing thread's vectored handler only
// copies its context and its stack bounds into a prepared request, wakes
// that thread and waits. The helper copies the overflowing thread's stack
// into the snapshot and hands an EStackOverflow on in that thread's name;
// then the process ends with exit code 1.
#include <windows.h>

// Start-up: starts the helper thread (before the thread hooks, so that it
// is never registered). False when it cannot be started.
bool StartOverflowHelper();
// Shut-down: ends it.
void StopOverflowHelper();
// The helper thread's ID; 0 when none runs.
DWORD OverflowHelperThreadId();

// Called by the vectored handler for a stack overflow, on what is left of
// the thread's stack.
LONG HandleStackOverflow(EXCEPTION_POINTERS* pointers);
