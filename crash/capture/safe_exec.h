#pragma once
// The guarded run of the crash reporter's start-up and shut-down steps
// ("BeaconHook.Init", "BeaconCore.Init", ...): a step that fails is reported
// through the reporter's internal-error handler instead of escaping into the
// application.
#include <cstdint>
#include <string>
#include <string_view>

// Receives the text that describes a failed step.
using TSafeExecErrorHandler = void (*)(const std::string& text);

// Installs the handler of failed steps (null removes it) and returns the
// previous one.
TSafeExecErrorHandler SetSafeExecErrorHandler(TSafeExecErrorHandler handler);
TSafeExecErrorHandler GetSafeExecErrorHandler();

// Runs `step` and returns true when it ended normally. When it fails:
// - with a handler installed, the handler gets "<name> (Address: <address of
//   step>)" and SafeExec returns false; nothing escapes, not even a failure
//   of the handler itself;
// - without one, an Exception is raised with "Critical error at:
//   \"<name>\"\r\nError: \"<message>\".", the message being the failure's
//   own or "General internal error." when it carries none.
bool SafeExec(void (*step)(), std::string_view name);

// An address as at least 8 upper-case hexadecimal digits.
std::string FormatCodeAddress(std::uintptr_t address);
