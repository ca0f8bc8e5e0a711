/*
 * Tests the Base64 helpers: the size calculations, the encoders and decoders for strings and raw
 * buffers, and how the decoder treats damaged text. Standard vectors are checked in both
 * directions, and every byte value is round-tripped through the full alphabet. Exact-size heap
 * buffers show that decoding stays within CalcDecodedSize.
 */
#include "crash/delivery/base64.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Base64, SizesFollowTheGroupsOfFour) {
    // Each started group of three bytes takes four characters, so 4 bytes make two groups and 8
    // characters.
    const std::size_t encoded[][2] = {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 8}, {5, 8}, {6, 8}, {7, 12}};
    for (const auto& c : encoded) EXPECT_EQ(CalcEncodedSize(c[0]), c[1]) << c[0];

    struct {
        const char* text;
        std::size_t size;
    } decoded[] = {{"", 0}, {"QQ==", 1}, {"QUI=", 2}, {"QUJD", 3}, {"QUJDRA", 0},
                   {"QUJDRA=", 0}, {"QUJDRA==", 4}, {"QUJDREU=", 5}, {"AB=C", 1}, {"====", 1}};
    for (const auto& c : decoded) {
        std::string t = c.text;
        EXPECT_EQ(CalcDecodedSize(t.data(), t.size()), c.size) << t;
    }
}

TEST(Base64, StandardVectorsBothWays) {
    // RFC 4648, section 10.
    const char* const cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                    {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                    {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64EncodeString(c[0]), c[1]);
        EXPECT_EQ(Base64DecodeString(c[1]), c[0]);
    }
    EXPECT_EQ(Base64EncodeString("user:pass"), "dXNlcjpwYXNz");  // an HTTP Basic login
}

TEST(Base64, EveryByteValueRoundTripsAndUsesTheWholeAlphabet) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Cuts of 256, 255 and 254 bytes leave 1, 0 and 2 bytes over, so the text ends with two, no
    // and one "=".
    for (std::size_t cut : {256u, 255u, 254u}) {
        std::string bytes = all.substr(0, cut);
        std::string text = Base64EncodeToString(bytes.data(), bytes.size());
        EXPECT_EQ(text.size(), CalcEncodedSize(cut));
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(Base64DecodeString(text), bytes);
    }
    // These bytes select the alphabet's last two characters, "+" and "/".
    EXPECT_EQ(Base64EncodeString("\xFB\xFF\xBF"), "+/+/");
    EXPECT_EQ(Base64DecodeString("+/+/"), "\xFB\xFF\xBF");
}

TEST(Base64, DamagedTextStopsAtTheBadGroupAndLeavesDots) {
    const char* const cases[][2] = {
        {"Zm9v!mFy", "foo..."},        // a character outside the alphabet
        {"Zm9vYmF\xE9", "foo..."},     // a byte above 127 (no table lookup past the end)
        {"\x80\x81\x82\x83", "..."},
        {"Zm==Zm9v", "......"},        // padding before the last group
        {"Zm9v=mFy", "foo..."},
        {"====", "."},
        {"Zm=v", "f"},                 // a third "=" ends the text, as its size says
        {"Zm9=", "fo"},
        {"Zm9vYg", ""},                // not whole groups: nothing at all
        {"Zm9v Zm9v", ""},
    };
    // From the first bad group on, the rest of the decoded size is filled with dots; "====" has
    // size 1, so it gives one dot.
    for (const auto& c : cases) EXPECT_EQ(Base64DecodeString(c[0]), c[1]) << c[0];
    // An embedded NUL is outside the alphabet, so it spoils the first group and both groups come
    // out as dots.
    EXPECT_EQ(Base64DecodeString(std::string("Zm\0vZm9v", 8)), "......");
}

TEST(Base64, DecodeNeverWritesPastTheDecodedSize) {
    // Exact-size heap buffers: the sanitizers catch a single byte too many.
    const std::string texts[] = {"Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AB=C", "====", "Zm9v!!==", "Zm9vYg"};
    for (const std::string& t : texts) {
        std::size_t size = CalcDecodedSize(t.data(), t.size());
        auto out = std::make_unique<char[]>(size);
        std::size_t written = Base64Decode(t.data(), t.size(), out.get());
        // Damaged text may write fewer bytes than size, but never more.
        EXPECT_LE(written, size) << t;
    }
    char out[3];
    // A length of 6 is not whole groups, so nothing is written.
    EXPECT_EQ(Base64Decode("Zm9vYmFy", 6, out), 0u);  // a cut text decodes nothing
    EXPECT_EQ(Base64Decode("Zm9v", 4, out), 3u);
}
