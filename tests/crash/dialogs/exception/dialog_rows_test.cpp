/*
 * Checks how stack entries and module records become rows in the dialog's call stack and modules
 * lists. The fixture builds seven entries over three threads, with per-thread facts for threads 20
 * and 30 only. CallStackPageRows turns the entries into group headers, separators and entry rows,
 * and Flat renders each row as one string so that a whole page compares at once. Other tests cover
 * the row images, the shortened version text and the module row columns.
 */
#include "crash/dialogs/exception/dialog_rows.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/crash/capture/callstack/stack_entry_fixture.h"

namespace {

// Builds a module known only by file name and type; all other fields keep their defaults.
TBeaconModuleInfo Module(const char* fileName, TBeaconModuleType type) {
    TBeaconModuleInfo m;
    m.FileName = fileName;
    m.ModuleType = type;
    return m;
}

using TTexts = std::vector<std::string>;
// Six empty texts, which group and separator rows carry in place of columns.
const TTexts kBlank(6);

class CallStackRows : public ::testing::Test {
protected:
    CallStackRows() : options("C:\\app\\tarnix.exe", false) {
        // The arguments are the detail, module, thread id, a flag (false only for the WinMain
        // entry), address, unit, class, procedure, line and an optional offset that shows as [0]
        // when left out.
        list.Add(StackEntry(ddSourceCode, &app, 20, true, 0x0040152E, "form1_win.cpp", "TForm1", "Button3Click", 42, 7));
        list.Add(StackEntry(ddProcedure, &kernel, 20, true, 0x7C801234, "", "", "RaiseException", 0));
        list.Add(StackEntry(ddUnitAndProcedure, &package, 20, true, 0x20001000, "Controls", "TControl", "Click", 0));
        // This entry, with module detail only, gets no row under either option set tested below.
        list.Add(StackEntry(ddModule, &app, 20, true, 0x00401000, "", "", "", 0));
        list.Add(StackEntry(ddSourceCode, &app, 30, true, 0x00402000, "worker_win.cpp", "TWorker", "Execute", 10, 2));
        list.Add(StackEntry(ddSourceCode, &app, 20, false, 0x00403000, "main.cpp", "", "WinMain", 5));
        list.Add(StackEntry(ddSourceCode, &app, 40, true, 0x00404000, "x.cpp", "", "Run", 3));
    }
    TBeaconModuleOptions options;
    TBeaconModuleInfo app = Module("C:\\app\\tarnix.exe", mtMainModule);
    TBeaconModuleInfo kernel = Module("C:\\windows\\system32\\kernel32.dll", mtOSLibrary);
    TBeaconModuleInfo package = Module("C:\\x\\vcl50.bpl", mtBorlandPackage);
    TBeaconStackList list;
    TRecordedThreadFacts threads{{{20, {true, 0, "", true}}, {30, {true, -2, "TWorker", false}}}};
};

// A row as "caption|data" for a group, "" for a separator, the texts
// joined by "|" and the image otherwise.
std::vector<std::string> Flat(const std::vector<TDialogListRow>& rows) {
    std::vector<std::string> out;
    for (const TDialogListRow& r : rows) {
        // Group rows must have blank texts and image -1, and they render as their caption and Data
        // value.
        if (r.Group) {
            EXPECT_EQ(r.Texts, kBlank) << r.GroupCaption;
            EXPECT_EQ(r.Image, -1);
            out.push_back("# " + r.GroupCaption + " #" + std::to_string(r.Data));
            continue;
        }
        std::string line;
        for (const std::string& t : r.Texts) line += t + "|";
        // A row whose texts are all empty is a separator and prints as an empty string.
        if (r.Texts == kBlank) line.clear();
        else line += std::to_string(r.Image);
        out.push_back(line);
    }
    return out;
}

TEST_F(CallStackRows, ThreadsAreGroupedAndOwnStacksSeparated) {
    // The default options show library and package entries. The exception thread's group comes
    // first, and a blank row precedes each later running-thread group. The calling-thread group,
    // with Data 0, follows thread 30's rows directly.
    EXPECT_EQ(Flat(CallStackPageRows(list, options, threads)),
              (std::vector<std::string>{
                  "# Exception Thread: ID=20; Priority=0; [Main] #1",
                  "0040152E|tarnix.exe|form1_win.cpp|TForm1|Button3Click|42|3",
                  "7C801234|kernel32.dll|||RaiseException||0",
                  "20001000|vcl50.bpl|Controls|TControl|Click||1",
                  "",
                  "# Running Thread: ID=30; Priority=-2; Class=TWorker #1",
                  "00402000|tarnix.exe|worker_win.cpp|TWorker|Execute|10|3",
                  "# Calling Thread: ID=20; Priority=0; [Main] #0",
                  "00403000|tarnix.exe|main.cpp||WinMain|5|3",
                  "",
                  "# Running Thread: ID=40; Priority=?? #1",
                  "00404000|tarnix.exe|x.cpp||Run|3|3",
              }));
}

TEST_F(CallStackRows, TheOptionsHideLibrariesPackagesAndShowOffsets) {
    // Setting only the offset flag replaces the defaults, so library and package rows vanish and
    // each line number gains its offset in brackets.
    options.SetCallStackOptions(TCallStackOptions{csoShowProcedureOffset});
    EXPECT_EQ(Flat(CallStackPageRows(list, options, threads)),
              (std::vector<std::string>{
                  "# Exception Thread: ID=20; Priority=0; [Main] #1",
                  "0040152E|tarnix.exe|form1_win.cpp|TForm1|Button3Click|42[7]|3",
                  "",
                  "# Running Thread: ID=30; Priority=-2; Class=TWorker #1",
                  "00402000|tarnix.exe|worker_win.cpp|TWorker|Execute|10[2]|3",
                  "# Calling Thread: ID=20; Priority=0; [Main] #0",
                  "00403000|tarnix.exe|main.cpp||WinMain|5[0]|3",
                  "",
                  "# Running Thread: ID=40; Priority=?? #1",
                  "00404000|tarnix.exe|x.cpp||Run|3[0]|3",
              }));
}

TEST_F(CallStackRows, AHiddenFirstEntryStillNamesTheExceptionThread) {
    // Thread 20's first entry is a library call hidden by the options, yet its group is still the
    // exception thread. Thread 30's only entry is hidden as well, so that thread gets neither a
    // group nor a separator.
    TBeaconStackList failing;
    failing.Add(StackEntry(ddProcedure, &kernel, 20, true, 0x7C801234, "", "", "RaiseException", 0));
    failing.Add(StackEntry(ddSourceCode, &app, 20, true, 0x0040152E, "form1_win.cpp", "TForm1", "Button3Click", 42));
    failing.Add(StackEntry(ddProcedure, &kernel, 30, true, 0x7C802000, "", "", "Sleep", 0));
    options.SetCallStackOptions(TCallStackOptions{csoShowBPLs});
    EXPECT_EQ(Flat(CallStackPageRows(failing, options, threads)),
              (std::vector<std::string>{
                  "# Exception Thread: ID=20; Priority=0; [Main] #1",
                  "0040152E|tarnix.exe|form1_win.cpp|TForm1|Button3Click|42|3",
              }));
    // An empty list gives no rows, not even a group.
    EXPECT_TRUE(CallStackPageRows(TBeaconStackList(), options, threads).empty());
}

TEST(DialogRows, CallStackImagesFollowSourceThenModuleKind) {
    const TBeaconModuleInfo main = Module("a.exe", mtMainModule), package = Module("p.bpl", mtBorlandPackage),
                            library = Module("l.dll", mtOSLibrary), unknown = Module("u", mtUnknown);
    struct Case {
        TBeaconDebugDetail detail;
        const TBeaconModuleInfo* module;
        int image;
    } cases[] = {
        {ddSourceCode, &main, 3},    {ddSourceCode, &library, 3}, {ddProcedure, &main, 2},
        {ddUnitAndProcedure, &package, 1}, {ddProcedure, &library, 0}, {ddProcedure, &unknown, 0},
        {ddProcedure, nullptr, 0},
    };
    // Source detail always gives image 3. Otherwise the module type decides: main 2, package 1,
    // and library, unknown or no module 0.
    for (const Case& c : cases)
        EXPECT_EQ(CallStackRowImage(StackEntry(c.detail, c.module, 1, true, 0, "", "", "", 0)), c.image)
            << int{c.detail} << " " << (c.module ? c.module->FileName : "null");
}

TEST(DialogRows, ModuleImagesByExtension) {
    struct Case {
        const char* name;
        int image;
    } cases[] = {{"tarnix.exe", 2}, {"TARNIX.EXE", 2}, {"vcl50.bpl", 1}, {"x.Dpl", 1},    {"kernel32.dll", 0},
                 {"noext", 0},      {"a.exe.dll", 0},  {"", 0},          {"dir.exe\\f", 0}};
    // Only the extension of the last path part counts, in any case: exe gives 2, bpl or dpl gives
    // 1 and anything else 0. A folder named .exe does not count.
    for (const Case& c : cases) EXPECT_EQ(ModuleRowImage(c.name), c.image) << c.name;
}

TEST(DialogRows, VersionsAreCutAfterTheirSecondDot) {
    struct Case {
        const char* version;
        const char* shown;
    } cases[] = {{"1.2.3.4", "1.2.x"}, {"1.2.3", "1.2.x"},       {"1.2", "1.2"}, {"7", "7"},
                 {"", ""},             {"10.0.19041.1", "10.0.x"}, {"1..2", "1..x"}, {"0.0.0.0", "0.0.x"}};
    // Everything after the second dot becomes x. With fewer than two dots the text is unchanged,
    // and empty parts between dots are kept.
    for (const Case& c : cases) EXPECT_EQ(ShortVersion(c.version), c.shown) << c.version;
}

TEST(DialogRows, ModuleRowsFromTheReportsRows) {
    TBeaconModuleInfo m;
    m.Handle = 0x00400000;
    m.FileName = "C:\\app\\tarnix.exe";
    m.FileDescription = "Tarnix";
    m.FileVersion = "1.0.0.7";
    m.FileSize = 1536;
    m.LastModified = 45662.25;  // 5 January 2025, 06:00
    TBeaconModuleInfo lib;
    lib.Handle = 0x1000;
    lib.FileName = "C:\\w\\k.dll";
    lib.FileVersion = "6.1";
    lib.LastModified = 45662.999988;  // a second before midnight, to the nearest second
    TBeaconModuleInfo unknownDate;
    unknownDate.FileName = "C:\\x\\vcl50.BPL";
    const std::vector<TDialogListRow> rows =
        ModulesPageRows({ModuleRowOf(m, -300), ModuleRowOf(lib, 0), ModuleRowOf(unknownDate, 0)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Texts,
              (TTexts{"00400000", "tarnix.exe", "Tarnix", "1.0.x", "2 Kb", "2025-01-05 06:00:00", "C:\\app\\tarnix.exe"}));
    EXPECT_EQ(rows[1].Texts, (TTexts{"00001000", "k.dll", "", "6.1", "0 Kb", "2025-01-05 23:59:59", "C:\\w\\k.dll"}));
    // A module with no version, date or size still fills every column: version 0.0.x, size 0 Kb
    // and an empty date.
    EXPECT_EQ(rows[2].Texts, (TTexts{"00000000", "vcl50.BPL", "", "0.0.x", "0 Kb", "", "C:\\x\\vcl50.BPL"}));
    EXPECT_EQ(rows[0].Image, 2);
    EXPECT_EQ(rows[1].Image, 0);
    // Images follow the file extension, so the upper-case .BPL still gives 1.
    EXPECT_EQ(rows[2].Image, 1);
    for (const TDialogListRow& r : rows) EXPECT_FALSE(r.Group);
}

}  // namespace
