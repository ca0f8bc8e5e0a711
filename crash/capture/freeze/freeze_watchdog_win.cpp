#include "crash/capture/freeze/freeze_watchdog_win.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/flow/application_kind_win.h"
#include "crash/capture/freeze/freeze_counter.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/report/options_win.h"
#include "rt/exception.h"
#include "rt/handle_win.h"
#include "rt/thread_win.h"

namespace {

// THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION:
// all the watchdog ever does to the main thread.
constexpr DWORD kMainThreadAccess = 0x4A;

// The options are read afresh at every use: the program may change them
// while the watchdog runs.
std::int32_t FreezeTimeoutSeconds() {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    return options ? options->FreezeTimeout() : 0;
}

std::string FreezeMessageText() {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    return options ? options->FreezeMessage() : std::string();
}


// The main thread as the watchdog reaches it: a handle of its own with no
// more rights than it needs.
struct TMainThread {
    DWORD ThreadId = 0;
    TScopedHandle Handle;
    std::uint32_t StackBase = 0;
};

TMainThread OpenMainThread() {
    const TMainThreadRegistration registered = BeaconMainThread();
    TMainThread main;
    main.ThreadId = registered.ThreadId;
    main.StackBase = registered.StackBase;
    HANDLE own = nullptr;
    if (registered.Handle && DuplicateHandle(GetCurrentProcess(), registered.Handle.get(), GetCurrentProcess(), &own,
                                             kMainThreadAccess, FALSE, 0))
        main.Handle.Reset(own);
    return main;
}

// Suspends a thread for its life; every suspension is paired with its
// resumption, whatever the report does.
class TThreadPause {
public:
    explicit TThreadPause(HANDLE thread) : thread_(thread), paused_(SuspendThread(thread) != static_cast<DWORD>(-1)) {}
    ~TThreadPause() {
        if (paused_) ResumeThread(thread_);
    }
    TThreadPause(const TThreadPause&) = delete;
    TThreadPause& operator=(const TThreadPause&) = delete;
    bool Paused() const { return paused_; }

private:
    HANDLE thread_;
    bool paused_;
};

// The lowest address the stack around `esp` can have: its reservation.
std::uint32_t StackReservationStart(std::uint32_t esp) {
    MEMORY_BASIC_INFORMATION info{};
    if (!VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(esp)), &info, sizeof info)) return esp;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info.AllocationBase));
}

}  // namespace

// Global, and by this name: the thread registry leaves the reporter's own
// thread classes out by class name.
class TFreezeThread : public TThread {
public:
    TFreezeThread() : main_(OpenMainThread()) {}
    // Terminate is not virtual; this is what Stop and Start look at.
    bool TerminateRequested() const { return Terminated(); }

protected:
    void Execute() override {
        while (!Terminated()) {
            const HWND window = WaitForApplicationWindow();
            if (!window) return;
            Watch(window);
        }
    }

private:
    // Sleeps in probe periods; false when told to terminate meanwhile.
    bool Rest(int rounds) {
        for (int i = 0; i < rounds && !Terminated(); ++i) Sleep(kFreezeProbeMs);
        return !Terminated();
    }

    HWND WaitForApplicationWindow() {
        for (;;) {
            if (Terminated()) return nullptr;
            if (const HWND window = FindApplicationWindow()) return window;
            Sleep(kFreezeProbeMs);
        }
    }

