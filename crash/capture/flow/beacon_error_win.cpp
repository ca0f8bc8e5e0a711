/*
 * Records an internal error in three places: the stored last error, the debugger output with the
 * address of the exception being reported (zero when no report runs), and, for sending errors, a
 * message box while the installed test says the progress window is open.
 */
#include "crash/capture/flow/beacon_error_win.h"

#include <windows.h>

#include <atomic>

#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/exception_record.h"

namespace {
// Atomic, so the sending dialog can install or clear the test from another thread; null means no
// box is shown.
constinit std::atomic<TSendProgressWindowTest> sendProgressOpen{nullptr};
// MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SERVICE_NOTIFICATION: no
// owner window, so it shows even from the sending thread.
constexpr UINT kSendErrorBoxFlags = 0x242010;
}  // namespace

void SetSendProgressWindowTest(TSendProgressWindowTest test) { sendProgressOpen.store(test); }

void SetLastBugbeaconError(TBugbeaconErrorCode code, const std::string& message) {
    StoreLastBugbeaconError(code, message);
    const TBeaconExceptionRecord* record = CurrentExceptionRecord();
    OutputDebugStringA(FormatBugbeaconWarning(code, record ? record->ExceptionAddress : 0, message).c_str());
    // Relies on the sending error codes lying in one contiguous range from eeEmailSMTPError to
    // eeWebFTPError.
    if (code >= eeEmailSMTPError && code <= eeWebFTPError)
        if (TSendProgressWindowTest open = sendProgressOpen.load(); open && open())
            MessageBoxA(nullptr, message.c_str(), "Error.", kSendErrorBoxFlags);
}
