#pragma once
// The one entry into the exception manager: every captured exception that
// must be reported ends in one call of ProcessException, and the hooks of
// the application's own handlers ask ExceptionManager. What the manager then
// does (report, dialog, log, sending) is built on this face; until then it
// hands each exception to the observers that are registered.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <typeinfo>

// A thrown object and its type (null for an exception without one).
struct TExceptionObject {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
};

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
    DWORD ThreadId = 0;
    const CONTEXT* Context = nullptr;  // the thread's captured context, when it holds one
    std::uint32_t SnapshotSize = 0;    // bytes of the stack snapshot taken for it
};

// Processes one exception in the failing thread. 1: let the caller's own
// handling run as well; 0: the reporter has dealt with it.
std::uint8_t ProcessException(const TExceptionHandoff& handoff);

// Receives every exception ProcessException is given (for tests and the
// demonstration program); an empty function removes it. Called in the
// failing thread, under the manager's lock.
using THandoffObserver = std::function<void(const TExceptionHandoff&)>;
void SetHandoffObserver(THandoffObserver observer);

// The manager's entry for the hooks of the application's own handlers and
// for other modules that carry the reporter (exported by name). 1: let the
// caller's default handling run as well; 0: dealt with.
extern "C" __declspec(dllexport) std::uint8_t ExceptionManager(const void* object, const std::type_info* type,
                                                               std::uintptr_t address, TCallerMode mode,
                                                               HMODULE module);
