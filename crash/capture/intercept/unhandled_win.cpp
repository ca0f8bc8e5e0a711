/*
 * Catches what nothing else handled. A terminate handler captures the exception std::terminate
 * finds in flight, then ends the thread or the process. A top-level filter captures the system's
 * record, then chains to the filter it replaced. CaptureUnhandledRecord, which that filter uses,
 * reports a language raise through the thread's pending object and any other code through a
 * temporary external exception object. Install and Remove are meant to pair; the filter is set
 * only when this copy does not defer to the main module.
 */
#include "crash/capture/intercept/unhandled_win.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/external_exceptions.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/raise_hooks_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "rt/current_exception.h"

namespace {

std::terminate_handler previousTerminate = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
bool installed = false;
bool filterInstalled = false;

// The previous terminate handler is never called. After the capture attempt, the capture's main
// thread exits the process with code 1; any other thread ends only itself, with code 1.
[[noreturn]] void BeaconTerminate() {
    if (IsBugbeaconInstalled()) {
        try {
            const TExceptionObject object{CurrentExceptionObject(), CurrentExceptionType()};
            if (object.Object) {
                TCaptureRequest capture;
                capture.Object = object;
                TRaiseRecord raise;
                // A recorded raise supplies the address and whether it is a return address.
                // Without one, an object not derived from EExternal is treated as carrying a
                // return address.
                if (FindRaise(object.Object, raise)) {
                    capture.Address = raise.Address;
                    capture.ReturnAddress = raise.ReturnAddress;
                } else {
                    capture.ReturnAddress = !ExceptionDescendsFrom(object, "EExternal");
                }
                // Skips a raise already processed at the same address. An address of 0 is always
                // captured.
                if (capture.Address == 0 || capture.Address != LastProcessedAddress()) CaptureException(capture);
            }
        } catch (...) {
            // Ending is all that is left to do.
        }
    }
    if (IsCaptureMainThread()) std::exit(1);
    ExitThread(1);
}

LONG WINAPI BeaconTopLevelFilter(EXCEPTION_POINTERS* pointers) {
    CaptureUnhandledRecord(pointers);
    const LONG result = previousFilter ? previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
    // Searching on would start the debugger.
    return result == EXCEPTION_CONTINUE_SEARCH ? EXCEPTION_EXECUTE_HANDLER : result;
}

}  // namespace

void CaptureUnhandledRecord(EXCEPTION_POINTERS* pointers) {
    if (!IsBugbeaconInstalled() || !pointers || !pointers->ExceptionRecord || !pointers->ContextRecord) return;
    TLastErrorKeeper lastError;
    TThreadExceptionState* state = CurrentThreadState();
    // Skips the same pointers seen a second time, and a capture already running in this thread.
    if (state && state->LastFilterRecord != pointers && !state->Capturing) {
        state->LastFilterRecord = pointers;
        try {
            const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
            TCaptureRequest capture;
            std::unique_ptr<EExternal> temporary;
            if (record.ExceptionCode == kLanguageExceptionCode && state->PendingObject.Object) {
                // A language raise that nothing caught: its object is pending.
                capture.Object = state->PendingObject;
                capture.Address = state->PendingAddress;
                capture.ReturnAddress = true;
                // Cleared so that a later record cannot report the same object again.
                state->PendingObject = {};
                state->PendingAddress = 0;
            } else {
                temporary = MakeExternalException(ToOsRecord(record));
                capture.Object = {temporary.get(), &typeid(*temporary)};
                capture.Address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
                // The record's own context becomes the thread's held context, and the stack walk
                // starts at its ESP.
                std::memcpy(&state->Context, pointers->ContextRecord, kContextBytes);
                state->Context.ContextFlags = kFullContext;
                state->WalkStart = state->Context.Esp;
                NoteRaise(capture.Object.Object, capture.Address, false, true);
            }
            CaptureException(capture);
        } catch (...) {
        }
    }
}

void InstallUnhandledHandlers() {
    if (installed) return;
    previousTerminate = std::set_terminate(&BeaconTerminate);
    // A module that defers gets only the terminate handler.
    filterInstalled = !IsDeferringToMainModule();
    if (filterInstalled) previousFilter = SetUnhandledExceptionFilter(&BeaconTopLevelFilter);
    installed = true;
}

void RemoveUnhandledHandlers() {
    if (!installed) return;
    // Restored only while it is still ours, so a handler set later is left in place.
    if (std::get_terminate() == &BeaconTerminate) std::set_terminate(previousTerminate);
    if (filterInstalled) {
        LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(previousFilter);
        if (current != &BeaconTopLevelFilter) SetUnhandledExceptionFilter(current);  // someone chained after us
    }
    installed = filterInstalled = false;
}
