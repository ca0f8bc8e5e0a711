#pragma once
// The exception flow for one exception the manager has taken, under its
// lock: the safecall rule, the activation, then the report, made in a
// worker thread at the highest priority while the calling thread keeps its
// windows alive and runs the events the worker hands it (or made directly
// when the reporter lives in a library).
#include <cstdint>

#include "crash/capture/exception_manager_win.h"

// 1: let the caller's own handling run as well; 0: dealt with.
std::uint8_t RunExceptionFlow(const TExceptionHandoff& handoff);

// The prefix that marks an error already reported on the other side of a
// safecall boundary.
inline constexpr const char kSafeCallPrefix[] = "[SafeCall Exception]: ";
