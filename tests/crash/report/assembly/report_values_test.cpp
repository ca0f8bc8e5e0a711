/*
 * Checks the formatters for report values: memory in megabytes, disk space in gigabytes, display
 * mode, quoted parameters, file versions, processor names, and splitting a command line into
 * parameters. Each test calls a free function and compares its text.
 */
#include "crash/report/assembly/report_values.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024, kGiB = 1024 * kMiB;

// Megabytes round half up: half a MiB minus one byte stays at 512, and exactly half gives 513.
TEST(ReportValues, MemoryInRoundedMegabytes) {
    EXPECT_EQ(FormatMegabytes(0), "0 Mb");
    EXPECT_EQ(FormatMegabytes(512 * kMiB), "512 Mb");
    EXPECT_EQ(FormatMegabytes(512 * kMiB + kMiB / 2 - 1), "512 Mb");
    EXPECT_EQ(FormatMegabytes(512 * kMiB + kMiB / 2), "513 Mb");
    EXPECT_EQ(FormatMegabytes(64 * kGiB), "65536 Mb");
}

// Up to two decimals are kept and trailing zeros dropped, so the value shows as 12.5, not 12.50.
// Two and three eighths is 2.375, which rounds to 2.38, and 0.999 rounds to a whole 1.
TEST(ReportValues, DiskInGigabytesWithAtMostTwoDecimals) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Gb"},
        {12 * kGiB, "12 Gb"},
        {12 * kGiB + kGiB / 2, "12.5 Gb"},
        {12 * kGiB + kGiB / 4, "12.25 Gb"},
        {12 * kGiB + kGiB / 100 * 7, "12.07 Gb"},
        {kGiB - kGiB / 1000, "1 Gb"},  // 0.999 rounds up to a whole number
        {2 * kGiB + kGiB * 3 / 8, "2.38 Gb"},  // a half rounds up
        {4096 * kGiB, "4096 Gb"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGigabytes(c.bytes), c.text) << c.bytes;
    // An absent value gives an empty text instead of 0 Gb.
    EXPECT_EQ(FormatGigabytes(std::nullopt), "");
}

TEST(ReportValues, DisplayModeParametersAndVersion) {
    EXPECT_EQ(FormatDisplayMode(1280, 1024, 24), "1280 x 1024, 24 bit");
    EXPECT_EQ(FormatParameters({}), "");
    // Each parameter is quoted and the quoted parameters are joined by spaces. An empty parameter
    // still gets its pair of quotes, so none is lost.
    EXPECT_EQ(FormatParameters({"-a", "C:\\My Files\\x.avi", ""}), "\"-a\" \"C:\\My Files\\x.avi\" \"\"");
    EXPECT_EQ(FormatFileVersion(1, 2, 3, 4), "1.2.3.4");
    EXPECT_EQ(FormatFileVersion(0, 0, 0, 1), "0.0.0.1");
    // An all-zero version gives empty text, while any non-zero part prints all four.
    EXPECT_EQ(FormatFileVersion(0, 0, 0, 0), "");
}

// The name is trimmed and wins when not blank. Otherwise the trimmed vendor and identifier are
// joined by " - ", either stands alone when the other is blank, and all blank gives a fixed text.
TEST(ReportValues, ProcessorFromNameElseVendorAndIdentifier) {
    struct Case {
        const char *name, *vendor, *identifier, *text;
    } cases[] = {
        {"  Intel(R) Core(TM) i5  ", "GenuineIntel", "x86 Family 6", "Intel(R) Core(TM) i5"},
        {" ", " GenuineIntel ", " x86 Family 6 Model 58 ", "GenuineIntel - x86 Family 6 Model 58"},
        {"", "AuthenticAMD", "", "AuthenticAMD"},
        {"", "", "x86 Family 6", "x86 Family 6"},
        {"", " ", "", "Unknown processor"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatProcessorName(c.name, c.vendor, c.identifier), c.text);
}

TEST(ReportValues, CommandLineParametersWithoutTheProgramAndItsQuotes) {
    // The program, the first token, is dropped even when quoted. Tabs and runs of spaces separate
    // tokens, and quotes group text and are removed even mid-token, so x"y z"w becomes one
    // parameter. An empty pair of quotes gives an empty parameter.
    EXPECT_EQ(CommandLineParameters("\"C:\\Program Files\\t.exe\" -a  \"b c\"\td"),
              (std::vector<std::string>{"-a", "b c", "d"}));
    EXPECT_EQ(CommandLineParameters("t.exe"), std::vector<std::string>{});
    EXPECT_EQ(CommandLineParameters("t.exe x\"y z\"w \"\""), (std::vector<std::string>{"xy zw", ""}));
    EXPECT_EQ(CommandLineParameters("   "), std::vector<std::string>{});
}

}  // namespace
