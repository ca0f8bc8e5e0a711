/*
 * Answers whether this process's own memory can be read by asking VirtualQuery about regions,
 * never by touching the bytes. IsReadableRegion is the one test applied to every region.
 * ReadableExtent walks consecutive regions from an address, and IsReadableMemory and ReadCString
 * build on that walk. TReadableRegions keeps the regions it has asked about in a vector sorted by
 * start, so later questions about nearby 32-bit addresses need no new query.
 */
#include "crash/capture/process_memory_win.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
// Enough for every region of a 32-bit process many times over; past it the
// cache simply asks again.
constexpr std::size_t kMaxRegions = 8192;
}  // namespace

bool IsReadableRegion(const MEMORY_BASIC_INFORMATION& info) {
    // A guard page is readable once, and reading it would take the stack's
    // guard away: it counts as unreadable.
    return info.State == MEM_COMMIT && !(info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) && (info.Protect & kReadable);
}

// Each query describes the whole region holding `at`, so the walk jumps from region end to region
// end. Example: start 0x1000 in a readable region ending at 0x3000, limit 0x1800: one query moves
// `at` to 0x3000, and the 0x2000 readable bytes are clamped to 0x1800.
std::size_t ReadableExtent(const void* address, std::size_t limit) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    if (!address || limit == 0) return 0;
    std::uintptr_t at = start;
    while (at - start < limit) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0) break;
        if (!IsReadableRegion(info)) break;
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (end <= at) break;  // the top of the address space
        at = end;
    }
    const std::size_t readable = at - start;
    return readable < limit ? readable : limit;
}

bool IsReadableMemory(const void* address, std::size_t size) {
    // An empty range counts as readable for any non-null address.
    if (size == 0) return address != nullptr;
    return ReadableExtent(address, size) == size;
}

bool ReadCString(const void* address, std::size_t maxLength, std::string& out) {
    // One byte more than maxLength, so a string of exactly maxLength characters still has its
    // terminator in range: maxLength 3 reads up to 4 bytes for "abc\0". A string that runs into an
    // unreadable page gives false.
    const std::size_t extent = ReadableExtent(address, maxLength + 1);
    const char* s = static_cast<const char*>(address);
    const void* nul = extent ? std::memchr(s, 0, extent) : nullptr;
    if (!nul) return false;
    out.assign(s, static_cast<const char*>(nul));
    return true;
}

std::string ModuleFileNameOf(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info) || !info.AllocationBase) return {};
    char name[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), name, sizeof name);
    // A result that fills the buffer means the name was cut short, and an empty string comes back,
    // as it does when the call fails with 0.
    return std::string(name, n < sizeof name ? n : 0);
}

TReadableRegions::TReadableRegions() {
    static const SYSTEM_INFO info = [] {
        SYSTEM_INFO i;
        GetSystemInfo(&i);
        return i;
    }();
    lowest_ = reinterpret_cast<std::uintptr_t>(info.lpMinimumApplicationAddress);
    highest_ = reinterpret_cast<std::uintptr_t>(info.lpMaximumApplicationAddress);
}

bool TReadableRegions::RegionAt(std::uint32_t address, TRegion& region) {
    // Half of all values lie outside the application's addresses: no query.
    if (address < lowest_ || address > highest_) return false;
    // upper_bound finds the first known region that starts above the address; only the one before
    // it can hold the address.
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
    region.Readable = IsReadableRegion(info);
    if (address < region.Start || address >= region.End) return false;
    // The new region lies between its neighbours, so inserting at `after` keeps the order; past
    // kMaxRegions, answers are still given but not remembered.
    if (regions_.size() < kMaxRegions) regions_.insert(after, region);
    return true;
}

bool TReadableRegions::IsReadable(std::uint32_t address, std::uint32_t size) {
    if (size == 0) return address != 0;
    // Computed in 64 bits so a range near the top does not wrap: 0xFFFFFFF0 with size 0x20 ends at
    // 0x100000010. Each step jumps to the end of the region just checked.
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    for (std::uint64_t at = address; at < end;) {
        TRegion region;
        if (!RegionAt(static_cast<std::uint32_t>(at), region) || !region.Readable) return false;
        at = region.End;
    }
    return true;
}
