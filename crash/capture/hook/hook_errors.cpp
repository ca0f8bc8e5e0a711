/*
 * Builds the texts of the hooking errors and the "<procedure>.<dll>" display name those texts
 * carry.
 */
#include "crash/capture/hook/hook_errors.h"

#include "rt/strings.h"

namespace hook {

std::string CannotHookText(std::string_view displayName) {
    return FormatS("Cannot hook the procedure \"%s\".", displayName);
}

std::string NullProcedureText(std::string_view displayName) {
    return FormatS("Cannot hook a null procedure (\"%s\").", displayName);
}

std::string SharedAreaText(std::string_view moduleFileName) {
    return FormatS("Cannot hook the module \"%s\" located into the shared-area.", moduleFileName);
}

// For example, "CreateFileA" and "kernel32.dll" give "CreateFileA.kernel32.dll".
std::string ImportDisplayName(std::string_view procedureName, std::string_view dllName) {
    std::string name(procedureName);
    name += '.';
    name += dllName;
    return name;
}

}  // namespace hook
