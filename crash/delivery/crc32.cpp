#include "crash/delivery/crc32.h"

#include <array>

namespace {
using TTable = std::array<std::uint32_t, 256>;

TTable BuildTable() {
    // x^32 + x^26 + x^23 + ... + 1 without its x^32 term, bit-reflected:
    // exponent e lands on bit 31 - e.
    static const int kExponents[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};
    std::uint32_t poly = 0;
    for (int e : kExponents) poly |= 1u << (31 - e);
    TTable t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? poly ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
}  // namespace

std::uint32_t CalcCRC32(std::string_view data, std::uint32_t crc) {
    static const TTable table = BuildTable();  // thread-safe first use
    crc = ~crc;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
