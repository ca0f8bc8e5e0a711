#pragma once
// A stack overflow leaves the faulting thread a few kilobytes of stack:
// too little for the unwinder or for a report. A stack prepared in advance
// takes its place: the overflowing thread's vectored handler copies its
// context and its stack's bounds, makes the spare stack the thread's own
// (as a switch of fibers does: the thread information block's stack
// fields too, so that the system handles faults and guard pages there as on
// any stack) and goes on there: it copies the overflowed stack into the
// snapshot and hands an EStackOverflow on, in its own thread. Then the
// process ends with exit code 1: the overflowed stack cannot unwind.
#include <windows.h>

// Start-up: reserves the spare stack. False without the memory.
bool PrepareOverflowStack();
// Shut-down: releases it (unless an overflow runs on it).
void ReleaseOverflowStack();

// Called by the vectored handler for a stack overflow, on what is left of
// the thread's stack. Does not return while the reporter is installed.
LONG HandleStackOverflow(EXCEPTION_POINTERS* pointers);
