#include "crash/delivery/zlib_codec.h"

#include <gtest/gtest.h>

TEST(ZLib, RoundTripsInEveryWrapping) {
    std::string data;
    for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 % 251);
    for (int bits : {15, -15, 31}) {
        std::size_t used = 0;
        std::string packed = ZDeflate(data, 9, bits) + "trailing";
        EXPECT_EQ(ZInflate(packed, bits, &used), data) << bits;
        EXPECT_EQ(used, packed.size() - 8);
    }
}

TEST(ZLib, DamagedOrCutInputRaisesWithZlibsMessage) {
    std::string packed = ZDeflate("hello hello hello hello");
    EXPECT_THROW(ZInflate(packed.substr(0, packed.size() / 2)), EZLibError);
    packed[0] = 0;
    try {
        ZInflate(packed);
        FAIL();
    } catch (const EZLibError& e) {
        EXPECT_EQ(e.Message(), "incorrect header check");
    }
}
