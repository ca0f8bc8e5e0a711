#pragma once
// The capture step: what every hook does with an exception it has seen, in
// the thread where it happened. It records the exception as the last one,
// takes the stack snapshot, asks the handled-exception test and, when no
// application handler will catch it, hands it to the exception manager.
#include <windows.h>
#include <unwind.h>

#include <cstdint>

#include "crash/capture/exception_manager_win.h"

struct TCaptureRequest {
    TExceptionObject Object;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;  // Address follows a call
    // From the unwind hook: the snapshot is the purpose, nothing is handed on.
    bool FromUnwind = false;
    // The C++ raise in progress, for the handled-exception test; null when
    // none (nothing can catch the exception any more).
    _Unwind_Exception* Raising = nullptr;
    // Frames at or below this canonical frame address are the hooks' own.
    std::uintptr_t SearchAbove = 0;
    // The object was checked by its hook: no readability tests needed.
    bool TrustedObject = false;
    // The thread's context is this exception's; otherwise the snapshot is
    // of the stack as it is now.
    bool ThreadContext = true;
};

// Runs the capture step; the thread's last error is the same afterwards.
// A capture already running in the thread makes this return at once.
void CaptureException(const TCaptureRequest& request);

// A valid object: its type information and the object can be read. A
// manageable one: valid, and not an EAbort nor a descendant of it.
bool IsValidExceptionObject(const TExceptionObject& object);
bool IsManageableExceptionObject(const TExceptionObject& object);
