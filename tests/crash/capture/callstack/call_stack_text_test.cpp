/*
 * Tests the text made from captured call stacks: the column table, a frame's line text, how a
 * stack list is split into per-thread blocks and how those blocks are titled. It also tests
 * copying an entry into a list and the detail mask chosen from the options. Entries are built with
 * the StackEntry fixture and put into a TBeaconStackList. CallStackToStrings or
 * CallStackToStringsWithTitles then turn the list into lines under a TBeaconModuleOptions. Thread
 * titles take their priority, class and main-thread mark from a TThreadFactsSource, faked here by
 * TFakeThreads.
 */
#include "crash/capture/callstack/call_stack_text.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/crash/capture/callstack/stack_entry_fixture.h"

namespace {

// Makes a named entry whose detail defaults to ddSourceCode and whose offset defaults to 0.
TBeaconDebugInfo Entry(const TBeaconModuleInfo* module, std::uint32_t address, const char* unit, const char* klass,
                       const char* procedure, std::uint32_t line, std::uint32_t offset = 0,
                       TBeaconDebugDetail detail = ddSourceCode) {
    return StackEntry(detail, module, 0, true, address, unit, klass, procedure, line, offset);
}

class CallStackText : public ::testing::Test {
protected:
    // The modules' file names are given in full, yet the expected Module cells show only their
    // last part, such as tarnix.exe and kernel32.dll.
    CallStackText() : options("C:\\app\\tarnix.exe", false) {
        app.FileName = "C:\\app\\tarnix.exe";
        lib.FileName = "C:\\windows\\system32\\kernel32.dll";
    }
    // Formats into a fresh list, so the result holds only this table's lines.
    std::vector<std::string> Table(const TBeaconStackList& list) {
        TStringList out;
        CallStackToStrings(&list, &options, out);
        return out.Lines();
    }
    // Copies the call-stack options, changes one flag and stores them back, so the other flags
    // keep their values.
    void ShowOffsets(bool on) {
        TCallStackOptions o = options.CallStackOptions();
        o.Set(csoShowProcedureOffset, on);
        options.SetCallStackOptions(o);
    }
    TBeaconModuleOptions options;
    TBeaconModuleInfo app, lib;
};

// Each column is as wide as its widest cell, header included. Line is "42[7]", 5 wide against the
// header's 4; Procedure/Method is 19 for BaseThreadInitThunk against 16; Module is 12 for
// kernel32.dll. The ddModule entry gets no row, and the rule lines match the header row's length
// of 70.
TEST_F(CallStackText, FormatsTheNamedEntriesInColumnsAsWideAsTheirWidestCell) {
    TBeaconStackList list;
    list.Add(Entry(&app, 0x0040152E, "form1_win.cpp", "TForm1", "Button3Click", 42, 7));
    list.Add(Entry(&app, 0x00401000, "", "", "", 0, 0, ddModule));  // not shown
    list.Add(Entry(&lib, 0x7B012345, "", "", "BaseThreadInitThunk", 0, 0, ddProcedure));
    ShowOffsets(true);
    // The headers ("Procedure/Method", "Line") are wider than some values.
    EXPECT_EQ(Table(list), (std::vector<std::string>{
                               "----------------------------------------------------------------------",
                               "|Address |Module      |Unit         |Class |Procedure/Method   |Line |",
                               "----------------------------------------------------------------------",
                               "|0040152E|tarnix.exe  |form1_win.cpp|TForm1|Button3Click       |42[7]|",
                               "|7B012345|kernel32.dll|             |      |BaseThreadInitThunk|     |",
                               "----------------------------------------------------------------------",
                           }));
}

TEST_F(CallStackText, ShowsTheOffsetOnlyWhenAskedAndNoLineForLineZero) {
    struct TCase {
        std::uint32_t line, offset;
        bool show;
        const char* text;
    };
    for (const TCase& c : {TCase{42, 7, true, "42[7]"}, TCase{42, 7, false, "42"}, TCase{0, 7, true, ""},
                           TCase{0, 0, false, ""}, TCase{1, 0, true, "1[0]"}}) {
        TBeaconDebugInfo e = Entry(&app, 1, "u", "", "p", c.line, c.offset);
        EXPECT_EQ(CallStackLineText(e, c.show), c.text) << c.line << " " << c.offset << " " << c.show;
    }
}

// The custom Unit header is longer than any unit value, so the column takes its byte length and
// "a.cpp" is padded by the difference. "A" is padded to 8 because addresses are 8 hex digits, and
// Module is 10 wide here because only tarnix.exe appears.
TEST_F(CallStackText, AHeaderLongerThanEveryValueSetsItsColumnsWidth) {
    options.SetCustomizedTexts(mtCallStack_Unit, "Единица трансляции");
    options.SetCustomizedTexts(mtCallStack_Address, "A");
    TBeaconStackList list;
    list.Add(Entry(&app, 0xABCDEF01, "a.cpp", "T", "P", 5));
    const std::vector<std::string> t = Table(list);
    ASSERT_EQ(t.size(), 5u);
    const std::string unitHeader = options.GetCustomizedTexts(mtCallStack_Unit);
    EXPECT_EQ(t[1], "|A       |Module    |" + unitHeader + "|Class|Procedure/Method|Line|");
    EXPECT_EQ(t[3],
              "|ABCDEF01|tarnix.exe|a.cpp" + std::string(unitHeader.size() - 5, ' ') + "|T    |P               |5   |");
    EXPECT_EQ(t[0].size(), t[1].size());
}

// Entries of detail ddNone and ddModule are not named, and a null list or null options add
// nothing; the "kept" line stays, so the call only appends.
TEST_F(CallStackText, AddsNothingWithoutNamedEntriesListOrOptions) {
    TBeaconStackList list;
    list.Add(Entry(&app, 1, "", "", "", 0, 0, ddNone));
    list.Add(Entry(&app, 2, "", "", "", 0, 0, ddModule));
    TStringList out;
    out.Add("kept");
    CallStackToStrings(&list, &options, out);
    CallStackToStrings(nullptr, &options, out);
    list.Add(Entry(&app, 3, "u", "", "p", 1));
    CallStackToStrings(&list, nullptr, out);
    EXPECT_EQ(out.Lines(), std::vector<std::string>{"kept"});
}

// A registry of three threads; 20 is the main thread, 40 is not listed.
class TFakeThreads : public TThreadFactsSource {
public:
    TThreadFacts ThreadFacts(std::uint32_t id) override {
        ++asked[id];
        TThreadFacts f;
        f.Registered = id != 40;
        f.Priority = id == 30 ? -2 : 0;
        f.ClassName = id == 30 ? "TWorker" : "";
        f.MainThread = id == 20;
        return f;
    }
    std::map<std::uint32_t, int> asked;
};

// Takes the entry by value and returns a copy with the given thread and caller flag.
TBeaconDebugInfo InThread(TBeaconDebugInfo e, std::uint32_t thread, bool caller) {
    e.ThreadId = thread;
    e.CallerFlag = caller;
    return e;
}

// Hidden entries neither start nor break a block. So entry 0 is skipped and the first block starts
// at 1 as the exception thread. Entry 2, with its caller flag off, starts a calling-thread block,
// and hidden entry 3 is passed over. Entry 4 repeats entry 2's thread and flag and so continues
// that block. Entries 5 and 6 each change the thread or flag and start running-thread blocks.
TEST_F(CallStackText, StartsABlockWhereThreadOrCallerFlagChanges) {
    TBeaconStackList list;
    TBeaconDebugInfo named = Entry(&app, 1, "u", "", "p", 1);
    TBeaconDebugInfo hidden = Entry(&app, 1, "", "", "", 0, 0, ddNone);
    list.Add(InThread(hidden, 30, true));  // 0: the failing thread's first entry, hidden
    list.Add(InThread(named, 30, true));   // 1
    list.Add(InThread(named, 20, false));  // 2: the copy of the resuming thread's stack
    list.Add(InThread(hidden, 40, true));  // 3
    list.Add(InThread(named, 20, false));  // 4
    list.Add(InThread(named, 20, true));   // 5: the main thread's own stack
    list.Add(InThread(named, 40, true));   // 6
    const std::vector<TThreadBlock> blocks = ThreadBlocks(list);
    ASSERT_EQ(blocks.size(), 4u);
    const std::vector<std::tuple<int, TThreadTitleKind, std::uint32_t>> expected{
        {1, ttkExceptionThread, 30}, {2, ttkCallingThread, 20}, {5, ttkRunningThread, 20}, {6, ttkRunningThread, 40}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].FirstEntry, std::get<0>(expected[i]));
        EXPECT_EQ(blocks[i].Kind, std::get<1>(expected[i]));
        EXPECT_EQ(blocks[i].ThreadId, std::get<2>(expected[i]));
    }
}

