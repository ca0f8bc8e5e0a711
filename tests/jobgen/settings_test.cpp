/*
 * Checks the settings file format: output folder, template set, four flags, then one source folder
 * per line. ParseSettings reads lines in that order and keeps defaults for any that are missing.
 * FormatSettings writes them back, so parsing its output formats to the same text.
 */
#include "jobgen/settings.h"

#include <gtest/gtest.h>

namespace {
using Rows = std::vector<std::string>;
}

TEST(Settings, ParseTakesLinesInOrderAndDefaultsTheRest) {
    struct Case {
        const char* name;
        const char* file;
        TSettings expected;
    };
    // Only a line that is exactly "1" sets a flag, so " 1" or "01" clears it, and the two text
    // lines are kept untrimmed. Folder rows are trimmed, a zero-length line is skipped, and a line
    // of blanks stays as an empty row.
    const Case cases[] = {
        {"missing file", "", {}},
        {"two lines", "D:\\out \r\nsetA\r\n", {"D:\\out ", "setA"}},
        {"options", "\r\n\r\n0\r\n1\r\n1\r\n1\r\n", {"", "", false, true, true, true}},
        {"only \"1\" checks", "\n\n 1\n1 \nx\n01\n", {"", "", false, false, false, false}},
        {"rows trimmed, empty skipped, blanks kept empty",
         "o\rs\r1\r0\r0\r0\r  C:\\a \t\r\n\r\n   \r\nC:\\b\\\r\n",
         {"o", "s", true, false, false, false, Rows{"C:\\a", "", "C:\\b\\"}}},
        {"lone LF and CR", "a\nb\r1\n1\r1\n1\rC:\\x", {"a", "b", true, true, true, true, Rows{"C:\\x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSettings s = ParseSettings(c.file);
        EXPECT_EQ(s.OutputFolder, c.expected.OutputFolder);
        EXPECT_EQ(s.TemplateSet, c.expected.TemplateSet);
        EXPECT_EQ(s.RecreatePath, c.expected.RecreatePath);
        EXPECT_EQ(s.SearchRecursive, c.expected.SearchRecursive);
        EXPECT_EQ(s.SuppressMessages, c.expected.SuppressMessages);
        EXPECT_EQ(s.IgnoreVideoStreamError, c.expected.IgnoreVideoStreamError);
        EXPECT_EQ(s.SourceFolders, c.expected.SourceFolders);
    }
}

TEST(Settings, FormatWritesSixLinesAndTheNonEmptyRows) {
    // Defaults are empty texts with only the recreate flag on. Empty rows are dropped and
    // duplicates are kept.
    EXPECT_EQ(FormatSettings({}), "\r\n\r\n1\r\n0\r\n0\r\n0\r\n");
    TSettings s{" D:\\out ", "default", false, true, false, true, Rows{"", "C:\\a", "", "C:\\a"}};
    EXPECT_EQ(FormatSettings(s), " D:\\out \r\ndefault\r\n0\r\n1\r\n0\r\n1\r\nC:\\a\r\nC:\\a\r\n");
    EXPECT_EQ(FormatSettings(ParseSettings(FormatSettings(s))), FormatSettings(s));
}
