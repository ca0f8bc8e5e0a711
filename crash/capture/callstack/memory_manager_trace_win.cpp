/*
 * Exported C entry point for a debugging memory manager. When the reporter is not installed, it
 * writes a notice naming the main executable. Otherwise it runs WriteMemoryManagerTrace with a
 * reader that tests and copies each 4-byte entry of the recorded array, and a lookup that names
 * addresses for the calling thread.
 */
#include "crash/capture/callstack/memory_manager_trace_win.h"

#include <windows.h>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/memory_manager_trace.h"
#include "crash/capture/callstack/scan_memory_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "rt/paths.h"

char* FastMM_LogStackTrace(const std::uint32_t* returnAddresses, std::uint32_t maxDepth, char* buffer,
                           bool showLibraries, bool showPackages, bool showOffset) {
    if (!buffer) return buffer;
    if (!IsBugbeaconInstalled()) {
        char path[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        // GetModuleFileNameA returns the full buffer size when it truncates; an empty name is then
        // used instead of a cut one.
        return WriteTraceNotInstalled(buffer, ExtractFileName(std::string(path, n < sizeof path ? n : 0)));
    }
    // The memory manager's record may have been overwritten: every entry is
    // tested and read without faulting.
    TProcessScanMemory memory;
    // Addresses are handled as 32-bit values throughout, matching the array's 32-bit entries.
    const std::uint32_t array = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(returnAddresses));
    const DWORD thread = GetCurrentThreadId();
    // Nothing of the reporter's own failure reaches the memory manager.
    try {
        return WriteMemoryManagerTrace(
            [&](std::uint32_t index, std::uint32_t& value) {
                const std::uint64_t at = array + std::uint64_t{index} * 4;
                // An entry whose four bytes would pass the end of the 32-bit address space ends
                // the array.
                if (at + 4 > 0x100000000ull) return false;
                return memory.IsReadable(static_cast<std::uint32_t>(at), 4) &&
                       memory.Read(static_cast<std::uint32_t>(at), &value, 4);
            },
            maxDepth, buffer, TTraceFlags{showLibraries, showPackages, showOffset},
            [thread](std::uint32_t address, TBeaconDebugInfo& info) { LookupDebugInfo(address, thread, true, info); });
    } catch (...) {
        // On any exception the returned end is the start of the buffer, so the caller sees no
        // text.
        return buffer;
    }
}
