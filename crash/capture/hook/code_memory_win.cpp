/*
 * Follows import thunks, tells the Windows 9x family apart, and writes into code or tables whose
 * pages may be read-only. WriteMem takes the process-wide write lock and hands over to WriteCode,
 * which raises each touched page to PAGE_EXECUTE_READWRITE, stores the bytes, gives each page its
 * previous protection back and flushes the instruction cache. A caller that already holds
 * LockCodeWrites, such as one that has suspended the other threads, calls WriteCode directly.
 */
#include "crash/capture/hook/code_memory_win.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/process_memory_win.h"

namespace {

// Queried once; the function-local static is initialised a single time even when several threads
// call first.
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
    // Six readable bytes cover the two opcode bytes and the 4-byte address of the slot that
    // follows them.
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

namespace hook {
namespace {

std::mutex codeWrites;

// A write of up to this many pages keeps their old protections on the stack.
constexpr std::size_t kInlinePages = 4;

}  // namespace

std::unique_lock<std::mutex> LockCodeWrites() { return std::unique_lock<std::mutex>(codeWrites); }

bool WriteCode(void* address, const void* data, std::size_t size) {
    if (size == 0) return true;
    if (!address) return false;
    const std::uintptr_t page = PageSize();
    // With 4 KB pages, a 4-byte write at 0x401FFE gives first 0x401000 and last 0x402000 (from
    // 0x402001), so pages is 2.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(address) + size - 1) & ~(page - 1);
    const std::size_t pages = (last - first) / page + 1;
    // Each page keeps its own protection: a range may span pages that differ.
    DWORD inlinePrevious[kInlinePages];
    std::vector<DWORD> heapPrevious;
    // Only above four pages do the saved protections go to the heap.
    if (pages > kInlinePages) heapPrevious.resize(pages);
    DWORD* previous = pages > kInlinePages ? heapPrevious.data() : inlinePrevious;
    std::size_t changed = 0;
    // Restores only the first `changed` pages, the ones actually altered, so a failure midway
    // undoes just its own changes.
    auto restore = [&] {
        for (std::size_t i = 0; i < changed; ++i) {
            DWORD ignored;
            VirtualProtect(reinterpret_cast<void*>(first + i * page), 1, previous[i], &ignored);
        }
    };
    for (; changed < pages; ++changed) {
        if (!VirtualProtect(reinterpret_cast<void*>(first + changed * page), 1, PAGE_EXECUTE_READWRITE,
                            &previous[changed])) {
            restore();
            return false;
        }
    }
    // An aligned slot is swapped in one interlocked store, so a thread calling through it sees
    // either the old or the new address.
    if (size == sizeof(LONG) && reinterpret_cast<std::uintptr_t>(address) % sizeof(LONG) == 0) {
        LONG value;
        std::memcpy(&value, data, sizeof value);
        InterlockedExchange(static_cast<LONG volatile*>(address), value);
    } else {
        std::memmove(address, data, size);
    }
    restore();
    // The flush runs after the protections are restored, so the processor drops any stale copy of
    // the rewritten bytes.
    FlushInstructionCache(GetCurrentProcess(), address, size);
    return true;
}

}  // namespace hook

bool WriteMem(void* address, const void* data, std::size_t size) {
    const auto guard = hook::LockCodeWrites();
    return hook::WriteCode(address, data, size);
}
