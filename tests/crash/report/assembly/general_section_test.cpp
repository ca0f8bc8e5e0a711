/*
 * Checks the general part of a report. BuildGeneralSection turns a TGeneralFacts record into a
 * first line, an empty line and numbered "h.i" items grouped under titles taken from the options.
 * InsertCustomInformation then appends a section 7 to it. SampleFacts fills every fact, and
 * ItemValue pulls one item's value back out of the text, so each test changes a single fact or
 * option and reads only the items it touches. An item keeps its number whichever other items or
 * sections are shown.
 */
#include "crash/report/assembly/general_section.h"

#include <gtest/gtest.h>

#include "crash/report/log/log_item.h"
#include "crash/report/assembly/report_text.h"

namespace {

TGeneralFacts SampleFacts() {
    TGeneralFacts f;
    f.AppStartDate = "Sun, 5 Jan 2025 09:03:07 +0300";
    f.AppName = "Tarnix";
    f.AppVersion = "1.0.0.7";
    f.AppParameters = "\"-x\"";
    f.AppCompilationDate = "Sat, 4 Jan 2025 18:00:00 +0300";
    f.ExcDate = "Sun, 5 Jan 2025 09:04:00 +0300";
    f.ExcAddress = 0x0040152E;
    f.ExcModule = "tarnix.exe";
    f.HasObject = true;
    f.ExcClass = "EConvertError";
    f.IsException = true;
    f.ExcMessage = "Bad value";
    f.FormClass = "TForm1";
    f.FormText = "Morvane";
    f.ControlClass = "Button";
    f.ControlText = "Go";
    f.CmpName = "BOX";
    f.CmpUser = "ann";
    f.TotalMemory = "2048 Mb";
    f.FreeMemory = "1024 Mb";
    f.TotalDisk = "100 Gb";
    f.FreeDisk = "50.5 Gb";
    f.UpTime = "1 day, 5 minutes, 1 second";
    f.Processor = "CPU";
    f.DisplayMode = "1280 x 1024, 24 bit";
    f.OSType = "Microsoft Windows 10";
    f.OSBuild = "19045";
    f.OSUpdate = "";
    f.OSLanguage = "Russian";
    f.NetIP = "10.0.0.2";
    f.NetSubmask = "255.0.0.0";
    f.NetGateway = "10.0.0.1";
    f.NetDNS1 = "10.0.0.1";
    f.NetDNS2 = "";
    f.NetDHCP = "";
    return f;
}

// The value of item "h.i" in a general section, up to its line end.
std::string ItemValue(const std::string& text, const std::string& number) {
    // The key begins at a line end followed by two blanks and ends with a blank, so "2.2" matches
    // only an item line that starts with that exact number. For example, "\r\n  1.1 Start Date
    // : Sun, ..." yields "Sun, 5 Jan 2025 09:03:07 +0300".
    const std::size_t at = text.find("\r\n  " + number + " ");
    if (at == std::string::npos) return "<absent>";
    const std::size_t value = text.find(": ", at) + 2;
    return text.substr(value, text.find("\r\n", value) - value);
}

class GeneralSection : public ::testing::Test {
protected:
    GeneralSection() : options("C:\\app\\tarnix.exe", false) {}
    void Show(std::initializer_list<TShowOption> shown) { options.SetShowOptions(TShowOptions(shown)); }
    TBeaconModuleOptions options;
};

TEST_F(GeneralSection, FirstLineEmptyLineThenEveryShownItemInTheOptionsTexts) {
    options.SetCustomizedTexts(mtLog_ExcHeader, "Fehler");
    const std::string text = BuildGeneralSection(SampleFacts(), options);
    // rfind at position 0 can only match at the start, so this checks that the text begins with
    // the prefix.
    ASSERT_EQ(text.rfind("Bugbeacon 5.1.12\r\n\r\nApplication:\r\n---", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n\r\nFehler:\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n  1.1 Start Date      : Sun, 5 Jan 2025 09:03:07 +0300\r\n"), std::string::npos) << text;
    EXPECT_EQ(ItemValue(text, "2.2"), "0040152E");
    EXPECT_EQ(ItemValue(text, "2.4"), "EConvertError");
    EXPECT_EQ(ItemValue(text, "2.5"), "Bad value.");
    EXPECT_EQ(ItemValue(text, "3.4"), "Go");
    EXPECT_EQ(ItemValue(text, "4.7"), "1 day, 5 minutes, 1 second");
    EXPECT_EQ(ItemValue(text, "5.1"), "Microsoft Windows 10");
    // The sixth network item comes from an empty fact and is still listed with an empty value.
    // There is no seventh.
    EXPECT_EQ(ItemValue(text, "6.6"), "");
    EXPECT_EQ(ItemValue(text, "6.7"), "<absent>");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(GeneralSection, WithEveryItemHiddenOnlyTheFirstLineAndAnEmptyLineRemain) {
    Show({});
    EXPECT_EQ(BuildGeneralSection(SampleFacts(), options), "Bugbeacon 5.1.12\r\n\r\n");
}

TEST_F(GeneralSection, AnAddressOfZeroIsAnEmptyItem) {
    TGeneralFacts f = SampleFacts();
    f.ExcAddress = 0;
    const std::string text = BuildGeneralSection(f, options);
    // An address of zero gives an empty value. Any other address is written as eight upper-case
    // hex digits with leading zeros.
    EXPECT_EQ(ItemValue(text, "2.2"), "");
    EXPECT_EQ(ExceptionAddressText(0x0000ABCD), "0000ABCD");
}

TEST_F(GeneralSection, MessagesEndInOneFullStop) {
    struct Case {
        const char *message, *shown;
    } cases[] = {
        {"Bad value", "Bad value."},
        {"Bad value.", "Bad value."},
        {"Done...", "Done..."},
        {"Bad value \r\n", "Bad value."},
        {"", ""},
    };
    // Trailing blanks and line ends are cut before a full stop is added. A message that already
    // ends in a stop is left alone, and an empty message stays empty.
    for (const Case& c : cases) {
        TGeneralFacts f = SampleFacts();
        f.ExcMessage = c.message;
        EXPECT_EQ(ItemValue(BuildGeneralSection(f, options), "2.5"), c.shown) << c.message;
    }
}

TEST_F(GeneralSection, NoObjectOrNoExceptionGivesTheFixedTexts) {
    TGeneralFacts f = SampleFacts();
    f.IsException = false;
    f.ExcClass = "int";
    std::string text = BuildGeneralSection(f, options);
    EXPECT_EQ(ItemValue(text, "2.4"), "int");
    // A thrown non-exception keeps its class name, but its message becomes the fixed text.
    EXPECT_EQ(ItemValue(text, "2.5"), "Unknown error message.");
    f.HasObject = false;
    f.ExcClass = "";
    text = BuildGeneralSection(f, options);
    // With no object and no class name, the class item becomes a fixed text as well.
    EXPECT_EQ(ItemValue(text, "2.4"), "Unknown exception type.");
    EXPECT_EQ(ItemValue(text, "2.5"), "Unknown error message.");
}

TEST_F(GeneralSection, ConsoleAndWebProgramsShowNoActiveControlsAndNumbersStayFixed) {
    TGeneralFacts f = SampleFacts();
    f.ConsoleOrWebProgram = true;
    std::string text = BuildGeneralSection(f, options);
    EXPECT_EQ(text.find("Active Controls"), std::string::npos) << text;
    // The whole active controls section drops out, yet the computer section still starts at 4.1.
    EXPECT_EQ(ItemValue(text, "3.1"), "<absent>");
    EXPECT_EQ(ItemValue(text, "4.1"), "BOX");
    // A hidden item keeps its number.
    Show({soActCtlsFormText, soCmpUser});
    f.ConsoleOrWebProgram = false;
    text = BuildGeneralSection(f, options);
    EXPECT_EQ(ItemValue(text, "3.2"), "Morvane");
    EXPECT_EQ(ItemValue(text, "4.2"), "ann");
    EXPECT_EQ(ItemValue(text, "3.1"), "<absent>");
    // A section whose items are all hidden loses its title as well.
    EXPECT_EQ(text.find("Application:"), std::string::npos);
}

TEST_F(GeneralSection, CustomInformationIsItsOwnSectionBehindTheGeneralOne) {
    TReportText report;
    report.General = BuildGeneralSection(SampleFacts(), options);
    report.Tables = "Call Stack Information:\r\n---\r\n|x|\r\n---\r\n\r\n";
    report.Cpu = "Registers:\r\n";
    const std::string general = report.General;
    InsertCustomInformation(report, "", options);
    EXPECT_EQ(report.General, general);
    options.SetCustomizedTexts(mtDialog_CustomDataHeader, "Extra");
    InsertCustomInformation(report, "build 42\r\nnote: two", options);
    // The custom text ends General as item 7.1. Its second line is indented eight blanks, and the
    // blank inside it becomes an underscore.
    EXPECT_EQ(report.General, general + "\r\nExtra:\r\n-----------------\r\n  7.1 : build 42\r\n        note:_two\r\n");
    // Text() puts an empty line between General and the tables, so the custom section comes before
    // the tables.
    EXPECT_EQ(report.Text(), report.General + "\r\n" + report.Tables + report.Cpu);
    EXPECT_EQ(report.Text().find(general + "\r\nExtra:\r\n"), 0u);
}

}  // namespace
