/*
 * Checks the text tables of a crash report: the call stack section, the modules section, and the
 * rows built from module records. The fixture supplies module options and an application module
 * record with the same executable path. It also supplies a thread-facts source that returns
 * whatever a test stored for a thread id. Tests build a stack list or module rows, render a
 * section and split it into lines. Each line is compared with the title, with a rule of dashes as
 * wide as the header, or with a row prefix.
 */
#include "crash/report/assembly/report_tables.h"

#include <gtest/gtest.h>

#include <map>

#include "crash/report/assembly/general_section.h"
#include "crash/report/assembly/report_text.h"
#include "rt/string_list.h"
#include "tests/crash/report/log/log_report_fixture.h"

namespace {

// Answers thread facts from a map keyed by thread id. Because operator[] inserts a
// default-constructed entry, an id the test never set gets default facts rather than an error.
class TFixedThreads : public TThreadFactsSource {
public:
    TThreadFacts ThreadFacts(std::uint32_t threadId) override { return facts[threadId]; }
    std::map<std::uint32_t, TThreadFacts> facts;
};

// Builds a stack entry in the form source file for the given module, thread, address, procedure
// and line. Entry takes the address before the thread, so the two are swapped here.
TBeaconDebugInfo FormEntry(const TBeaconModuleInfo* module, std::uint32_t thread, std::uint32_t address,
                           const char* procedure, std::uint32_t line) {
    return Entry(module, address, thread, true, "form1_win.cpp", "", procedure, line, 0);
}

class ReportTables : public ::testing::Test {
protected:
    // The module record's file name is the same path the options hold. The call stack rows show
    // only its file name part in the module column.
    ReportTables() : options("C:\\app\\tarnix.exe", false) { app.FileName = "C:\\app\\tarnix.exe"; }
    TBeaconModuleOptions options;
    TBeaconModuleInfo app;
    TFixedThreads threads;
};

// Two entries sit on threads 7 and 9, each preceded by a thread title row. The ten lines are:
// title, rule, header, rule, thread 7 title, its entry, thread 9 title, its entry, closing rule,
// and an empty line.
TEST_F(ReportTables, CallStackSectionIsTitleTableWithThreadTitlesAndAnEmptyLine) {
    TBeaconStackList list;
    list.Add(FormEntry(&app, 7, 0x0040152E, "Button3Click", 42));
    list.Add(FormEntry(&app, 9, 0x00401600, "Execute", 3));
    // The zero and empty string here appear as Priority=0 and Class= in thread 7's title.
    threads.facts[7] = {true, 0, "", true};
    threads.facts[9] = {true, 1, "TWorker", false};
    const std::vector<std::string> lines = SplitLines(CallStackSection(&list, options, threads));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Call Stack Information:");
    // The first rule sets the table width that every other rule and padded row must match.
    const std::string rule(lines[1].size(), '-');
    EXPECT_EQ(lines[1], rule);
    EXPECT_EQ(lines[2].rfind("|Address |Module    |Unit         |", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], rule);
    EXPECT_EQ(lines[4].rfind("| Exception Thread: ID=7; Priority=0; Class=; [Main]", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("|0040152E|tarnix.exe|form1_win.cpp|", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("| Running Thread: ID=9; Priority=1; Class=TWorker", 0), 0u) << lines[6];
    EXPECT_EQ(lines[8], rule);
    EXPECT_EQ(lines[9], "");
    // Every line but the title and the final empty one is padded to the rule width. The title is
    // singled out by comparing element addresses.
    for (const std::string& l : lines) EXPECT_TRUE(l.empty() || l.size() == rule.size() || &l == &lines[0]) << l;
}

// Both a null list and a list whose one entry carries only module detail give the bare frame:
// title, rule, header, rule, empty line. The title check also shows the section ends its lines
// with CRLF.
TEST_F(ReportTables, AStackWithoutNamesStillGivesTheTableFrameThatMarksAReport) {
    TBeaconStackList list;
    TBeaconDebugInfo bare;
    bare.Detail = ddModule;
    list.Add(bare);
    for (const TBeaconStackList* l : std::vector<const TBeaconStackList*>{nullptr, &list}) {
        const std::string text = CallStackSection(l, options, threads);
        EXPECT_EQ(text.rfind("Call Stack Information:\r\n", 0), 0u);
        const std::vector<std::string> lines = SplitLines(text);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], std::string(lines[2].size(), '-'));
        EXPECT_EQ(lines[2].rfind("|Address |", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], lines[1]);
        EXPECT_EQ(lines[4], "");
    }
}

// Builds a whole report with default show options, no stack and no modules, then finds the first
// place a rule is followed by a table row. Searching back from there must land on the line break
// right where the general section's text ends. So Text() puts only a line break between that
// section and the call stack title.
TEST_F(ReportTables, AWholeReportCarriesTheTableMarkRightAfterTheCallStackTitle) {
    options.SetShowOptions(TShowOptions{});
    TReportText report;
    report.General = BuildGeneralSection(TGeneralFacts{}, options);
    report.Tables = CallStackSection(nullptr, options, threads) + ModulesSection({}, options);
    report.Cpu = "Registers:\r\n";
    const std::string text = report.Text();
    const std::size_t mark = text.find("-\r\n|");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(text.rfind("\r\nCall Stack Information:\r\n-", mark), report.General.size());
}

// Each column is as wide as its title or its widest value. Name takes the 12 characters of the
// longer file name, Description keeps its 11-character title for an empty value, and Size pads 2
// Kb to the 6 of 120 Kb.
TEST_F(ReportTables, ModulesTableHasSevenColumnsAndHandlesAsWideAsTheirColumn) {
    TModuleRow a{0x00400000, "tarnix.exe", "Tarnix", "1.0.0.7", "120 Kb", "Sun, 5 Jan 2025 09:03:07 +0300",
                 "C:\\app\\tarnix.exe"};
    TModuleRow b{0x7B000000, "kernel32.dll", "", "0.0.0.0", "2 Kb", "", "C:\\windows\\system32\\kernel32.dll"};
    const std::vector<std::string> lines = SplitLines(ModulesSection({a, b}, options));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Modules Information:");
    EXPECT_EQ(lines[1], std::string(lines[2].size(), '-'));
    EXPECT_EQ(lines[2].rfind("|Handle  |Name        |Description|Version|Size  |Modified", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4].rfind("|00400000|tarnix.exe  |Tarnix     |1.0.0.7|120 Kb|Sun, 5 Jan", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("|7B000000|kernel32.dll|           |0.0.0.0|2 Kb  |", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], lines[1]);
    EXPECT_EQ(lines[7], "");
    // A wider column title widens the handle's digits.
    options.SetCustomizedTexts(mtModules_Handle, "Module Handle");
    // The new title has 13 characters, so the handle is zero-padded to 13 digits. With one row,
    // the name column shrinks to that row's 10-character file name.
    EXPECT_EQ(SplitLines(ModulesSection({a}, options))[4].rfind("|0000000400000|tarnix.exe|", 0), 0u);
}

TEST_F(ReportTables, WithoutTheModulesOptionOnlyTheTitleAndALongerRule) {
    options.SetLogOptions(TLogOptions{loSaveCPUSection});
    // Only the CPU section is logged, so even with a row the table is left out. The title keeps a
    // rule of 20 dashes, the title's own length, and the empty line.
    EXPECT_EQ(ModulesSection({TModuleRow{}}, options), "Modules Information:\r\n--------------------\r\n\r\n");
}

// The name is the path's file part. 1536 bytes, one and a half kilobytes, show as 2 Kb, so partial
// kilobytes do not truncate down. The second argument of -300 shows as the offset -0500. A zero
// timestamp gives empty text and zero days.
TEST_F(ReportTables, ModuleRowsFromTheirRecords) {
    TBeaconModuleInfo m;
    m.Handle = 0x10000000;
    m.FileName = "C:\\x\\lib.dll";
    m.FileDescription = "Lib";
    m.FileVersion = "2.0.0.1";
    m.FileSize = 1536;
    m.LastModified = 45662.25;
    const TModuleRow r = ModuleRowOf(m, -300);
    EXPECT_EQ(r.Name, "lib.dll");
    EXPECT_EQ(r.Path, "C:\\x\\lib.dll");
    EXPECT_EQ(r.Size, "2 Kb");
    EXPECT_EQ(r.LastModified, "Sun, 5 Jan 2025 06:00:00 -0500");
    EXPECT_EQ(r.LastModifiedDays, 45662.25);
    m.LastModified = 0;
    EXPECT_EQ(ModuleRowOf(m, 0).LastModified, "");
    EXPECT_EQ(ModuleRowOf(m, 0).LastModifiedDays, 0);
}

}  // namespace
