#pragma once
// This process's memory as a stack scan reads it.
#include <cstdint>
#include <vector>

#include "crash/capture/stack_scan.h"

// Readability comes from VirtualQuery, whose answers (whole regions of equal
// state) are remembered for the life of the object: one scan. Most values on
// a stack point nowhere, or into regions already asked about, so a scan costs
// a query per region it meets rather than one per value.
class TProcessScanMemory : public TScanMemory {
public:
    TProcessScanMemory();
    bool IsReadable(std::uint32_t address, std::uint32_t size) override;
    bool Read(std::uint32_t address, void* to, std::uint32_t size) override;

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
