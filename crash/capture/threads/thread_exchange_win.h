#pragma once
// The exported entries through which the other modules of the process that
// carry the reporter pass their thread events to the main module, and the
// calls of them from such a module.
#include <windows.h>

#include "crash/capture/threads/thread_exchange.h"
#include "crash/capture/threads/thread_registry.h"

extern "C" {
__declspec(dllexport) void Bugbeacon_CallCreateThread(const TThreadRecordExchange* record);
__declspec(dllexport) void Bugbeacon_CallResumeThread(HANDLE handle, const TThreadRecordExchange* record);
__declspec(dllexport) void Bugbeacon_CallExitThread();
}

// Calls of the main module's entries, in a library that defers to it;
// nothing otherwise.
void ForwardCreatedThread(const TThreadRecord& record);
void ForwardResumedThread(HANDLE handle, const TThreadRecord& record);
void ForwardEndedThread();
