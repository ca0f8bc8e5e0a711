#pragma once
// The kit's own reads of code: import thunks and the platform family.
#include <windows.h>

namespace hook {

// Windows 9x family (platform ID other than NT).
bool IsWin9xPlatform();

}  // namespace hook
