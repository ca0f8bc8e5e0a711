/*
 * Entry points through which a program reports an exception or an error it caught itself. Each
 * builds a TExceptionObject and an address and goes through Notify, which records it as the last
 * exception and, for an object the manager can handle, fills a handoff with a stack snapshot and
 * passes it to ProcessException. The noinline attributes keep each function's own frame, so the
 * return address it reads is the one in its caller.
 */
#include "crash/capture/flow/beacon_api_win.h"

#include <windows.h>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "rt/exception.h"

namespace {

__attribute__((noinline)) bool Notify(const TExceptionObject& object, std::uintptr_t address, bool returnAddress,
                                      std::uint32_t walkStart) {
    // Before installation nothing is recorded and false is returned; afterwards true is returned
    // even when the object is only recorded.
    if (!IsBugbeaconInstalled()) return false;
    RecordLastException(object, address, returnAddress);
    // An object the manager cannot handle stays recorded as the last exception but makes no
    // report.
    if (!IsManageableExceptionObject(object)) return true;
    TExceptionHandoff h;
    h.Object = object;
    h.Address = address;
    h.ReturnAddress = returnAddress;
    h.ThreadId = GetCurrentThreadId();
    // The walk start goes into the thread's state as well as to the snapshot.
    if (TThreadExceptionState* state = CurrentThreadState()) state->WalkStart = walkStart;
    TakeStackSnapshot(walkStart, static_cast<std::uint32_t>(address), returnAddress, &h.SnapshotSize);
    ProcessException(h);
    return true;
}

std::uint32_t CallerStack() {
    // The frame address one level above CallerStack's own, cut to 32 bits.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(1)));
}

}  // namespace

__attribute__((noinline)) bool StandardBeaconNotify(const std::exception& object, std::uintptr_t address) {
    const TExceptionObject e{dynamic_cast<const void*>(&object), &typeid(object)};
    // The address of an EExternal object is taken as given; for any other object it is a return
    // address.
    bool returnAddress = !ExceptionDescendsFrom(e, "EExternal");
    // Zero asks for the address recorded when the object was raised; when none was recorded, the
    // caller's return address is used.
    if (!address) {
        TRaiseRecord raise;
        if (FindRaise(e.Object, raise)) {
            address = raise.Address;
            returnAddress = raise.ReturnAddress;
        } else {
            address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
            returnAddress = true;
        }
    }
    return Notify(e, address, returnAddress, CallerStack());
}

__attribute__((noinline)) bool StandardBeaconError(const std::string& message) {
    // The error object is local and exists only until this call returns.
    const EBugbeaconGeneralError error(message);
    const TExceptionObject e{&error, &typeid(error)};
    return Notify(e, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), true, CallerStack());
}

bool ShowLastExceptionData() {
    const TLastException last = LastException();
    // A null object pointer means nothing was recorded yet, so false is returned.
    if (!last.Object.Object) return false;
    return Notify(last.Object, last.Address, last.ReturnAddress, CallerStack());
}

TBeaconModuleOptionsEx& CurrentBugbeaconOptions() {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options)
        throw EAssertionFailed(
            "\r\nCannot use 'CurrentBugbeaconOptions' function without activate Bugbeacon.\r\n"
            "To activate Bugbeacon use the new IDE \"Project/Bugbeacon Options...\" menu.");
    return *options;
}
