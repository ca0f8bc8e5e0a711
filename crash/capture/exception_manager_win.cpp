/*
 * Serialises every reported exception through one process-wide critical section and answers, once
 * per raise, whether the reporter dealt with it. ExceptionManager, the exported entry, builds a
 * hand-off from its arguments, the last exception, the thread's state and the stack snapshot, then
 * calls ProcessException. That call either forwards to the main module's exported
 * ExceptionManager, or hands the exception to the observer and the exception flow. Answers for
 * known raises are kept in an eight-slot ring. A thread that re-enters the lock meets its own
 * Handling flag and gets 0.
 */
#include "crash/capture/exception_manager_win.h"

#include <array>

#include "crash/capture/flow/exception_flow_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/report/options_win.h"

namespace {

// One exception at a time in the process; re-entrant, so that a thread
// already inside meets its own handling flag rather than a deadlock.
struct TManagerLock {
    TManagerLock() { InitializeCriticalSection(&Section); }
    CRITICAL_SECTION Section;
};
CRITICAL_SECTION& ManagerLock() {
    // The lock is never deleted, so static destruction never tears it down; the function-local
    // static creates it once, on first use.
    static TManagerLock* lock = new TManagerLock;
    return lock->Section;
}
class TManagerGuard {
public:
    TManagerGuard() { EnterCriticalSection(&ManagerLock()); }
    ~TManagerGuard() { LeaveCriticalSection(&ManagerLock()); }
};

THandoffObserver& Observer() {
    // Like the lock, the observer is created on first use and never destroyed.
    static auto* observer = new THandoffObserver;
    return *observer;
}
// When true, the exception flow runs after the observer as well; when false, the observer replaces
// it.
bool observerFlowToo = false;

// The raises processed last, with the manager's answer (under the lock).
struct TProcessed {
    const void* Object = nullptr;
    std::uint32_t Generation = 0;
    std::uint8_t Result = 1;
};
// A ring: once all eight slots are used, the oldest answer is overwritten.
std::array<TProcessed, 8> processed;
std::size_t nextProcessed = 0;
std::uintptr_t lastProcessedAddress = 0;

// A match needs both object and generation, so the same object under another generation is
// processed anew.
const TProcessed* FindProcessed(const void* object, std::uint32_t generation) {
    for (const TProcessed& p : processed)
        if (p.Object == object && p.Generation == generation) return &p;
    return nullptr;
}

std::uint8_t ForwardToMainModule(const TExceptionHandoff& h) {
    // When the main module does not export ExceptionManager, the answer is 1, which lets the
    // caller handle the exception.
    auto* manager = MainModuleEntry<decltype(ExceptionManager)>("ExceptionManager");
    if (!manager) return 1;
    // The running module stands in when the hand-off names no module.
    return manager(h.Object.Object, h.Object.Type, h.Address, h.Mode, h.Module ? h.Module : BeaconRunningModule());
}

}  // namespace

std::uint8_t ProcessException(const TExceptionHandoff& handoff) {
    if (!IsBugbeaconInstalled()) return 1;
    TManagerGuard guard;
    TThreadExceptionState* state = CurrentThreadState();
    // A thread already inside the manager gets 0 here, before any nested report can start.
    if (state && state->Handling.load()) return 0;
    if (state) state->Handling.store(1);
    // Clears the flag on every return below, including the early one for an answer already given.
    struct TRelease {
        TThreadExceptionState* State;
        ~TRelease() {
            if (State) State->Handling.store(0);
        }
    } release{state};

    TRaiseRecord raise;
    const bool known = handoff.Object.Object && FindRaise(handoff.Object.Object, raise);
    // A raise already processed gets its earlier answer, and no flow runs again.
    if (known)
        if (const TProcessed* p = FindProcessed(raise.Object, raise.Generation)) return p->Result;

    std::uint8_t result = 1;
    if (IsDeferringToMainModule()) {
        result = ForwardToMainModule(handoff);
    } else {
        if (Observer()) Observer()(handoff);
        // The observer sees the hand-off first; the flow runs when there is no observer or when
        // flowToo is set.
        if (!Observer() || observerFlowToo) result = RunExceptionFlow(handoff);
    }
    if (known) {
        // Only raises found by FindRaise are remembered. For example, after slot 7 the next answer
        // goes to slot 0.
        processed[nextProcessed] = {raise.Object, raise.Generation, result};
        nextProcessed = (nextProcessed + 1) % processed.size();
    }
    lastProcessedAddress = handoff.Address;
    return result;
}

