/*
 * Checks line splitting, the CR LF normalisation, and TStringList, whose Text ends every line in
 * CR LF.
 */
#include "rt/string_list.h"

#include <gtest/gtest.h>

#include "rt/exception.h"

TEST(StringList, SplitLinesEndsALineAtCrLfLoneCrOrLoneLf) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), V{});
    EXPECT_EQ(SplitLines("a"), V{"a"});
    // A final break adds no empty line.
    EXPECT_EQ(SplitLines("a\r\n"), V{"a"});
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\rb"), (V{"a", "", "b"}));  // LF then a lone CR
    EXPECT_EQ(SplitLines("\r\n\r\n"), (V{"", ""}));
    EXPECT_EQ(SplitLines(std::string("a\0b\n", 4)), V{std::string("a\0b", 3)});
}

TEST(StringList, AdjustLineBreaksMakesEveryBreakCrLf) {
    // Here CR LF and LF CR each count as one break and a lone CR or LF becomes CR LF, unlike
    // SplitLines. So "\r\r\n\n\r" reads as CR, CR LF, LF CR: three breaks.
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},   {"a\rb", "a\r\nb"},         {"a\n\rb", "a\r\nb"},
        {"a\r\n\rb", "a\r\n\r\nb"}, {"a\n\n", "a\r\n\r\n"},     {"no break", "no break"},
        {"\r\r\n\n\r", "\r\n\r\n\r\n"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(AdjustLineBreaks(in), out) << in;
}

TEST(StringList, TextJoinsEveryLineWithCrLf) {
    TStringList list;
    EXPECT_EQ(list.Text(), "");
    list.Add("one");
    list.Add("");
    list.Insert(0, "zero");
    EXPECT_EQ(list.Text(), "zero\r\none\r\n\r\n");
    list.Delete(1);
    EXPECT_EQ(list.Count(), 2);
    // Deleting past the last index raises EStringListError.
    EXPECT_THROW(list.Delete(2), EStringListError);
    list.SetText("x\ny");
    EXPECT_EQ(list[1], "y");
}
