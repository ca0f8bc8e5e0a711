#pragma once
// The report's CPU section: the registers of the exception's context, the
// stack from ESP and the memory at the exception address.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "crash/report/options.h"

struct TCpuRegisters {
    std::uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0, Edi = 0, Esi = 0, Esp = 0, Eip = 0;
};

// Copies `size` bytes at `address` into `buffer` when all of them can be
// read; false otherwise.
using TMemoryReader = std::function<bool(std::uint32_t address, void* buffer, std::uint32_t size)>;

// With loSaveCPUSection: the registers ("????    " each without a context),
// then 16 lines of stack and memory dump, left out when the 64 stack bytes
// or the 256 memory bytes cannot be read. Without it: the title, ":" and a
// rule one longer than the title.
std::string CpuSection(const std::optional<TCpuRegisters>& registers, std::uint32_t exceptionAddress,
                       const TMemoryReader& read, const TBeaconModuleOptions& options);