// Entering and leaving waits until the current holder, if any, has finished.
void PassManagerLock() { TManagerGuard guard; }

// This is the same critical section as TManagerGuard, so a thread holding it can still enter
// ProcessException.
TManagerLockHold::TManagerLockHold() { EnterCriticalSection(&ManagerLock()); }
TManagerLockHold::~TManagerLockHold() { LeaveCriticalSection(&ManagerLock()); }

std::uintptr_t LastProcessedAddress() {
    TManagerGuard guard;
    return lastProcessedAddress;
}

void ClearProcessedExceptions() {
    TManagerGuard guard;
    // Every slot returns to a null object with answer 1, which no lookup matches.
    processed = {};
    lastProcessedAddress = 0;
}

void SetHandoffObserver(THandoffObserver observer, bool flowToo) {
    TManagerGuard guard;
    Observer() = std::move(observer);
    observerFlowToo = flowToo;
}

std::uint8_t ExceptionManager(const void* object, const std::type_info* type, std::uintptr_t address,
                              TCallerMode mode, HMODULE module) {
    TExceptionHandoff handoff;
    handoff.Object = {object, type};
    handoff.Address = address;
    handoff.Mode = mode;
    handoff.Module = module;
    handoff.ThreadId = GetCurrentThreadId();
    // Forwarding comes before the installed and active checks, so those are decided in the main
    // module.
    if (IsDeferringToMainModule()) return ForwardToMainModule(handoff);
    if (!IsBugbeaconInstalled()) return 1;
    if (!IsBugbeaconActive() || !IsBugbeaconActiveInThread(handoff.ThreadId)) return 1;

    const TLastException last = LastException();
    // The exception is left to the caller unless either the given object or the last exception can
    // be managed.
    if (!IsManageableExceptionObject(handoff.Object) && !IsManageableExceptionObject(last.Object)) return 1;
    // An object that is not valid is replaced, along with its address, by the last exception.
    if (!IsValidExceptionObject(handoff.Object)) {
        handoff.Object = last.Object;
        handoff.Address = last.Address;
        handoff.ReturnAddress = last.ReturnAddress;
    } else {
        // Its raise says where it was raised, and whether that is a return
        // address (a library that defers passes the address alone).
        TRaiseRecord raise;
        // The raise record is taken only when no address was given or the given one is the raise's
        // own.
        if (FindRaise(handoff.Object.Object, raise) && (!handoff.Address || handoff.Address == raise.Address)) {
            handoff.Address = raise.Address;
            handoff.ReturnAddress = raise.ReturnAddress;
        }
    }

    if (TThreadExceptionState* state = CurrentThreadState()) {
        // When the thread has no walk start yet, this function's frame becomes it.
        if (state->WalkStart == 0)
            state->WalkStart = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        // A context is passed only when the thread state holds a captured one, which is shown by
        // nonzero flags.
        if (state->Context.ContextFlags) handoff.Context = &state->Context;
    }
    {
        // The snapshot the capture step took for this exception, if it did.
        TStackSnapshotLock lock;
        const TStackSnapshot* s = lock.Snapshot();
        const std::uintptr_t named = ReportedAddress(handoff);
        // The snapshot counts only when it was taken for this thread at the reported address. For
        // example, Address 0x401005 with ReturnAddress set must match an ExceptionAddress of
        // 0x401000.
        if (s && s->Taken && s->ThreadId == handoff.ThreadId && s->ExceptionAddress == named)
            handoff.SnapshotSize = s->Size;
    }
    return ProcessException(handoff);
}
