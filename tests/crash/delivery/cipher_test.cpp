/*
 * Checks the block cipher and its key derivation through fixed cipher texts, round trips, and the
 * short-input and in-place cases. MakeCipherKey turns a password into a TCipherKey, which Encrypt,
 * Decrypt, EncryptBlock and DecryptBlock take explicitly. InitKey instead sets a key that the
 * overloads without a key argument use, so it must run before them. The helpers turn buffers into
 * hex and run a cipher function over a whole string, so results compare as text.
 */
#include "crash/delivery/cipher.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Writes each byte as two lowercase hex digits, high half first, so the byte 0xAB becomes "ab" and
// the output is twice the input's length.
std::string Hex(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) (h += d[c >> 4]) += d[c & 15];
    return h;
}

// Runs one of the keyed cipher functions into a buffer of exactly the input's length, which the
// tests rely on to show that the cipher neither pads nor shortens its input.
std::string Apply(void (*fn)(const TCipherKey&, const void*, void*, std::size_t), const TCipherKey& key,
                const std::string& in) {
    std::string out(in.size(), '\0');
    fn(key, in.data(), out.data(), in.size());
    return out;
}

// Bytes 0, 1, 2 and onward; the cast to char wraps after 255, so Counting(257) ends with 0 and 1
// again.
std::string Counting(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i);
    return s;
}
}  // namespace

// K[i] must hold digest bytes 4i to 4i+3 with the first of them as the most significant byte, so a
// little-endian load of the digest would fail here.
TEST(Cipher, KeyIsTheBigEndianWordsOfTheMD5) {
    TCipherKey k = MakeCipherKey("password");  // MD5 5f4dcc3b5aa765d61d8327deb882cf99
    EXPECT_EQ(k.K[0], 0x5f4dcc3bu);
    EXPECT_EQ(k.K[1], 0x5aa765d6u);
    EXPECT_EQ(k.K[2], 0x1d8327deu);
    EXPECT_EQ(k.K[3], 0xb882cf99u);
}

TEST(Cipher, KnownCipherTexts) {
    // From a separate implementation of the same construction: bytes 0, 1,
    // 2, ... under the key of "password".
    const TCipherKey key = MakeCipherKey("password");
    // The outputs share prefixes: the 9-byte result is the 8-byte one plus a byte, and the 16- and
    // 20-byte results start with the 8- and 16-byte ones, so each whole 8-byte block depends only
    // on bytes up to it. The 1- and 7-byte results start differently because input shorter than a
    // block is handled separately.
    const char* const expected[] = {
        "", "87", "876b2284fa755b", "0a47569b13e199e1", "0a47569b13e199e122",
        "0a47569b13e199e15126ac50e661922a", "0a47569b13e199e15126ac50e661922a65089855",
    };
    // Sizes cover empty input, a partial block, exactly one block, one block plus a byte, two
    // blocks, and two blocks plus four bytes.
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 16, 20};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Hex(Apply(Encrypt, key, Counting(sizes[i]))), expected[i]) << sizes[i];

    // A check value and a name as the debug data stores them, password in
    // code page 1251.
    const std::string plain = std::string("\x10\xAB\x0F\x00", 4) + "Unit1.pas";
    // The password passes into MakeCipherKey as raw bytes; any conversion of its code page would
    // change the digest and so all 13 expected bytes.
    EXPECT_EQ(Hex(Apply(Encrypt, MakeCipherKey("\xCF\xE0\xF0\xEE\xEB\xFC"), plain)), "dbba2f6919dc6a7d141dee3b2c");
}

TEST(Cipher, DecryptInvertsEncryptForEverySize) {
    const TCipherKey key = MakeCipherKey("secret");
    // Sizes straddle the 8-byte block edges, and 100 gives many blocks followed by a 4-byte tail.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
        std::string plain = Counting(n);
        std::string sealed = Apply(Encrypt, key, plain);
        EXPECT_EQ(Apply(Decrypt, key, sealed), plain) << n;
        // An empty input encrypts to itself, so the inequality checks below would fail for n == 0.
        if (n == 0) continue;
        EXPECT_NE(sealed, plain) << n;
        // A password differing only in letter case must give a different key, so the derivation
        // does not fold case.
        EXPECT_NE(Apply(Decrypt, MakeCipherKey("Secret"), sealed), plain) << n;
    }
}

// With fewer than 8 bytes there is no whole block; the expected output is the input XORed with the
// first n bytes of a block of eight 0xFF bytes enciphered under the key, and Decrypt must undo it
// the same way.
TEST(Cipher, ShortInputIsXoredWithTheEncipheredStartValue) {
    const TCipherKey key = MakeCipherKey("k");
    std::uint8_t pad[8];
    std::memset(pad, 0xFF, 8);
    EncryptBlock(key, pad);
    const std::string in = "\x01\x02\x03\x04\x05\x06\x07";
    for (std::size_t n = 1; n < 8; ++n) {
        std::string part = in.substr(0, n), out = Apply(Encrypt, key, part);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(static_cast<std::uint8_t>(out[i]), part[i] ^ pad[i]);
        EXPECT_EQ(Apply(Decrypt, key, out), part);
    }
}

// EncryptBlock and DecryptBlock work on one 8-byte block in place; the bytes include 0xFC to 0xFF
// so that high byte values are covered.
TEST(Cipher, BlockFunctionsAreInverse) {
    const TCipherKey key = MakeCipherKey("block");
    const std::string plain("\x00\x01\x02\x03\xFC\xFD\xFE\xFF", 8);
    std::uint8_t b[8];
    std::memcpy(b, plain.data(), 8);
    EncryptBlock(key, b);
    EXPECT_NE(std::string(reinterpret_cast<char*>(b), 8), plain);
    DecryptBlock(key, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), plain);
}

TEST(Cipher, ProcessKeyWorksInPlace) {
    // InitKey sets the key that the keyless Encrypt and Decrypt overloads use; the later
    // InitKey("wrong") replaces it, which is what makes the final check differ.
    InitKey("password");
    std::string buf = Counting(20);
    // Source and destination are the same buffer; the expected hex equals the 20-byte keyed result
    // of the previous test, so the process key and the in-place path give the same output as
    // MakeCipherKey("password").
    Encrypt(buf.data(), buf.data(), buf.size());
    EXPECT_EQ(Hex(buf), "0a47569b13e199e15126ac50e661922a65089855");
    Decrypt(buf.data(), buf.data(), buf.size());
    EXPECT_EQ(buf, Counting(20));

    // A wrong password fails the reporter's check value.
    std::string check("\x10\xAB\x0F\x00", 4), sealed(4, '\0');
    // Sealed under "password"; the next line replaces the process key before decrypting.
    Encrypt(check.data(), sealed.data(), 4);
    InitKey("wrong");
    std::string back(4, '\0');
    Decrypt(sealed.data(), back.data(), 4);
    EXPECT_NE(back, check);
}
