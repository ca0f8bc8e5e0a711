#include "crash/capture/intercept/reporter_startup_win.h"

#include <windows.h>

#include <memory>
#include <mutex>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/fault_guard_win.h"
#include "crash/capture/flow/termination_win.h"
#include "crash/capture/freeze/freeze_watchdog_win.h"
#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/component_hooks_win.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "crash/capture/intercept/handled_test_win.h"
#include "crash/capture/intercept/kernel32_hooks_win.h"
#include "crash/capture/intercept/raise_hooks_win.h"
#include "crash/capture/intercept/stack_overflow_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/intercept/unhandled_win.h"
#include "crash/capture/safe_exec.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/report/options_win.h"
#include "rt/application_win.h"

namespace {

std::mutex startLock;
bool started = false;
std::unique_ptr<TBeaconModuleOptionsEx> options;

std::mutex internalErrorLock;
std::string lastInternalError;

// Until the exception flow brings its dialog: the step's failure goes to
// the debugger output and is kept.
void InternalError(const std::string& text) {
    {
        std::lock_guard guard(internalErrorLock);
        lastInternalError = text;
    }
    OutputDebugStringA(("[Bugbeacon] " + text + "\r\n").c_str());
}

void CoreInitStep() {
    // 1. The handler of failed steps; whether this copy defers to the main
    // module's (this runtime is linked into every module that carries the
    // reporter, so hooks are always wanted).
    SetSafeExecErrorHandler(&InternalError);
    ComputeDeferral();

    // 2. The capture fields.
    SetBugbeaconInstalled(true);
    RememberStartupDirectory();
    ClearLastException();
    FreeFirstRaiseStack();
    ClearProcessedExceptions();
    if (!CreateStackSnapshot() || !CreateThreadStates()) throw Exception("No memory for the stack snapshot");

    // 3. The runtime's thread entry points are the runtime's own symbols.

    // 4. Only a module that carries the reporter's data reports.
    options = StartRunningModuleOptions();
    if (!options) {
        SetBugbeaconInstalled(false);
        return;
    }
    SetCaptureMainThreadId(GetCurrentThreadId());
    RegisterMainThread();
    SetBugbeaconState(true);

    // 5. The runtime's exception procedures, the component library's, the
    // imports of kernel32.dll.
    for (const void* routine : MessageLoopRoutines()) RegisterMessageLoopRoutine(routine);
    if (!PrepareOverflowStack()) throw Exception("No memory for the stack overflow's stack");
    InstallRaiseHooks();
    if (!InstallFaultConversion()) throw Exception("Cannot add the vectored exception handler");
    InstallUnhandledHandlers();
    InstallComponentHooks();
    InstallKernel32Hooks();
    InstallThreadHooks();
    // The Execute wrapper hands on what escapes a thread and raises it again
    // for the thread procedure: its handler is the thread procedure's.
    RegisterThreadProcedure(ExecuteWrapperEntry());
    SetReportingThreadTest([] {
        const TThreadExceptionState* state = PeekThreadState();
        return state && state->Reporting.load() != 0;
    });

    // 7. A library's deferral, once the modules of the process are known.
    ComputeDeferral();

    // The freeze watchdog, as the options say, and from now on as they
    // are changed (it needs the deferral).
    InstallFreezeWatchdogSwitch();
    StartFreezeWatchdog();
}

void CoreDoneStep() {
    if (IsBugbeaconInstalled()) {
        // A report in progress ends first.
        PassManagerLock();
        FreeFirstRaiseStack();
        // Before the main thread's handle is closed (with the registry).
        RemoveFreezeWatchdogSwitch();
        StopFreezeWatchdog();
        RemoveUnhandledHandlers();
        RemoveFaultConversion();
        ReleaseOverflowStack();
        FreeThreadRegistry();
        options.reset();
        DeleteSharedOptionsBlock();
        SetBugbeaconInstalled(false);
    }
    FreeStackSnapshot();
    RemoveFaultGuard();
}

}  // namespace

bool BeaconCoreInit() { return SafeExec(&CoreInitStep, "BeaconCore.Init"); }
bool BeaconCoreDone() { return SafeExec(&CoreDoneStep, "BeaconCore.Done"); }

bool StartBugbeacon() {
    std::lock_guard guard(startLock);
    if (started) return true;
    started = true;
    const bool hook = BeaconHookInit();
    return BeaconCoreInit() && hook;
}

bool StopBugbeacon() {
    std::lock_guard guard(startLock);
    if (!started) return true;
    started = false;
    const bool core = BeaconCoreDone();
    return BeaconHookDone() && core;
}

std::string LastInternalError() {
    std::lock_guard guard(internalErrorLock);
    return lastInternalError;
}
