#include "crash/capture/intercept/capture_win.h"

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/handled_test_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/capture/stack_snapshot_win.h"

namespace {

bool IsAbort(const TExceptionObject& object) { return ExceptionDescendsFrom(object, "EAbort"); }

}  // namespace

bool IsValidExceptionObject(const TExceptionObject& object) {
    if (!object.Object || !object.Type) return false;
    if (!IsReadableMemory(object.Object, 1) || !IsReadableMemory(object.Type, sizeof(std::type_info))) return false;
    std::string name;
    return ReadCString(object.Type->name(), 4096, name);
}

bool IsManageableExceptionObject(const TExceptionObject& object) {
    return IsValidExceptionObject(object) && !IsAbort(object);
}

void CaptureException(const TCaptureRequest& request) {
    TThreadExceptionState* state = CurrentThreadState();
    if (!state) return;
    std::uint8_t idle = 0;
    if (!state->Capturing.compare_exchange_strong(idle, 1)) return;
    struct TRelease {
        TThreadExceptionState* State;
        ~TRelease() { State->Capturing.store(0); }
    } release{state};
    TLastErrorKeeper lastError;

    if (!request.FromUnwind || LastException().Address == 0)
        RecordLastException(request.Object, request.Address, request.ReturnAddress);

    if (!IsBugbeaconActive() || !IsBugbeaconActiveInThread(GetCurrentThreadId())) return;
    const bool manageable = request.TrustedObject ? request.Object.Object && !IsAbort(request.Object)
                                                  : IsManageableExceptionObject(request.Object);
    if (!manageable) return;

    const bool hasContext = request.ThreadContext && state->Context.ContextFlags != 0;
    const std::uint32_t esp = hasContext ? state->Context.Esp : 0;
    std::uint32_t snapshotSize = 0;
    TakeStackSnapshot(esp, static_cast<std::uint32_t>(request.Address), request.ReturnAddress, &snapshotSize);

    THandledQuery query;
    query.Raising = request.Raising;
    query.SearchAbove = request.SearchAbove;
    query.Address = request.Address;
    query.Type = request.Object.Type;
    query.Esp = esp;
    query.Ebp = hasContext ? state->Context.Ebp : 0;
    query.FromUnwind = request.FromUnwind;
    const THandledAnswer answer = TestHandled(query);
    if (answer.Handled) return;

    if (state->WalkStart == 0) state->WalkStart = state->RaiseFrame;
    TExceptionHandoff handoff;
    handoff.Object = request.Object;
    handoff.Address = request.Address;
    handoff.ReturnAddress = request.ReturnAddress;
    handoff.Handled = answer.Kind;
    handoff.Mode = cmThreadWrapper;
    handoff.ThreadId = GetCurrentThreadId();
    handoff.Context = hasContext ? &state->Context : nullptr;
    handoff.SnapshotSize = snapshotSize;
    ProcessException(handoff);
}
