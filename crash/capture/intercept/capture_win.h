#pragma once
// The capture step: what every hook does with an exception it has seen, in
// the thread where it happened. It records the exception as the last one,
// takes the stack snapshot, asks the handled-exception test and, when no
// application handler will catch it, hands it to the exception manager.
//
// For a C++ raise the test is the unwinder's own search, which runs after
// the raise hook: the capture begins in the hook and finishes when the
// search has found its handler, or none.
#include <windows.h>
#include <unwind.h>

#include <cstdint>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/handled_test_win.h"

struct TCaptureRequest {
    TExceptionObject Object;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;  // Address follows a call
    // From the unwind hook: the snapshot is the purpose, nothing is handed on.
    bool FromUnwind = false;
    // The object was checked by its hook: no readability tests needed.
    bool TrustedObject = false;
    // The thread's context is this exception's; otherwise the snapshot is
    // of the stack as it is now.
    bool ThreadContext = true;
};

// Runs the capture step at once, for an exception no handler can catch any
// more (or, from the unwind hook, one that a handler is catching). The
// thread's last error is the same afterwards. A capture already running in
// the thread makes this return at once.
void CaptureException(const TCaptureRequest& request);

// The capture of a C++ raise in progress: records and takes the snapshot,
// and leaves the rest for FinishRaiseCapture once the unwinder's search has
// decided. Nothing is pending when the exception is not to be reported, or
// a capture runs in the thread already.
void BeginRaiseCapture(const TCaptureRequest& request, const _Unwind_Exception* raising);
// Finishes the capture pending for this raise, if any, with the search's
// answer: hands the exception on unless it is handled.
void FinishRaiseCapture(const _Unwind_Exception* raising, THandledAnswer answer) noexcept;

// A valid object: its type information and the object can be read. A
// manageable one: valid, and not an EAbort nor a descendant of it.
bool IsValidExceptionObject(const TExceptionObject& object);
bool IsManageableExceptionObject(const TExceptionObject& object);
