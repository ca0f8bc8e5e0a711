#pragma once
// Reading this process's own memory without faulting: what may be read, as
// VirtualQuery tells it. Shared by the hooking kit and the stack scan.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A committed region that can be read without taking a guard page away.
bool IsReadableRegion(const MEMORY_BASIC_INFORMATION& info);

// How many bytes from `address` (at most `limit`) can be read.
std::size_t ReadableExtent(const void* address, std::size_t limit);

// True when every byte of the range is committed and readable.
bool IsReadableMemory(const void* address, std::size_t size);

// A zero-terminated string of at most `maxLength` characters at `address`,
// when it is readable.
bool ReadCString(const void* address, std::size_t maxLength, std::string& out);

// File name of the module that holds `address`, or empty.
std::string ModuleFileNameOf(const void* address);

// Readability with VirtualQuery's answers (whole regions of equal state)
// remembered for the life of the object. Most values on a stack point
// nowhere, or into regions already asked about, so a stack scan costs a
// query per region it meets rather than one per value.
class TReadableRegions {
public:
    TReadableRegions();
    bool IsReadable(std::uint32_t address, std::uint32_t size);
    // VirtualQuery calls made so far.
    std::uint32_t Queries() const { return queries_; }

private:
    struct TRegion {
        std::uint64_t Start = 0, End = 0;
        bool Readable = false;
    };
    // The region that holds the address, asked for when not yet known.
    bool RegionAt(std::uint32_t address, TRegion& region);

    // Regions partition the address space: kept in order of their start.
    std::vector<TRegion> regions_;
    std::uint64_t lowest_ = 0, highest_ = 0;  // of the application's addresses
    std::uint32_t queries_ = 0;
};
