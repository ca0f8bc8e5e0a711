#pragma once
// Turning a code address into names, inside a module already found: its
// debug data first, its exported functions second.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "crash/capture/callstack/call_stack.h"

// Asks for the password that deciphers a module's debug names (the password
// request event). It is asked once per module record, at the first lookup
// that needs it; at most 255 characters are used.
using TDebugPasswordRequest = std::function<std::string(const TBeaconModuleInfo& module)>;
// An empty request stands for the empty password. Set it before stacks are
// built: the setting itself is not guarded. The request runs while the
// modules list is held.
void SetDebugPasswordRequest(TDebugPasswordRequest request);

// Fills detail, names, line and offset of an address that lies in `module`:
// ddSourceCode from the debug data; else ddProcedure or ddUnitAndProcedure
// from an exported function that holds it; else ddModule. Module, address,
// thread and caller flag are the caller's to set.
void LookupInModule(TBeaconModuleInfo& module, std::uint32_t address, TBeaconDebugInfo& info);

// Splits an exported name: "@Unit@Class@Procedure$signature" (the mangled
// form) and dotted names give ddUnitAndProcedure, other names ddProcedure
// with the whole name as procedure, names starting with "?" ddNone (not
// used).
TBeaconDebugDetail DecodeExportName(std::string_view name, std::string& unit, std::string& className,
                                    std::string& procedure);
