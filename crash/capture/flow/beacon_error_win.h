#pragma once
// Recording the reporter's internal errors: the last error (beacon_error.h),
// the debugger's output, and for a failed sending a message box while the
// send progress window is open.
#include <string>

#include "crash/report/action_types.h"

// Stores the error and writes its line (FormatBugbeaconWarning, with the
// current exception's address) to the debugger output. For the sending
// errors (eeEmailSMTPError to eeWebFTPError) the message is also shown in a
// message box "Error." while the send progress window is open.
void SetLastBugbeaconError(TBugbeaconErrorCode code, const std::string& message);

// Whether the send progress window is open. The sending dialog installs it;
// without one no message box is shown.
using TSendProgressWindowTest = bool (*)();
void SetSendProgressWindowTest(TSendProgressWindowTest test);
