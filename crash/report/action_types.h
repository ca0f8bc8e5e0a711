#pragma once
// What the reporter is about to do or has done, as its events name it, and
// the codes of its own failures.
#include <cstdint>

enum TBeaconActionType : std::uint8_t {
    atShowingExceptionInfo,
    atShowedExceptionInfo,
    atSavingLogFile,
    atSavedLogFile,
    atSendingEmail,
    atSentEmail,
    atSendingWebMessage,
    atSentWebMessage,
    atTerminating,
};

enum TBugbeaconErrorCode : std::uint8_t {
    eeNone,
    eeShowError,
    eeLogError,
    eeEmailMAPIError,
    eeEmailShellError,
    eeEmailSMTPError,
    eeWebHTTPError,
    eeWebHTTPSError,
    eeWebFTPError,
};

// The member's name as written ("eeLogError"); empty for a value out of range.
inline const char* ErrorCodeName(TBugbeaconErrorCode code) {
    static const char* const names[] = {"eeNone",           "eeShowError",     "eeLogError",
                                        "eeEmailMAPIError", "eeEmailShellError", "eeEmailSMTPError",
                                        "eeWebHTTPError",   "eeWebHTTPSError", "eeWebFTPError"};
    return code <= eeWebFTPError ? names[code] : "";
}
