#pragma once
// The kit's own reads and writes of code and tables.
#include <windows.h>

#include <cstddef>
#include <mutex>

namespace hook {

// Windows 9x family (platform ID other than NT).
bool IsWin9xPlatform();

// Held around every write of the kit into code or tables, from any thread:
// a page's protection is changed and restored around each write, and two
// writers in one page would otherwise make it read-only under each other's
// hands, or leave it writable for good.
std::unique_lock<std::mutex> LockCodeWrites();

// WriteMem for a caller that holds LockCodeWrites(). A write of a few pages
// (every write the kit makes) allocates nothing, so it may run while other
// threads are suspended. An aligned 4-byte write (an import or table slot)
// is one atomic store: a thread calling through the slot meanwhile sees the
// old address or the new one.
bool WriteCode(void* address, const void* data, std::size_t size);

}  // namespace hook
