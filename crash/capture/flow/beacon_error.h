#pragma once
// The reporter's last internal error: code and message, kept for the
// process. Recording one on Windows also tells the debugger
// (beacon_error_win.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "crash/capture/exception_object.h"
#include "crash/report/action_types.h"

// Replaces the last error (any thread).
void StoreLastBugbeaconError(TBugbeaconErrorCode code, std::string message);
TBugbeaconErrorCode GetLastBugbeaconErrorCode();
// A copy: another thread may record the next error meanwhile.
std::string GetLastBugbeaconErrorMsg();

// The debugger line of an error: "[WARNING] - Code: eeLogError - Address:
// 0040A1B2 - Message: \"...\"" (the address in 8 upper-case hex digits).
std::string FormatBugbeaconWarning(TBugbeaconErrorCode code, std::uintptr_t address, std::string_view message);

// An error about an exception, by the context word ("GUI", "SMTP"...):
// "[context] message" for a language exception (a std::exception), else
// "General 'context' error.".
std::string ExceptionErrorMessage(std::string_view context, const TExceptionObject& exception);
