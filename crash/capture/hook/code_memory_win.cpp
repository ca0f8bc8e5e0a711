#include "crash/capture/hook/code_memory_win.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"

namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::uintptr_t>(info.dwPageSize);
    }();
    return size;
}

}  // namespace

namespace hook {

std::size_t ReadableExtent(const void* address, std::size_t limit) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    if (!address || limit == 0) return 0;
    std::uintptr_t at = start;
    while (at - start < limit) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || !(info.Protect & kReadable))
            break;
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (end <= at) break;  // the top of the address space
        at = end;
    }
    const std::size_t readable = at - start;
    return readable < limit ? readable : limit;
}

bool ReadCString(const void* address, std::size_t maxLength, std::string& out) {
    const std::size_t extent = ReadableExtent(address, maxLength + 1);
    const char* s = static_cast<const char*>(address);
    const void* nul = extent ? std::memchr(s, 0, extent) : nullptr;
    if (!nul) return false;
    out.assign(s, static_cast<const char*>(nul));
    return true;
}

void* ResolveImportThunk(void* address) {
    const auto* code = static_cast<const std::uint8_t*>(address);
    if (!address || !IsReadableMemory(code, 6) || code[0] != 0xFF || code[1] != 0x25) return address;
    void* slot;
    std::memcpy(&slot, code + 2, sizeof slot);
    if (!IsReadableMemory(slot, sizeof(void*))) return address;
    return *static_cast<void* const*>(slot);
}

bool IsWin9xPlatform() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return false;
    return version.dwPlatformId != VER_PLATFORM_WIN32_NT;
}

std::string ModuleFileNameOf(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info) || !info.AllocationBase) return {};
    char name[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), name, sizeof name);
    return std::string(name, n < sizeof name ? n : 0);
}

}  // namespace hook

bool IsReadableMemory(const void* address, std::size_t size) {
    if (size == 0) return address != nullptr;
    return hook::ReadableExtent(address, size) == size;
}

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

