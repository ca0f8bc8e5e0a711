/*
 * Runs the capture in two halves around the handled test, guarded by the thread's Capturing flag,
 * which admits one capture per thread at a time. Begin takes the flag, records the last exception,
 * drops exceptions that are inactive or unmanageable, and fills Pending with the object and the
 * snapshot size. Finish hands Pending to ProcessException unless the answer says handled, then
 * gives the flag back. CaptureException runs both halves at once; BeginRaiseCapture and
 * FinishRaiseCapture split them, matched by the _Unwind_Exception noted in Pending.
 */
#include "crash/capture/intercept/capture_win.h"

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/capture/stack_snapshot_win.h"

namespace {

bool IsAbort(const TExceptionObject& object) { return ExceptionDescendsFrom(object, "EAbort"); }

// Steps 1 to 5: the capture flag, the last exception, the activation, the
// object, the snapshot. True when the exception awaits the handled test;
// the capture flag is then still taken.
bool Begin(TThreadExceptionState& state, const TCaptureRequest& request) {
    std::uint8_t idle = 0;
    // The flag goes from 0 to 1 only here, so an exception raised in the same thread while a
    // capture runs finds 1 and is left alone.
    if (!state.Capturing.compare_exchange_strong(idle, 1)) return false;
    TLastErrorKeeper lastError;
    // From the unwind hook, a last exception already recorded is kept; only when none has an
    // address is this one recorded.
    if (!request.FromUnwind || LastException().Address == 0)
        RecordLastException(request.Object, request.Address, request.ReturnAddress);
    const bool active = IsBugbeaconActive() && IsBugbeaconActiveInThread(GetCurrentThreadId());
    const bool manageable = request.TrustedObject ? request.Object.Object && !IsAbort(request.Object)
                                                  : IsManageableExceptionObject(request.Object);
    if (!active || !manageable) {
        state.Capturing.store(0);
        return false;
    }
    TPendingCapture& p = state.Pending;
    p = {};
    p.Object = request.Object;
    p.Address = request.Address;
    p.ReturnAddress = request.ReturnAddress;
    // The saved context counts only when the request marks it as this exception's and its flags
    // show it was filled; otherwise esp is 0 for the snapshot.
    p.HasContext = request.ThreadContext && state.Context.ContextFlags != 0;
    const std::uint32_t esp = p.HasContext ? state.Context.Esp : 0;
    TakeStackSnapshot(esp, static_cast<std::uint32_t>(request.Address), request.ReturnAddress, &p.SnapshotSize);
    return true;
}

// Step 6, and the capture flag given back.
void Finish(TThreadExceptionState& state, THandledAnswer answer) noexcept {
    TLastErrorKeeper lastError;
    // Pending is copied and cleared first, so a FinishRaiseCapture for the same raise then finds
    // no Raising and cannot finish twice.
    TPendingCapture p = state.Pending;
    state.Pending = {};
    try {
        if (!answer.Handled) {
            // The walk falls back to the raise frame when no hook has set a start.
            if (state.WalkStart == 0) state.WalkStart = state.RaiseFrame;
            TExceptionHandoff handoff;
            handoff.Object = p.Object;
            handoff.Address = p.Address;
            handoff.ReturnAddress = p.ReturnAddress;
            handoff.Handled = answer.Kind;
            handoff.Mode = cmThreadWrapper;
            handoff.ThreadId = GetCurrentThreadId();
            handoff.Context = p.HasContext ? &state.Context : nullptr;
            handoff.SnapshotSize = p.SnapshotSize;
            ProcessException(handoff);
        }
    } catch (...) {
        // Nothing of the reporter's escapes into the raise.
    }
    // Released outside the try, so the thread can capture again even when ProcessException throws.
    state.Capturing.store(0);
}

}  // namespace

bool IsValidExceptionObject(const TExceptionObject& object) {
    if (!object.Object || !object.Type) return false;
    // Reads one byte of the object and the whole type_info before calling name() through it; the
    // name must then pass ReadCString within a limit of 4096.
    if (!IsReadableMemory(object.Object, 1) || !IsReadableMemory(object.Type, sizeof(std::type_info))) return false;
    std::string name;
    return ReadCString(object.Type->name(), 4096, name);
}

bool IsManageableExceptionObject(const TExceptionObject& object) {
    return IsValidExceptionObject(object) && !IsAbort(object);
}

void CaptureException(const TCaptureRequest& request) {
    TThreadExceptionState* state = CurrentThreadState();
    if (!state || !Begin(*state, request)) return;
    // From the unwind hook a handler is taking it already; otherwise none
    // can any more.
    Finish(*state, request.FromUnwind ? kHandled : kNotHandled);
}

void BeginRaiseCapture(const TCaptureRequest& request, const _Unwind_Exception* raising) {
    TThreadExceptionState* state = CurrentThreadState();
    // Raising is set only when Begin succeeded, so FinishRaiseCapture for a dropped raise has
    // nothing to finish.
    if (state && Begin(*state, request)) state->Pending.Raising = raising;
}

void FinishRaiseCapture(const _Unwind_Exception* raising, THandledAnswer answer) noexcept {
    TThreadExceptionState* state = PeekThreadState();
    if (state && state->Pending.Raising && state->Pending.Raising == raising) Finish(*state, answer);
}
