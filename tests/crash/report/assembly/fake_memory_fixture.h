#pragma once
// A block of process memory for tests: readable from `base` for the
// block's size, nowhere else.
#include <cstdint>
#include <cstring>
#include <vector>

#include "crash/report/assembly/cpu_section.h"

struct TFakeMemory {
    std::uint32_t base = 0;
    std::vector<std::uint8_t> bytes;
    TMemoryReader Reader() {
        return [this](std::uint32_t address, void* buffer, std::uint32_t size) {
            if (address < base || address - base + std::uint64_t{size} > bytes.size()) return false;
            std::memcpy(buffer, bytes.data() + (address - base), size);
            return true;
        };
    }
};
