/*
 * Replaces TApplication's HandleException and ShowException with hooks that ask ExceptionManager
 * first and call the saved original only when it answers non-zero. HandleException counts itself
 * in the thread's InsideHandleException while its original runs. A ShowException called from
 * inside it therefore skips the manager, so the same exception is not put to it twice.
 * InstallComponentHooks takes the code addresses of both members and lets HookProcedure store the
 * originals.
 */
#include "crash/capture/intercept/component_hooks_win.h"

#include <cstring>
#include <typeinfo>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "rt/application_win.h"
#include "rt/current_exception.h"
#include "rt/exception.h"

namespace {

using THandleException = void __attribute__((thiscall)) (TApplication*, TObject*);
using TShowException = void __attribute__((thiscall)) (TApplication*, const Exception&);
THandleException* originalHandleException = nullptr;
TShowException* originalShowException = nullptr;

// The code of a non-virtual member function.
template <class F, class M>
F* CodeOf(M member) {
    // A pointer to member is read here as a code address followed by a this-adjustment; the
    // static_assert stops the build when the member pointer has another size.
    struct {
        void* Code;
        std::ptrdiff_t Adjustment;
    } representation;
    static_assert(sizeof representation == sizeof member);
    std::memcpy(&representation, &member, sizeof member);
    return reinterpret_cast<F*>(representation.Code);
}

// The pending-call slot of the exception flow (a report's call into this
// thread); none exists yet.
bool ReporterCallPending() { return false; }

void __attribute__((thiscall)) HookedHandleException(TApplication* application, TObject* sender) {
    if (!ReporterCallPending()) {
        std::uint8_t go;
        {
            TLastErrorKeeper lastError;
            go = ExceptionManager(CurrentExceptionObject(), CurrentExceptionType(), 0, cmComponentLibrary, nullptr);
        }
        // A zero answer swallows the call: the original never runs.
        if (!go) return;
    }
    TThreadExceptionState* state = CurrentThreadState();
    if (state) ++state->InsideHandleException;
    // The guard undoes the count however the original leaves, including through an exception.
    struct TLeave {
        TThreadExceptionState* State;
        ~TLeave() {
            if (State) --State->InsideHandleException;
        }
    } leave{state};
    originalHandleException(application, sender);
}

void __attribute__((thiscall)) HookedShowException(TApplication* application, const Exception& e) {
    TThreadExceptionState* state = PeekThreadState();
    if (!ReporterCallPending() && !(state && state->InsideHandleException)) {
        std::uint8_t go;
        {
            TLastErrorKeeper lastError;
            go = ExceptionManager(&e, &typeid(e), 0, cmComponentLibrary, nullptr);
        }
        if (!go) return;
    }
    originalShowException(application, e);
}

}  // namespace

void InstallComponentHooks() {
    HookProcedure(CodeOf<THandleException>(&TApplication::HandleException), &HookedHandleException, "SymbolID = 0",
                  originalHandleException);
    HookProcedure(CodeOf<TShowException>(&TApplication::ShowException), &HookedShowException, "SymbolID = 1",
                  originalShowException);
}
