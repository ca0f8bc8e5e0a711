#pragma once
// The component library's two error procedures, hooked (IDs 0 and 1): the
// application object's HandleException and ShowException ask the exception
// manager first (caller mode 1) and run only when it lets them.
#include <windows.h>

// Start-up: hooks both with the kit, display names "SymbolID = 0" and
// "SymbolID = 1". Raises an EHookingError when one cannot be hooked.
void InstallComponentHooks();
