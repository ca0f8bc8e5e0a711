#pragma once
// The standard CRC-32 (reflected 0xEDB88320, initial all ones, final
// inversion) of gzip and PNG, from a table of our own.
#include <cstdint>
#include <string_view>

// Continues `crc` (the result of an earlier call; 0 to start) over `data`.
std::uint32_t CalcCRC32(std::string_view data, std::uint32_t crc = 0);