TEST_F(CallStackText, TitlesNameThreadPriorityClassAndTheMainThread) {
    TFakeThreads threads;
    struct TCase {
        TThreadBlock block;
        TThreadTitleForm form;
        const char* text;
    };
    const std::vector<TCase> cases{
        {{0, ttkExceptionThread, 20}, TThreadTitleForm::Report, " Exception Thread: ID=20; Priority=0; Class=; [Main]"},
        {{0, ttkExceptionThread, 20}, TThreadTitleForm::Dialog, "Exception Thread: ID=20; Priority=0; [Main]"},
        {{0, ttkRunningThread, 30}, TThreadTitleForm::Report, " Running Thread: ID=30; Priority=-2; Class=TWorker"},
        {{0, ttkRunningThread, 30}, TThreadTitleForm::Dialog, "Running Thread: ID=30; Priority=-2; Class=TWorker"},
        {{0, ttkCallingThread, 40}, TThreadTitleForm::Report, " Calling Thread: ID=40; Priority=??; Class="},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ThreadTitleText(options, c.block, threads.ThreadFacts(c.block.ThreadId), c.form), c.text);
    // A customized priority label replaces "Priority" in the title text.
    options.SetCustomizedTexts(mtCallStack_ThreadPriority, "Приоритет");
    EXPECT_EQ(ThreadTitleText(options, {0, ttkCallingThread, 40}, threads.ThreadFacts(40), TThreadTitleForm::Dialog),
              "Calling Thread: ID=40; " + options.GetCustomizedTexts(mtCallStack_ThreadPriority) + "=??");
}