    // Probes the window until told to terminate, or until it is gone: then
    // the application window is looked for again, since a program may make
    // its main window anew.
    void Watch(HWND window) {
        TFreezeCounter counter(FreezeTimeoutSeconds());
        while (!Terminated()) {
            counter.SetTimeout(FreezeTimeoutSeconds());
            DWORD_PTR answer = 0;
            TProbeOutcome outcome = TProbeOutcome::Answered;
            if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, kFreezeProbeMs, &answer))
                outcome = IsWindow(window) ? TProbeOutcome::TimedOut : TProbeOutcome::WindowGone;
            switch (counter.Record(outcome)) {
                case TProbeAction::ProbeAgain:
                    break;
                case TProbeAction::Rest:
                    if (!Rest(kFreezeRestRounds) || outcome == TProbeOutcome::WindowGone) return;
                    break;
                case TProbeAction::Report:
                    if (Terminated()) return;
                    try {
                        ReportFreeze();
                    } catch (...) {
                        // A failed report must not end the watching.
                    }
                    break;
            }
        }
    }

    void ReportFreeze() {
        if (!main_.Handle) return;
        // Made before the main thread stops: it may hold the heap's lock.
        EFrozenApplication frozen(FreezeMessageText());
        const TExceptionObject object{&frozen, &typeid(frozen)};
        struct TForget {
            const void* Object;
            ~TForget() { ForgetRaise(Object); }
        } forget{&frozen};

        // Taken before the main thread stops, so that it holds neither: a
        // report it is making ends first, and its snapshot is not cut.
        TManagerLockHold managerLock;
        TReportingMark mark;
        std::optional<TStackSnapshotLock> snapshotLock(std::in_place);
        TThreadPause pause(main_.Handle.Get());
        if (!pause.Paused()) return;
        CONTEXT context;
        std::memset(&context, 0, sizeof context);
        context.ContextFlags = kFullContext;
        if (!GetThreadContext(main_.Handle.Get(), &context) || !context.Eip || !context.Esp) return;

        RecordLastException(object, context.Eip, false);
        NoteRaise(&frozen, context.Eip, false, true);
        TExceptionHandoff handoff;
        handoff.Object = object;
        handoff.Address = context.Eip;
        handoff.ReturnAddress = false;
        handoff.Handled = hkOrdinary;
        handoff.Mode = cmThreadWrapper;
        handoff.Module = BeaconRunningModule();
        handoff.ThreadId = main_.ThreadId;
        handoff.Context = &context;
        const TThreadStackBounds stack{StackReservationStart(context.Esp), main_.StackBase};
        TakeStackSnapshotOf(main_.ThreadId, stack, context.Esp, context.Eip, false, &handoff.SnapshotSize);
        snapshotLock.reset();
        ProcessException(handoff);
    }

    TMainThread main_;
};

namespace {

std::mutex watchdogLock;
TFreezeThread* watchdog = nullptr;
std::atomic<DWORD> watchdogThreadId{0};

// Ends a watchdog that is no longer the current one (nothing else holds it).
void EndWatchdog(TFreezeThread* thread) {
    thread->Terminate();
    // A library may be unloading: its code must not run on.
    if (RunningModuleIsLibrary())
        TerminateThread(thread->Handle(), 1);
    else
        thread->WaitFor();
    delete thread;
}

bool MayStart() {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options || !options->FreezeActivate()) return false;
    return !(IsDeferringToMainModule() && options->BehaviourOptions().Contains(boUseMainModuleOptions));
}

}  // namespace

void StartFreezeWatchdog() {
    TFreezeThread* ending = nullptr;
    {
        std::lock_guard guard(watchdogLock);
        if (watchdog) {
            // One stopped from its own thread: it is ended below.
            if (!watchdog->TerminateRequested() || watchdog->ThreadID() == GetCurrentThreadId()) return;
            ending = watchdog;
            watchdog = nullptr;
            watchdogThreadId.store(0);
        }
    }
    if (ending) EndWatchdog(ending);
    if (!MayStart()) return;
    std::lock_guard guard(watchdogLock);
    if (watchdog) return;
    auto thread = std::make_unique<TFreezeThread>();
    if (!thread->Handle()) return;
    watchdog = thread.release();
    watchdogThreadId.store(watchdog->ThreadID());
    watchdog->Start();
}

void StopFreezeWatchdog() {
    TFreezeThread* ending = nullptr;
    {
        std::lock_guard guard(watchdogLock);
        if (!watchdog) return;
        // From its own report (an option changed there): it cannot wait for
        // itself, so it ends after the report and is freed by the next
        // Start or Stop.
        if (watchdog->ThreadID() == GetCurrentThreadId()) {
            watchdog->Terminate();
            return;
        }
        ending = watchdog;
        watchdog = nullptr;
        watchdogThreadId.store(0);
    }
    EndWatchdog(ending);
}

void InstallFreezeWatchdogSwitch() {
    SetFreezeWatchdogSwitch([](bool run) { run ? StartFreezeWatchdog() : StopFreezeWatchdog(); });
}

void RemoveFreezeWatchdogSwitch() { SetFreezeWatchdogSwitch(nullptr); }

DWORD FreezeWatchdogThreadId() { return watchdogThreadId.load(); }

bool IsFreezeWatchdogThread() {
    const DWORD id = watchdogThreadId.load();
    return id && id == GetCurrentThreadId();
}
