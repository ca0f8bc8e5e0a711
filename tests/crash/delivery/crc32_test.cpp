/*
 * Checks CalcCRC32 against well-known check values of the standard reflected CRC-32, and shows
 * that passing an earlier result as the second argument continues the checksum over a following
 * piece, so data can be summed in parts.
 */
#include "crash/delivery/crc32.h"

#include <gtest/gtest.h>

TEST(CRC32, StandardCheckValues) {
    EXPECT_EQ(CalcCRC32(""), 0u);
    EXPECT_EQ(CalcCRC32("123456789"), 0xCBF43926u);
    EXPECT_EQ(CalcCRC32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(CalcCRC32(std::string(32, '\0')), 0x190A55ADu);
    EXPECT_EQ(CalcCRC32(std::string(32, '\xFF')), 0xFF6CAB0Bu);
    // PNG's IEND chunk carries the CRC of its type.
    EXPECT_EQ(CalcCRC32("IEND"), 0xAE426082u);
}

TEST(CRC32, ContinuesAcrossPieces) {
    std::string data = "Bugbeacon crash report archive";
    // Cuts run from 0 to the full length, so both an empty first piece, whose CRC of 0 is then
    // passed on, and an empty second piece are covered.
    for (std::size_t cut = 0; cut <= data.size(); ++cut)
        EXPECT_EQ(CalcCRC32(data.substr(cut), CalcCRC32(data.substr(0, cut))), CalcCRC32(data)) << cut;
}