// Each title row sits between the table's outer bars, padded to its inner width. The first block
// is titled as the exception thread, and the later block of main thread 20 as a running thread
// with "[Main]".
TEST_F(CallStackText, PutsATitleRowAsWideAsTheTableBeforeEachBlock) {
    TFakeThreads threads;
    TBeaconStackList list;
    list.Add(InThread(Entry(&app, 0x401000, "a.cpp", "", "Run", 3), 30, true));
    list.Add(InThread(Entry(&app, 0x401010, "a.cpp", "", "Run", 4), 30, true));
    list.Add(InThread(Entry(&app, 0x402000, "b.cpp", "", "Main", 9), 20, true));
    TStringList out;
    CallStackToStringsWithTitles(&list, &options, threads, out);
    EXPECT_EQ(out.Lines(), (std::vector<std::string>{
                               "-------------------------------------------------------",
                               "|Address |Module    |Unit |Class|Procedure/Method|Line|",
                               "-------------------------------------------------------",
                               "| Exception Thread: ID=30; Priority=-2; Class=TWorker |",
                               "|00401000|tarnix.exe|a.cpp|     |Run             |3   |",
                               "|00401010|tarnix.exe|a.cpp|     |Run             |4   |",
                               "| Running Thread: ID=20; Priority=0; Class=; [Main]   |",
                               "|00402000|tarnix.exe|b.cpp|     |Main            |9   |",
                               "-------------------------------------------------------",
                           }));
}

// AddFrom copies every field of the entry. On a one-entry list, reading index 1 or deleting index
// -1 throws EListError.
TEST(CallStackLists, CopyAnEntryWhole) {
    TBeaconModuleInfo m;
    TBeaconDebugInfo e;
    e.Detail = ddSourceCode;
    e.Module = &m;
    e.ThreadId = 77;
    e.CallerFlag = true;
    e.Address = 0x401234;
    e.UnitName = "u.cpp";
    e.ClassName = "C";
    e.ProcedureName = "P";
    e.Line = 42;
    e.Offset = 7;
    TBeaconStackList list;
    list.AddFrom(e);
    const TBeaconDebugInfo& c = list.GetItem(0);
    EXPECT_EQ(std::tie(c.Detail, c.Module, c.ThreadId, c.CallerFlag, c.Address, c.UnitName, c.ClassName,
                       c.ProcedureName, c.Line, c.Offset),
              std::tie(e.Detail, e.Module, e.ThreadId, e.CallerFlag, e.Address, e.UnitName, e.ClassName,
                       e.ProcedureName, e.Line, e.Offset));
    EXPECT_THROW(list.GetItem(1), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

// The mask always holds 16; csoShowDLLs adds 4 and csoShowBPLs adds 8, each on its own.
TEST(CallStackLists, AcceptedDetailsFollowTheOptions) {
    struct TCase {
        bool dlls, bpls;
        TBeaconDebugDetails mask;
    };
    for (const TCase& c : {TCase{false, false, 16}, TCase{true, false, 16 | 4}, TCase{false, true, 16 | 8},
                           TCase{true, true, 16 | 8 | 4}}) {
        TCallStackOptions o;
        o.Set(csoShowDLLs, c.dlls);
        o.Set(csoShowBPLs, c.bpls);
        EXPECT_EQ(AcceptedDetails(o), c.mask);
    }
}

}  // namespace
