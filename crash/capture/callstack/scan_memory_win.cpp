/*
 * Scan reads go through GuardedCopy, so a fault after the readability test yields false.
 */
#include "crash/capture/callstack/scan_memory_win.h"

#include "crash/capture/fault_guard_win.h"

bool TProcessScanMemory::Read(std::uint32_t address, void* to, std::uint32_t size) {
    return GuardedCopy(to, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), size);
}
