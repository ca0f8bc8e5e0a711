#pragma once
// This process's memory as a stack scan reads it.
#include <cstdint>

#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/process_memory_win.h"

// Readability from the region cache of one scan; reads guarded against
// memory released by another thread after the test.
class TProcessScanMemory : public TScanMemory {
public:
    bool IsReadable(std::uint32_t address, std::uint32_t size) override { return regions_.IsReadable(address, size); }
    bool Read(std::uint32_t address, void* to, std::uint32_t size) override;

    // VirtualQuery calls made so far.
    std::uint32_t Queries() const { return regions_.Queries(); }

private:
    TReadableRegions regions_;
};
