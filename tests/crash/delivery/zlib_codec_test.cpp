/*
 * Checks ZDeflate and ZInflate with window bits 15 (zlib header), -15 (raw) and 31 (gzip): data
 * must survive a round trip, damaged or cut input must throw EZLibError carrying zlib's own
 * message, and inflating must stop at the output limit.
 */
#include "crash/delivery/zlib_codec.h"

#include <gtest/gtest.h>

TEST(ZLib, RoundTripsInEveryWrapping) {
    std::string data;
    // Byte values i*7 mod 251 repeat every 251 bytes, which gives varied but compressible input.
    for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 % 251);
    for (int bits : {15, -15, 31}) {
        std::size_t used = 0;
        std::string packed = ZDeflate(data, 9, bits) + "trailing";
        EXPECT_EQ(ZInflate(packed, bits, &used), data) << bits;
        // The count covers only the compressed stream, so the 8 bytes appended after it stay
        // unread.
        EXPECT_EQ(used, packed.size() - 8);
    }
}

TEST(ZLib, DamagedOrCutInputRaisesWithZlibsMessage) {
    std::string packed = ZDeflate("hello hello hello hello");
    EXPECT_THROW(ZInflate(packed.substr(0, packed.size() / 2)), EZLibError);
    // Zeroing the first byte breaks the zlib header that the default wrapping checks.
    packed[0] = 0;
    try {
        ZInflate(packed);
        FAIL();
    } catch (const EZLibError& e) {
        EXPECT_EQ(e.Message(), "incorrect header check");
    }
}

// A few kilobytes can claim gigabytes: the output stops at its limit with a
// clear error instead of growing without bound.
TEST(ZLib, InflatingStopsAtTheLimit) {
    const std::string data(300000, 'z');
    for (int bits : {15, -15, 31}) {
        const std::string packed = ZDeflate(data, 9, bits);
        EXPECT_EQ(ZInflate(packed, bits, nullptr, data.size()), data) << bits;
        try {
            ZInflate(packed, bits, nullptr, data.size() - 1);
            ADD_FAILURE() << bits;
        } catch (const EZLibError& e) {
            EXPECT_EQ(e.Message(), "inflated data larger than 299999 bytes");
        }
    }
}

TEST(ZLib, DefaultLimitHoldsAgainstABomb) {
    // Packed, this input is under 1/500 of the limit; inflated, it is one byte over it, so the
    // default limit alone must make ZInflate throw.
    const std::string packed = ZDeflate(std::string(kInflateLimit + 1, '\0'), 9, 31);
    EXPECT_LT(packed.size(), kInflateLimit / 500);
    EXPECT_THROW(ZInflate(packed, 31), EZLibError);
}
