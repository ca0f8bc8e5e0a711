#pragma once
// Reading and writing the process's own code and tables.
#include <windows.h>

#include <cstddef>
#include <string>

namespace hook {

// How many bytes from `address` (at most `limit`) can be read.
std::size_t ReadableExtent(const void* address, std::size_t limit);

// A zero-terminated string of at most `maxLength` characters at `address`,
// when it is readable.
bool ReadCString(const void* address, std::size_t maxLength, std::string& out);

// Follows an import thunk: when `address` starts with jmp [pointer] (0xFF
// 0x25) and the pointer is readable, the address it holds; else `address`.
void* ResolveImportThunk(void* address);

// Windows 9x family (platform ID other than NT).
bool IsWin9xPlatform();

// File name of the module that holds `address`, or empty.
std::string ModuleFileNameOf(const void* address);

}  // namespace hook
