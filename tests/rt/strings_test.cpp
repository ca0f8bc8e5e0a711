/*
 * Checks the small string helpers against fixed inputs and outputs.
 */
#include "rt/strings.h"

#include <gtest/gtest.h>

TEST(Strings, TrimRemovesControlCharactersAndBlanksOnly) {
    // Every byte up to a blank is trimmed; higher ones such as 0xA0 are not.
    EXPECT_EQ(Trim(" \t\r\n a b \x01\x1f "), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // a non-breaking space is a character
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
}

TEST(Strings, ReplaceAllIsCaseSensitiveAndDoesNotRescanItsOutput) {
    EXPECT_EQ(ReplaceAll("<A><a><A>", "<A>", "x"), "x<a>x");
    // Each match is replaced once with no rescan, and an empty pattern leaves the text as it is.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(Strings, FormatSAndNumbers) {
    EXPECT_EQ(FormatS("open \"%s\" now", "C:\\a.avi"), "open \"C:\\a.avi\" now");
    EXPECT_EQ(FormatS("no place", "x"), "no place");
    EXPECT_EQ(IntToHex(0x1F, 8), "0000001F");
    // The width is a minimum, so wider values are not cut.
    EXPECT_EQ(IntToHex(0xDEADBEEF, 2), "DEADBEEF");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_TRUE(SameText("EAbort", "eabort"));
    EXPECT_FALSE(SameText("EAbort", "EAbor"));
}
