#include "crash/capture/process_memory_win.h"

#include <windows.h>

#include <algorithm>

#include "crash/capture/fault_guard_win.h"

namespace {
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
// Enough for every region of a 32-bit process many times over; past it the
// scan simply asks again.
constexpr std::size_t kMaxRegions = 8192;
}  // namespace

TProcessScanMemory::TProcessScanMemory() {
    static const SYSTEM_INFO info = [] {
        SYSTEM_INFO i;
        GetSystemInfo(&i);
        return i;
    }();
    lowest_ = reinterpret_cast<std::uintptr_t>(info.lpMinimumApplicationAddress);
    highest_ = reinterpret_cast<std::uintptr_t>(info.lpMaximumApplicationAddress);
}

bool TProcessScanMemory::RegionAt(std::uint32_t address, TRegion& region) {
    // Half of all values lie outside the application's addresses: no query.
    if (address < lowest_ || address > highest_) return false;
    auto after = std::upper_bound(regions_.begin(), regions_.end(), address,
                                  [](std::uint64_t a, const TRegion& r) { return a < r.Start; });
    if (after != regions_.begin() && address < (after - 1)->End) {
        region = *(after - 1);
        return true;
    }
    MEMORY_BASIC_INFORMATION info;
    ++queries_;
    if (VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &info, sizeof info) == 0)
        return false;
    region.Start = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
    region.End = region.Start + info.RegionSize;
    // A guard page is readable once, and reading it would take the stack's
    // guard away: it counts as unreadable.
    region.Readable =
        info.State == MEM_COMMIT && !(info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) && (info.Protect & kReadable);
    if (address < region.Start || address >= region.End) return false;
    if (regions_.size() < kMaxRegions) regions_.insert(after, region);
    return true;
}

bool TProcessScanMemory::IsReadable(std::uint32_t address, std::uint32_t size) {
    if (size == 0) return address != 0;
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    for (std::uint64_t at = address; at < end;) {
        TRegion region;
        if (!RegionAt(static_cast<std::uint32_t>(at), region) || !region.Readable) return false;
        at = region.End;
    }
    return true;
}

bool TProcessScanMemory::Read(std::uint32_t address, void* to, std::uint32_t size) {
    return GuardedCopy(to, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), size);
}
