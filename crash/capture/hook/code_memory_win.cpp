#include "crash/capture/hook/code_memory_win.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/process_memory_win.h"

namespace {

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    return size;
}

}  // namespace

void* ResolveImportThunk(void* address) {
    const auto* code = static_cast<const std::uint8_t*>(address);
    if (!address || !IsReadableMemory(code, 6) || code[0] != 0xFF || code[1] != 0x25) return address;
    void* slot;
    std::memcpy(&slot, code + 2, sizeof slot);
    if (!IsReadableMemory(slot, sizeof(void*))) return address;
    return *static_cast<void* const*>(slot);
}

namespace hook {

bool IsWin9xPlatform() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return false;
    return version.dwPlatformId != VER_PLATFORM_WIN32_NT;
}

}  // namespace hook

bool WriteMem(void* address, const void* data, std::size_t size) {
    if (size == 0) return true;
    if (!address) return false;
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(address) + size - 1) & ~(page - 1);
    // Each page keeps its own protection: a range may span pages that differ.
    std::vector<DWORD> previous;
    previous.reserve((last - first) / page + 1);
    auto restore = [&] {
        for (std::size_t i = 0; i < previous.size(); ++i) {
            DWORD ignored;
            VirtualProtect(reinterpret_cast<void*>(first + i * page), 1, previous[i], &ignored);
        }
    };
    for (std::uintptr_t p = first;; p += page) {
        DWORD old;
        if (!VirtualProtect(reinterpret_cast<void*>(p), 1, PAGE_EXECUTE_READWRITE, &old)) {
            restore();
            return false;
        }
        previous.push_back(old);
        if (p == last) break;
    }
    std::memmove(address, data, size);
    restore();
    FlushInstructionCache(GetCurrentProcess(), address, size);
    return true;
}

