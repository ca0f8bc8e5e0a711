#pragma once
// The errors the hooking kit raises, and their texts.
#include <string>
#include <string_view>

#include "rt/exception.h"

RT_EXCEPTION_CLASS(EHookingError, Exception);
// A procedure to hook or to patch in an import table does not exist.
RT_EXCEPTION_CLASS(EProcNull, EHookingError);
// Code in the shared area of a Windows 9x system would be patched for every
// process of the system.
RT_EXCEPTION_CLASS(ESharedArea, EHookingError);

namespace hook {

// "Cannot hook the procedure \"<name>\"."
std::string CannotHookText(std::string_view displayName);
// "Cannot hook a null procedure (\"<name>\")."
std::string NullProcedureText(std::string_view displayName);
// "Cannot hook the module \"<file>\" located into the shared-area."
std::string SharedAreaText(std::string_view moduleFileName);
// The display name of an imported procedure: "<procedure>.<dll>".
std::string ImportDisplayName(std::string_view procedureName, std::string_view dllName);

}  // namespace hook
