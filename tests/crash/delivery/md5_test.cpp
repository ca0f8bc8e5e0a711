/*
 * Checks MD5Hex, MD5Digest and the incremental TMD5 against known digests: the standard test
 * suite, inputs around the padding and block edges, one million bytes, and inputs fed in pieces of
 * many sizes. Update may be called any number of times before Final, and Final returns the digest
 * and resets the state, so the same object starts a new message.
 */
#include "crash/delivery/md5.h"

#include <gtest/gtest.h>

TEST(MD5, RFC1321TestSuite) {
    const char* const cases[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Hex(c[0]), c[1]) << c[0];
}

TEST(MD5, PaddingBoundariesAndLongInput) {
    // Lengths around the 56-byte padding limit and the block size; the
    // digests come from another MD5 implementation.
    auto bytes = [](std::size_t n) {
        std::string s;
        // Bytes 0, 7, 14 and onward modulo 256.
        for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 & 255);
        return s;
    };
    // Padding adds a 0x80 byte and an 8-byte length: 55 bytes still fit one 64-byte block (55 + 1
    // + 8 = 64), while 56 and 63 need a second block, and 64 and 65 fill a whole block before
    // padding starts.
    const struct {
        std::size_t size;
        const char* digest;
    } cases[] = {
        {55, "8d24280288a696559fd8d5aa1b6d8c6e"}, {56, "ef2c72b7254c92459e498eddd4ace573"},
        {63, "c4c8c6d513f4e1604eb18508a1769364"}, {64, "a2fcb39a253b9b785b1f97518fa37683"},
        {65, "e49fe82d0bb12967a196c85de313e446"}, {1000, "de809ff794e91b68f9e91a2b7030bcb0"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Hex(bytes(c.size)), c.digest) << c.size;
    // One million bytes are exactly 15625 blocks of 64, so the padding forms a block of its own.
    EXPECT_EQ(MD5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, PiecewiseUpdatesGiveTheOneShotDigest) {
    std::string data;
    // i * 31 + 5 wraps in the cast to char, giving 300 varied bytes.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 31 + 5);
    const TMD5Digest whole = MD5Digest(data);
    // Pieces of 1, 3 and 129 leave uneven remainders waiting in the buffer, and 55, 63, 64 and 65
    // sit on either side of the 64-byte block size.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 129u}) {
        TMD5 md5;
        // substr clamps at the end, so the last piece may be shorter: pieces of 129 give 129, 129
        // and 42 bytes.
        for (std::size_t at = 0; at < data.size(); at += piece) md5.Update(std::string_view(data).substr(at, piece));
        EXPECT_EQ(md5.Final(), whole) << piece;
        EXPECT_EQ(md5.Final(), MD5Digest(""));  // Final starts over
    }
}
