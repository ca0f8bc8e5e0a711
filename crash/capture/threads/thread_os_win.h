#pragma once
// What the thread side asks of the system about threads: handles of its
// own, whether a thread still runs, where a thread's stack ends, and the
// kernel's own thread procedures, reached past every patched import.
#include <windows.h>

#include <cstdint>

#include "crash/capture/threads/thread_registry.h"

// kernel32's own CreateThread, ResumeThread and ExitThread. Set at
// installation to what the patched imports held; looked up when still
// unset, so that a hook that runs before that never finds them empty.
using TCreateThreadProc = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);
using TResumeThreadProc = DWORD(WINAPI*)(HANDLE);
using TExitThreadProc = void(WINAPI*)(DWORD);
TCreateThreadProc KernelCreateThread();
TResumeThreadProc KernelResumeThread();
TExitThreadProc KernelExitThread();
void SetKernelThreadProcedures(void* createThread, void* resumeThread, void* exitThread);

// A duplicate of `thread` that the registry owns; empty when it cannot be
// made.
TOwnedThreadHandle OwnThreadHandle(HANDLE thread);
// The handle through which the reporter reaches the record's thread: its
// own when it has one, else the creator's.
HANDLE ThreadHandleOf(const TThreadRecord& record);

// False once the record's thread has ended (or its handle names no thread).
bool ThreadStillRuns(const TThreadRecord& record);

// The base of a thread's stack, read from its thread information block;
// 0 when it cannot be read.
std::uint32_t StackBaseOfThread(HANDLE thread);

// The process's main thread: the oldest of its threads.
DWORD ProcessMainThreadId();

// A copy of the calling thread's stack from `from` up to its base, at most
// kMaxStackScanBytes; empty when `from` lies outside the stack or the copy
// faults.
TStackCopy CopyCurrentStack(std::uint32_t from);
