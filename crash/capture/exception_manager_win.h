#pragma once
// The one entry into the exception manager: every captured exception that
// must be reported ends in one call of ProcessException, and the hooks of
// the application's own handlers ask ExceptionManager, which runs the
// exception flow (flow/exception_flow_win.h) for it.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <typeinfo>

#include "crash/capture/exception_object.h"

// Who asks the manager.
enum TCallerMode : std::uint8_t {
    cmThreadWrapper = 0,     // a thread wrapper, a service log, a web-framework thread
    cmComponentLibrary = 1,  // the application object's HandleException / ShowException
    cmWebRequest = 2,        // a web request handler
};

// What the handled-exception test found.
enum THandledKind : std::uint8_t {
    hkOrdinary = 0,
    hkSafeCall = 1,         // the first handler is the runtime's automatic one
    hkThreadProcedure = 2,  // the runtime thread's own procedure will catch it
};

// One exception handed on, as the capturing thread saw it.
struct TExceptionHandoff {
    TExceptionObject Object;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;  // Address follows a call (the raise site is 5 bytes before)
    THandledKind Handled = hkOrdinary;
    HMODULE Module = nullptr;  // the module that asked, or null
    TCallerMode Mode = cmThreadWrapper;
    DWORD ThreadId = 0;                // the failing thread
    const CONTEXT* Context = nullptr;  // the thread's captured context, when it holds one
    std::uint32_t SnapshotSize = 0;    // bytes of the stack snapshot taken for it
};

// The address a report names for a hand-off: the call instruction when the
// address follows one.
inline std::uintptr_t ReportedAddress(const TExceptionHandoff& h) {
    return h.ReturnAddress && h.Address ? h.Address - 5 : h.Address;
}

// Processes one exception, in the failing thread or on its behalf. 1: let
// the caller's own handling run as well; 0: the reporter has dealt with it.
// One raise of one object is processed once: asked again (by the thread
// wrapper, by HandleException after capture), the manager answers as it did
// the first time. Nothing happens before start-up or while this thread is
// already in the manager (0).
std::uint8_t ProcessException(const TExceptionHandoff& handoff);

// Waits until no exception is being processed (shut-down).
void PassManagerLock();
// Holds the manager's lock for its life (re-entrant in its thread): a
// thread that stops another for a report takes it first, so that the
// stopped thread is never the one holding it.
class TManagerLockHold {
public:
    TManagerLockHold();
    ~TManagerLockHold();
    TManagerLockHold(const TManagerLockHold&) = delete;
    TManagerLockHold& operator=(const TManagerLockHold&) = delete;
};

// The address of the exception most recently processed.
std::uintptr_t LastProcessedAddress();
// Forgets which exceptions were processed (tests).
void ClearProcessedExceptions();

// Receives every exception ProcessException processes (for tests and the
// demonstration program); an empty function removes it. Called under the
// manager's lock, in the failing thread or in the thread that acts for it.
// Without `flowToo` the observer takes the place of the exception flow.
using THandoffObserver = std::function<void(const TExceptionHandoff&)>;
void SetHandoffObserver(THandoffObserver observer, bool flowToo = false);

// The manager's entry for the hooks of the application's own handlers and
// for other modules that carry the reporter (exported by name). A zero
// address means the object's own raise address. 1: let the caller's
// default handling run as well; 0: dealt with.
extern "C" __declspec(dllexport) std::uint8_t ExceptionManager(const void* object, const std::type_info* type,
                                                               std::uintptr_t address, TCallerMode mode,
                                                               HMODULE module);
