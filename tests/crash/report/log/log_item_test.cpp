/*
 * Checks how TLogItem lays out numbered sections of name-value items as text, and how
 * LayOutItemValue lays out a value spanning several lines.
 */
#include "crash/report/log/log_item.h"

#include <gtest/gtest.h>

TEST(LogItem, AlignsSeparatorsPerSectionAndRulesToTheLongestLine) {
    TLogItem log(0);
    log.AddHeader("Application");
    log.AddItem("Start Date", "Sat, 12 Dec 2026 10:00:00 +0300", true);
    log.AddItem("Name", "tarnix", true);
    log.AddHeader("Exception");
    log.AddItem("Address", "00401000", true);
    // The separator column is set by the longest name in each section, Start Date at 10
    // characters. Each rule is as long as its section's longest line: 49 for the first, 23 for the
    // second.
    EXPECT_EQ(log.GetString(),
              "Application:\r\n"
              "-------------------------------------------------\r\n"
              "  1.1 Start Date: Sat, 12 Dec 2026 10:00:00 +0300\r\n"
              "  1.2 Name      : tarnix\r\n"
              "\r\n"
              "Exception:\r\n"
              "-----------------------\r\n"
              "  2.1 Address: 00401000\r\n");
}

TEST(LogItem, HiddenItemsKeepTheirNumbersAndEmptySectionsGo) {
    // Numbering starts after the given 6, so the sections are 7 and 8. The hidden first section is
    // dropped but still takes 7, and the hidden item before b keeps b at 8.2.
    TLogItem log(6);
    log.AddHeader("Hidden");
    log.AddItem("a", "1", false);
    log.AddHeader("Shown");
    log.AddItem("a", "1", false);
    log.AddItem("b", "2", true);
    EXPECT_EQ(log.GetString(), "Shown:\r\n----------\r\n  8.2 b: 2\r\n");

    TLogItem none(0);
    none.AddHeader("Nothing");
    none.AddItem("x", "y", false);
    EXPECT_EQ(none.GetString(), "");
    // Clear forgets sections and numbering, so the next section is 1 again.
    none.Clear();
    none.AddHeader("Again");
    none.AddItem("x", "y", true);
    EXPECT_EQ(none.GetString(), "Again:\r\n----------\r\n  1.1 x: y\r\n");
}

TEST(LogItem, ValuesOfSeveralLinesAreIndentedToTheValueColumn) {
    TLogItem log(0);
    log.AddHeader("H");
    log.AddItem("Message", "first: one\n\nthird\r\nlast: x", true);
    log.AddItem("Up", "a: b", true);
    // Continuation lines start at the value column, 15 spaces under '  1.1 Message: '. ': '
    // becomes ':_' and an empty line becomes '.'.
    EXPECT_EQ(log.GetString(),
              "H:\r\n"
              "-------------------------\r\n"
              "  1.1 Message: first:_one\r\n"
              "               .\r\n"
              "               third\r\n"
              "               last:_x\r\n"
              "  1.2 Up     : a:_b\r\n");
}

TEST(LogItem, LayOutItemValue) {
    struct Case {
        const char* value;
        const char* laidOut;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a: b: c", "a:_b:_c"},
        {"a:b", "a:b"},
        {"x\r\n", "x\r\n  ."},
        {"x\ry", "x\r\n  y"},
    };
    // A trailing CRLF leaves an empty last line shown as '.'. A lone CR counts as a line break and
    // is written as CRLF, and a colon with no space after it is kept.
    for (const Case& c : cases) EXPECT_EQ(LayOutItemValue(c.value, "  "), c.laidOut) << c.value;
}
