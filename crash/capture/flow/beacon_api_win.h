#pragma once
// What a program that carries the reporter calls itself: report an error it
// caught, report the last exception again, and reach the options.
#include <cstdint>
#include <exception>
#include <string>

#include "crash/report/options_win.h"

// Processes the exception as if no handler had caught it; false before
// start-up. The walk starts at the caller's stack position; the address is
// a return address unless the object is an EExternal (zero: the object's
// own raise address).
bool StandardBeaconNotify(const std::exception& object, std::uintptr_t address);
// Reports an EBugbeaconGeneralError with the message.
bool StandardBeaconError(const std::string& message);
// Processes the last exception any hook recorded.
bool ShowLastExceptionData();

// The options of the module that holds the reporter. Before start-up it
// raises EAssertionFailed.
TBeaconModuleOptionsEx& CurrentBugbeaconOptions();
