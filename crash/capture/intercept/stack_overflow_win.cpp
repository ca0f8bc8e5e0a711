#include "crash/capture/intercept/stack_overflow_win.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/external_exceptions.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/stack_snapshot_win.h"

namespace {

// The one request: filled by the overflowing thread, read by the helper.
struct TOverflowRequest {
    DWORD ThreadId;
    TThreadStackBounds Stack;
    EXCEPTION_RECORD Record;
    CONTEXT Context;
};

TOverflowRequest request;
std::atomic<LONG> requestTaken{0};
HANDLE requestEvent = nullptr;
HANDLE stopEvent = nullptr;
HANDLE stoppedEvent = nullptr;
HANDLE helper = nullptr;
std::atomic<DWORD> helperId{0};

void HandOn(const TOverflowRequest& r) {
    const TOsExceptionRecord os = ToOsRecord(r.Record);
    std::unique_ptr<EExternal> object = MakeExternalException(os);
    const TExceptionObject thrown{object.get(), &typeid(*object)};
    RecordLastException(thrown, os.Address, false);
    NoteRaise(thrown.Object, os.Address, false, true);
    if (!IsBugbeaconActive() || !IsBugbeaconActiveInThread(r.ThreadId)) return;
    TExceptionHandoff handoff;
    handoff.Object = thrown;
    handoff.Address = os.Address;
    handoff.Handled = hkOrdinary;
    handoff.Mode = cmThreadWrapper;
    handoff.ThreadId = r.ThreadId;
    handoff.Context = &r.Context;
    TakeStackSnapshotOf(r.ThreadId, r.Stack, r.Context.Esp, static_cast<std::uint32_t>(os.Address), false,
                        &handoff.SnapshotSize);
    ProcessException(handoff);
}

DWORD WINAPI HelperThread(void*) {
    const HANDLE events[2] = {stopEvent, requestEvent};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken != WAIT_OBJECT_0 + 1) {
            SetEvent(stoppedEvent);
            return 0;
        }
        try {
            HandOn(request);
        } catch (...) {
            // Nothing may keep the process from ending.
        }
        // The overflowing thread cannot go on: no handler could run on what
        // is left of its stack.
        TerminateProcess(GetCurrentProcess(), 1);
    }
}

}  // namespace

bool StartOverflowHelper() {
    if (helper) return true;
    requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stoppedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    if (requestEvent && stopEvent && stoppedEvent) helper = CreateThread(nullptr, 0, &HelperThread, nullptr, 0, &id);
    if (!helper) {
        StopOverflowHelper();
        return false;
    }
    helperId.store(id);
    return true;
}

void StopOverflowHelper() {
    if (helper) {
        SetEvent(stopEvent);
        // A library stops under the loader lock, which a thread needs to
        // end: the helper says when it leaves, and is not waited for beyond.
        WaitForSingleObject(stoppedEvent, 5000);
        CloseHandle(helper);
        helper = nullptr;
    }
    helperId.store(0);
    for (HANDLE* e : {&requestEvent, &stopEvent, &stoppedEvent}) {
        if (*e) CloseHandle(*e);
        *e = nullptr;
    }
}

DWORD OverflowHelperThreadId() { return helperId.load(); }

LONG HandleStackOverflow(EXCEPTION_POINTERS* pointers) {
    if (!IsBugbeaconInstalled() || !requestEvent) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD thread = GetCurrentThreadId();
    // The helper itself, or a second overflow while the first is handed on:
    // the process is ending anyway.
    if (thread == helperId.load() || requestTaken.exchange(1)) {
        if (thread == helperId.load()) TerminateProcess(GetCurrentProcess(), 1);
        for (;;) Sleep(INFINITE);
    }
    request.ThreadId = thread;
    request.Stack = CurrentThreadStack();
    request.Record = *pointers->ExceptionRecord;
    std::memcpy(&request.Context, pointers->ContextRecord, kContextBytes);
    request.Context.ContextFlags = kFullContext;
    SetEvent(requestEvent);
    for (;;) Sleep(INFINITE);
}
