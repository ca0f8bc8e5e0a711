// Call stacks of this program, which carries its own stored options and
// debug data, and of a library that is known only by its exports.
#include <gtest/gtest.h>

#include <chrono>
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/callstack/scan_memory_win.h"
#include "crash/capture/fault_guard_win.h"
#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/report/options_win.h"
#include "rt/paths.h"
#include "rt/strings.h"

// Out of line, and no tail calls: every link leaves its return address.
#define CASE_LINK __attribute__((noipa))
// An empty asm statement with a memory clobber, placed after each call, leaves work to do once the
// call returns, so the compiler cannot turn that call into a jump; the link's own frame and return
// address therefore stay on the stack for the scan.
#define KEEP_FRAME() __asm__ volatile("" ::: "memory")

namespace {

// The running options every test shares: loaded by the environment before the first test, changed
// for a single test by TCallStackOptionsChange, and handed back to SetRunningBeaconOptions after
// the test that clears them.
std::unique_ptr<TBeaconModuleOptionsEx> options;

// gtest runs SetUp before any test and TearDown after the last, so the options and the snapshot
// area exist for every test; TearDown frees them in the reverse order of SetUp. A failed ASSERT
// ends SetUp early, and the snapshot is then not created.
class TStoredOptions : public ::testing::Environment {
public:
    void SetUp() override {
        options = StartRunningModuleOptions();
        ASSERT_TRUE(options) << "the program carries no stored options";
        ASSERT_TRUE(CreateStackSnapshot());
    }
    void TearDown() override {
        FreeStackSnapshot();
        options.reset();
    }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TStoredOptions);

// Stack entries and module records hold addresses as 32-bit values; this converts a pointer to
// that form through uintptr_t.
std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// "Class.Procedure" of the named entries.
std::vector<std::string> Names(const TBeaconStackList& list) {
    // Entries whose detail carries no name are skipped, so the result lists only named frames,
    // each as Class.Procedure or as the bare procedure when there is no class; a test body appears
    // under its generated test class, for example CallStack_X_Test.TestBody.
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        if (IsNamedDetail(list[i].Detail))
            names.push_back(list[i].ClassName.empty() ? list[i].ProcedureName
                                                      : list[i].ClassName + "." + list[i].ProcedureName);
    return names;
}

// Whether `wanted` appear in this order (others may lie between).
bool InOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
    // Each search starts just past the previous match, so the wanted names must occur in that
    // order, and a name wanted twice must occur twice. With names {A, X, B}, wanted {A, B} gives
    // true and {B, A} gives false; an empty wanted list gives true.
    auto at = names.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, names.end(), w);
        if (at == names.end()) return false;
        ++at;
    }
    return true;
}

// Returns the first named entry with that procedure name, whatever its class, or nullptr when no
// entry has it.
const TBeaconDebugInfo* Named(const TBeaconStackList& list, const std::string& procedure) {
    for (int i = 0; i < list.Count(); ++i)
        if (IsNamedDetail(list[i].Detail) && list[i].ProcedureName == procedure) return &list[i];
    return nullptr;
}

// Changes the running call-stack options for one test.
class TCallStackOptionsChange {
public:
    // The current options are copied into saved_ before the new set is applied, and the destructor
    // writes them back, so the change ends with the scope even when an ASSERT returns from the
    // test early. Requires options to be set.
    explicit TCallStackOptionsChange(std::initializer_list<TCallStackOption> set)
        : saved_(options->CallStackOptions()) {
        options->SetCallStackOptions(TCallStackOptions(set));
    }
    ~TCallStackOptionsChange() { options->SetCallStackOptions(saved_); }

private:
    TCallStackOptions saved_;
};

// The library known only by its exports; it calls back.
HMODULE ExportsLibrary() {
    // The function-local static loads the library on the first call only and keeps the handle for
    // the rest of the run; it is null if loading failed, which the tests check with ASSERT_TRUE.
    static HMODULE dll = LoadLibraryA("callstack_exports.dll");
    return dll;
}

}  // namespace

// Links of call chains; static rather than in the unnamed namespace, whose
// name would stand as their class.
static CASE_LINK std::unique_ptr<TBeaconStackList> LevelsInner(int first, int levels) {
    // Level 0 of GetCallStackByLevels is its caller's call, the one made here, so a one-level
    // request from LevelsOuter returns only LevelsInner; first and levels pass through the chain
    // unchanged.
    auto stack = GetCallStackByLevels(first, levels);
    KEEP_FRAME();
    return stack;
}
static CASE_LINK std::unique_ptr<TBeaconStackList> LevelsMiddle(int first, int levels) {
    auto stack = LevelsInner(first, levels);
    KEEP_FRAME();
    return stack;
}
// Outer end of a three-link chain: a stack taken at its inner end names LevelsInner, LevelsMiddle
// and LevelsOuter in that order.
static CASE_LINK std::unique_ptr<TBeaconStackList> LevelsOuter(int first, int levels) {
    auto stack = LevelsMiddle(first, levels);
    KEEP_FRAME();
    return stack;
}

static CASE_LINK int StaleLeaf(volatile char* p) {
    p[0] = 1;
    return p[0];
}
// Its call of StaleLeaf leaves a return address deep below the caller.
static CASE_LINK int StaleCaller() {
    // The 1500-byte array pushes StaleLeaf's frame, and the return address its call stores, well
    // below StaleCaller's own frame.
    volatile char room[1500];
    room[1499] = 0;
    // After StaleLeaf returns, its return address stays in the memory below, which nothing clears.
    const int r = StaleLeaf(room);
    KEEP_FRAME();
    return r;
}
// Its frame spans, untouched, the place where StaleCaller's call was.
static CASE_LINK std::unique_ptr<TBeaconStackList> StaleScanner() {
    // 2048 bytes is more than StaleCaller's 1500, so this frame reaches past where StaleLeaf's
    // return address was left; only room[0] is written, so that address is still there when
    // GetCurrentCallStack scans the stack.
    volatile char* room = static_cast<volatile char*>(alloca(2048));
    room[0] = 0;
    auto stack = GetCurrentCallStack();
    KEEP_FRAME();
    return stack;
}

static CASE_LINK void SnapInner() {
    // Passes this frame's address and the return address into SnapMiddle to TakeStackSnapshot as
    // the point of capture; GetLastExceptionCallStack later builds the chain from the stored copy,
    // not from the live stack.
    TakeStackSnapshot(Address(__builtin_frame_address(0)), Address(__builtin_return_address(0)), true);
    KEEP_FRAME();
}
static CASE_LINK void SnapMiddle() {
    SnapInner();
    KEEP_FRAME();
}
static CASE_LINK void SnapOuter() {
    SnapMiddle();
    KEEP_FRAME();
}
// Overwrites the stack below the caller.
static CASE_LINK void Clobber(int depth) {
    volatile char wipe[512];
    for (char& c : const_cast<char(&)[512]>(reinterpret_cast<volatile char(&)[512]>(wipe))) c = 0;
    if (depth > 0) Clobber(depth - 1);
    KEEP_FRAME();
}

// Has the callback shape the exports library calls with its void* argument: out points to the
// test's unique_ptr, which receives a stack of all levels (first 0, levels -1), taken while the
// library's frame is still on the stack.
static CASE_LINK int TakeStackByLevels(void* out) {
    *static_cast<std::unique_ptr<TBeaconStackList>*>(out) = GetCallStackByLevels(0, -1);
    KEEP_FRAME();
    return 1;
}

// Returns the address just after the call in the caller, a real return address into this program,
// which the scan tests place in made-up stack memory.
static CASE_LINK std::uint32_t ReturnAddressHere() { return Address(__builtin_return_address(0)); }

TEST(CallStack, NamesTheCallersUnitClassProcedureAndLine) {
    // clang-format off
    auto stack = GetCurrentCallStack(); const std::uint32_t line = __LINE__;  // one line: the call's
    // clang-format on
    ASSERT_GE(stack->Count(), 2);
    // The called routine first, then the call.
    const TBeaconDebugInfo& routine = (*stack)[0];
    // Entry 0 is the routine that took the stack, found in its own unit; entry 1 is the call in
    // this test.
    EXPECT_EQ(routine.Detail, ddSourceCode);
    EXPECT_EQ(routine.UnitName, "call_stack_win.cpp");
    EXPECT_EQ(routine.ProcedureName, "GetCurrentCallStack");
    const TBeaconDebugInfo& call = (*stack)[1];
    EXPECT_EQ(call.Detail, ddSourceCode);
    EXPECT_EQ(call.UnitName, "callstack_win_test.cpp");
    EXPECT_EQ(call.ClassName, "CallStack_NamesTheCallersUnitClassProcedureAndLine_Test");
    EXPECT_EQ(call.ProcedureName, "TestBody");
    EXPECT_EQ(call.Line, line);
    // Module records are built once per module, so the entry points to the very record
    // FindModuleInfo returns.
    EXPECT_EQ(call.Module, FindModuleInfo(GetModuleHandleA(nullptr)));
    EXPECT_EQ(call.ThreadId, GetCurrentThreadId());
    EXPECT_TRUE(call.CallerFlag);

    // In the table: the stored column title, and the line with its offset.
    TStringList table;
    // The table is a rule, the titles, a rule, then one row per shown entry, so table[1] holds the
    // column titles and table[4] the second entry, the call in this test.
    CallStackToStrings(stack.get(), table);
    ASSERT_GE(table.Count(), 5);
    // The title comes from the program's stored options, whose customized procedure title replaces
    // the default one.
    EXPECT_NE(table[1].find("|Процедура"), std::string::npos) << table[1];
    // The row opens with the address as eight hex digits, then the module's file name and the
    // unit.
    const std::string row = "|" + IntToHex(call.Address, 8) + "|callstack_tests.exe|callstack_win_test.cpp";
    const std::string lineCell = "|" + std::to_string(line) + "[" + std::to_string(call.Offset) + "]";
    EXPECT_EQ(table[4].rfind(row, 0), 0u) << table[4];
    EXPECT_NE(table[4].find(lineCell), std::string::npos) << table[4];
    EXPECT_GT(call.Offset, 0u);
}

TEST(CallStack, ListsAReturnAddressLeftByACallThatHasReturned) {
    // StaleCaller and StaleScanner are called one after the other from the same frame, so both
    // frames start at the same depth and StaleScanner's frame covers the address StaleLeaf's call
    // left.
    StaleCaller();
    auto stack = StaleScanner();
    const std::vector<std::string> names = Names(*stack);
    // StaleCaller is listed although its call had already returned, because the scan takes return
    // addresses found in stack memory rather than following only live frames.
    EXPECT_TRUE(InOrder(names, {"StaleScanner", "StaleCaller",
                                "CallStack_ListsAReturnAddressLeftByACallThatHasReturned_Test.TestBody"}))
        << ::testing::PrintToString(names);
}

TEST(CallStack, ByLevelsKeepsTheWindowOfAcceptedLevels) {
    // (What a live stack holds below the chain differs from call to call;
    // the window over a fixed stack is tested where the scan is.)
    auto all = LevelsOuter(0, -1);
    EXPECT_TRUE(InOrder(Names(*all), {"LevelsInner", "LevelsMiddle", "LevelsOuter"}));
    // Only accepted details: entries with names, and the repeated ones that
    // were hidden afterwards; no called routines.
    for (int i = 0; i < all->Count(); ++i) EXPECT_NE((*all)[i].Detail, ddModule) << i;
    // Unlike GetCurrentCallStack, whose entry 0 is itself, the by-levels stack leaves out the
    // routine that took it.
    EXPECT_EQ(Named(*all, "GetCallStackByLevels"), nullptr);

    // The first level is the caller's call.
    auto first = LevelsOuter(0, 1);
    ASSERT_EQ(first->Count(), 1);
    EXPECT_EQ((*first)[0].ProcedureName, "LevelsInner");
    // first = 1 skips LevelsInner, and levels = 2 keeps the two entries after it.
    auto next = LevelsOuter(1, 2);
    ASSERT_EQ(next->Count(), 2);
    EXPECT_NE((*next)[0].ProcedureName, "LevelsInner");
    // A first level beyond the end of the stack yields an empty list, not null.
    EXPECT_EQ(LevelsOuter(100000, 2)->Count(), 0);
}

TEST(CallStack, WithoutOptionsThereIsNoStackByLevelsAndNoTable) {
    // With no running options GetCallStackByLevels returns null, while GetCurrentCallStack still
    // returns a list whose table stays empty.
    SetRunningBeaconOptions(nullptr);
    EXPECT_EQ(GetCallStackByLevels(0, -1), nullptr);
    auto stack = GetCurrentCallStack();
    TStringList table;
    CallStackToStrings(stack.get(), table);
    // The options are restored before the checks that follow, so later tests see them again; the
    // EXPECT above does not return early, so this line is reached either way.
    SetRunningBeaconOptions(options.get());
    EXPECT_TRUE(table.Empty());
    CallStackToStrings(nullptr, table);
    EXPECT_TRUE(table.Empty());
}

TEST(CallStack, ALibrarysExportsNameItsFramesWhenLibrariesAreShown) {
    ASSERT_TRUE(ExportsLibrary());
    using TCallBack = int (*)(int (*)(void*), void*);
    auto callBack =
        reinterpret_cast<TCallBack>(reinterpret_cast<void*>(GetProcAddress(ExportsLibrary(), "ExportsCallBack")));
    ASSERT_TRUE(callBack);
    // The frame inside the library is named from its exports only when csoShowDLLs is set; with
    // csoShowBPLs alone it is missing from the named entries, while TakeStackByLevels is named in
    // both runs.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        std::unique_ptr<TBeaconStackList> stack;
        {
            // The ternary yields a prvalue, so change is initialized directly, and its destructor
            // restores the options once, at the end of this block, before any check.
            TCallStackOptionsChange change =
                shown ? TCallStackOptionsChange({csoShowDLLs}) : TCallStackOptionsChange({csoShowBPLs});
            // ExportsCallBack calls TakeStackByLevels with &stack from inside the library, so the
            // stack is taken with the library's frame between it and this test.
            callBack(&TakeStackByLevels, &stack);
        }
        ASSERT_TRUE(stack);
        const TBeaconDebugInfo* frame = Named(*stack, "ExportsCallBack");
        EXPECT_TRUE(InOrder(Names(*stack), {"TakeStackByLevels"}));
        if (!shown) {
            EXPECT_EQ(frame, nullptr);
            continue;
        }
        ASSERT_NE(frame, nullptr) << ::testing::PrintToString(Names(*stack));
        // A name taken from exports gives procedure detail only: no unit, no class and no line.
        EXPECT_EQ(frame->Detail, ddProcedure);
        EXPECT_EQ(frame->UnitName, "");
        EXPECT_EQ(frame->ClassName, "");
        EXPECT_EQ(frame->Line, 0u);
        EXPECT_TRUE(SameText(ExtractFileName(frame->Module->FileName), "callstack_exports.dll"));
        TStringList table;
        CallStackToStrings(stack.get(), table);
        bool listed = false;
        // Any table row that holds the export's name counts.
        for (const std::string& row : table) listed = listed || row.find("|ExportsCallBack") != std::string::npos;
        EXPECT_TRUE(listed);
    }
}

TEST(ModuleInfo, DescribesEachKindOfModule) {
    ASSERT_TRUE(ExportsLibrary());
    HMODULE package = LoadLibraryA("callstack_package.dll");
    ASSERT_TRUE(package);
    struct TCase {
        const char* name;
        HMODULE module;
        TBeaconModuleType type;
        bool exports;
        bool debugData;
    };
    // Expected values for each kind: only the program has no exports, and only the program carries
    // debug data.
    const std::vector<TCase> cases{
        {"program", GetModuleHandleA(nullptr), mtMainModule, false, true},
        {"library", ExportsLibrary(), mtOSLibrary, true, false},
        {"package", package, mtBorlandPackage, true, false},
        {"system library", GetModuleHandleA("kernel32.dll"), mtOSLibrary, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBeaconModuleInfo* m = FindModuleInfo(c.module);
        ASSERT_NE(m, nullptr);
        // A second lookup returns the same record, so records are built once and the pointer stays
        // valid.
        EXPECT_EQ(FindModuleInfo(c.module), m);  // built once
        EXPECT_EQ(m->Handle, Address(c.module));
        EXPECT_EQ(m->ModuleType, c.type);
        // Exports are read when a lookup first needs them.
        EnsureExportedFunctions(*m);
        EXPECT_EQ(!m->Functions.Empty(), c.exports);
        EXPECT_EQ(m->HasDebugData(), c.debugData);
        EXPECT_EQ(m->DataVersion, BeaconDataVersion);
        // A compilation date is present only together with debug data.
        EXPECT_EQ(m->CompilationDate > 0, c.debugData);
        ASSERT_TRUE(m->Options);
        // Each kind of module gets options and an accepted key in its record, the library
        // included, whose options show the default texts checked below.
        EXPECT_TRUE(m->KeyAccepted);
        WIN32_FILE_ATTRIBUTE_DATA a;
        ASSERT_TRUE(GetFileAttributesExA(m->FileName.c_str(), GetFileExInfoStandard, &a));
        EXPECT_EQ(m->FileSize, a.nFileSizeLow);
        EXPECT_GT(m->LastModified, 44927.0);  // after 2023-01-01
        // Exported functions are kept in ascending start order; with fewer than two entries the
        // loop checks nothing.
        for (int i = 1; i < m->Functions.Count(); ++i)
            EXPECT_LE(m->Functions.GetItem(i - 1).Start, m->Functions.GetItem(i).Start);
    }
    // The program's own stored options, and no version resource.
    TBeaconModuleInfo* program = FindModuleInfo(GetModuleHandleA(nullptr));
    EXPECT_EQ(program->Options->GetCustomizedTexts(mtCallStack_Procedure), "Процедура");
    // A module without a version resource reports 0.0.0.0.
    EXPECT_EQ(program->FileVersion, "0.0.0.0");
    TBeaconModuleInfo* library = FindModuleInfo(ExportsLibrary());
    EXPECT_EQ(library->FileDescription, "Call stack test library");
    EXPECT_EQ(library->FileVersion, "1.2.3.4");
    EXPECT_EQ(library->Options->GetCustomizedTexts(mtCallStack_Procedure), "Procedure/Method");
    // An address that is not a loaded module gets no record.
    EXPECT_EQ(FindModuleInfo(reinterpret_cast<HMODULE>(0x12340000)), nullptr);
}

TEST(ModuleInfo, ReadsTheExportedFunctionsWithTheirExtent) {
    TBeaconModuleInfo* m = FindModuleInfo(ExportsLibrary());
    ASSERT_NE(m, nullptr);
    EnsureExportedFunctions(*m);
    for (const char* name : {"ExportsCallBack", "ExportsLeaf"}) {
        SCOPED_TRACE(name);
        const std::uint32_t start = Address(reinterpret_cast<void*>(GetProcAddress(ExportsLibrary(), name)));
        // Find is given the exact start address that GetProcAddress reports.
        const TBeaconFunctionInfo* f = m->Functions.Find(start);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Name, name);
        EXPECT_EQ(f->Start, start);
        // Up to and including its return: a small function, more than a byte.
        EXPECT_GT(f->Size, 1u);
        EXPECT_LT(f->Size, 100u);
        // The byte at start + Size - 1 is read from the loaded image: the last byte that the
        // recorded extent covers.
        const std::uint8_t last =
            *reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(start + f->Size - 1));
        EXPECT_EQ(last, 0xC3);
    }
}

TEST(ModuleInfo, ARecordLeftUnbuiltIsRebuiltInPlace) {
    TBeaconModulesList& list = BeaconModulesList();
    HMODULE package = LoadLibraryA("callstack_package.dll");
    {
        // The lock is held only for the lookup and the delete, which removes the package's record
        // if there is one; IndexOf returns a negative index when there is none, and then nothing
        // is deleted.
        TModulesListLock lock;
        const int index = list.IndexOf(Address(package));
        if (index >= 0) list.Delete(index);
    }
    // A record that holds only the handle stands for one whose build never finished;
    // FindModuleInfo must fill this same record rather than add another.
    auto unbuilt = std::make_unique<TBeaconModuleInfo>();
    unbuilt->Handle = Address(package);
    TBeaconModuleInfo* record = &list.Add(std::move(unbuilt));
    EXPECT_EQ(FindModuleInfo(package), record);
    EXPECT_EQ(record->ModuleType, mtBorlandPackage);
    EXPECT_FALSE(record->FileName.empty());
}

// A module whose file was written since its record was built is described
// anew, in the same record; the others keep theirs.
TEST(ModuleInfo, ARecordOfAFileWrittenSinceIsBuiltAnew) {
    HMODULE package = LoadLibraryA("callstack_package.dll");
    TBeaconModuleInfo* record = FindModuleInfo(package);
    ASSERT_NE(record, nullptr);
    // No file has changed yet, so nothing is forgotten.
    EXPECT_EQ(ForgetChangedModules(), 0);
    // FILE_WRITE_ATTRIBUTES is enough to set the time, and the wide share modes let the file be
    // opened while the package is loaded.
    HANDLE file = CreateFileA(record->FileName.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME written;
    GetSystemTimeAsFileTime(&written);
    // A day later than anything it had.
    reinterpret_cast<ULARGE_INTEGER*>(&written)->QuadPart += 864000000000ULL;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    // Exactly one module, the package, has a newer write time; its record is reset to mtUnknown
    // but kept, and the next FindModuleInfo rebuilds it in place.
    EXPECT_EQ(ForgetChangedModules(), 1);
    EXPECT_EQ(record->ModuleType, mtUnknown);
    EXPECT_EQ(FindModuleInfo(package), record);
    EXPECT_EQ(record->ModuleType, mtBorlandPackage);
    FILETIME local;
    FileTimeToLocalFileTime(&written, &local);
    SYSTEMTIME shown;
    FileTimeToSystemTime(&local, &shown);
    using namespace std::chrono;
    // LastModified counts days from the epoch subtracted here, in local time, with the time of day
    // as a fraction; the check allows one second, 1/86400 of a day, because milliseconds are
    // dropped.
    const auto date = sys_days{year{shown.wYear} / shown.wMonth / shown.wDay} - sys_days{year{1899} / 12 / 30};
    const double days = date.count() + (shown.wHour * 3600 + shown.wMinute * 60 + shown.wSecond) / 86400.0;
    EXPECT_NEAR(record->LastModified, days, 1.0 / 86400);
    // The rebuilt record holds the new time, so the same file is not seen as changed again.
    EXPECT_EQ(ForgetChangedModules(), 0);
}

TEST(CallStack, AReturnAddressTwiceInARowShowsOnce) {
    const std::uint32_t r = ReturnAddressHere();
    // Made-up stack memory: the same return address twice, a value that is no return address, and
    // a zero, 16 bytes scanned from StackStart to StackEnd.
    const std::uint32_t stack[] = {r, r, 0x12345678, 0};
    TScanRequest request;
    request.StackStart = Address(stack);
    request.StackEnd = request.StackStart + sizeof stack;
    request.ThreadId = 7;
    TBeaconStackList list;
    BuildCallStack(request, list);
    // The second copy is the named entry, and the first is kept as a hidden twin with ddNone; the
    // other two values give no entries.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Detail, ddNone);
    EXPECT_EQ(list[1].Detail, ddSourceCode);
    // The entry's address is the call itself, 5 bytes before the return address, the length of the
    // direct call that precedes it.
    EXPECT_EQ(list[1].Address, r - 5);
    // The thread ID comes from the request, not from the thread that runs the scan.
    EXPECT_EQ(list[1].ThreadId, 7u);
    TStringList table;
    CallStackToStrings(&list, table);
    // The hidden twin is not shown, so the table has only one entry row.
    EXPECT_EQ(table.Count(), 5);  // rule, titles, rule, one row, rule
}

TEST(CallStack, WithoutNamesAnEntryCarriesItsModule) {
    const std::uint32_t r = ReturnAddressHere();
    const std::uint32_t stack[] = {r};
    TScanRequest request;
    request.StackStart = Address(stack);
    request.StackEnd = request.StackStart + sizeof stack;
    // With name lookup off, the entry stops at module detail and carries no procedure name.
    request.LookupNames = false;
    TBeaconStackList list;
    BuildCallStack(request, list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Detail, ddModule);
    ASSERT_NE(list[0].Module, nullptr);
    EXPECT_TRUE(SameText(ExtractFileName(list[0].Module->FileName), "callstack_tests.exe"));
    EXPECT_EQ(list[0].ProcedureName, "");
}

TEST(StackSnapshot, TheLastExceptionsStackComesFromTheCopy) {
    FreeStackSnapshot();
    // After the snapshot area is freed, and again once it is recreated but nothing has been
    // captured, there is no last exception stack.
    EXPECT_EQ(GetLastExceptionCallStack(), nullptr);
    ASSERT_TRUE(CreateStackSnapshot());
    EXPECT_EQ(GetLastExceptionCallStack(), nullptr);  // nothing captured yet

    SnapOuter();
    // Clobber overwrites where the Snap frames were, so any names found afterwards can only come
    // from the copy.
    Clobber(16);  // the live stack no longer holds the chain
    auto stack = GetLastExceptionCallStack();
    ASSERT_TRUE(stack);
    ASSERT_GT(stack->Count(), 0);
    // The exception address first: the call of SnapInner. (Its return
    // address follows in the copy, so this first one is the hidden twin.)
    EXPECT_EQ((*stack)[0].ProcedureName, "SnapMiddle");
    EXPECT_EQ((*stack)[0].UnitName, "callstack_win_test.cpp");
    EXPECT_TRUE(InOrder(Names(*stack), {"SnapMiddle", "SnapOuter",
                                        "StackSnapshot_TheLastExceptionsStackComesFromTheCopy_Test.TestBody"}))
        << ::testing::PrintToString(Names(*stack));
    // Every entry carries the ID of the thread that took the snapshot.
    for (int i = 0; i < stack->Count(); ++i) EXPECT_EQ((*stack)[i].ThreadId, GetCurrentThreadId());

    // Taken in another thread: that thread's ID.
    DWORD other = 0;
    // A snapshot taken in another thread replaces the last one; join finishes it before the stack
    // is read here.
    std::thread([&] {
        other = GetCurrentThreadId();
        SnapOuter();
    }).join();
    stack = GetLastExceptionCallStack();
    ASSERT_TRUE(stack);
    EXPECT_TRUE(InOrder(Names(*stack), {"SnapMiddle", "SnapOuter"}));
    for (int i = 0; i < stack->Count(); ++i) EXPECT_EQ((*stack)[i].ThreadId, other);
}

TEST(FaultGuard, ACopyFromMemoryThatIsGoneFailsInsteadOfFaulting) {
    // Reserves 64 KB with no access and commits only its first 4 KB page, so the next page is
    // reserved but not backed; the commit returns the reservation's own address.
    char* reserved = static_cast<char*>(VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS));
    char* page = static_cast<char*>(VirtualAlloc(reserved, 0x1000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(page);
    std::memcpy(page + 0x1000 - 4, "abcd", 4);
    char out[8] = {};
    SetLastError(1234);
    // The four bytes at the end of the committed page copy normally.
    EXPECT_TRUE(GuardedCopy(out, page + 0x1000 - 4, 4));
    EXPECT_EQ(std::string(out, 4), "abcd");
    // Eight bytes from the same place cross into the uncommitted page at reserved + 0x1000.
    EXPECT_FALSE(GuardedCopy(out, page + 0x1000 - 4, 8));  // runs into the reserved page
    EXPECT_FALSE(GuardedCopy(out, reserved + 0x2000, 4));
    // The last error set before the copies is unchanged after them, the failed ones included.
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_FALSE(InsideFaultGuard());

    // Found readable, then released: the scan's read fails, nothing faults.
    TProcessScanMemory memory;
    // The page is readable when checked, then decommitted before the read; Read must report
    // failure instead of faulting.
    EXPECT_TRUE(memory.IsReadable(Address(page), 16));
    VirtualFree(page, 0x1000, MEM_DECOMMIT);
    EXPECT_FALSE(memory.Read(Address(page), out, 4));
    VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST(ThreadTitles, NameTheThreadItsStoredPriorityAndTheMainThread) {
    auto stack = GetCurrentCallStack();
    TStringList table;
    CallStackToStringsWithTitles(stack.get(), table);
    ASSERT_GE(table.Count(), 5);
    const std::string id = std::to_string(GetCurrentThreadId());
    // Row 3 is the thread title: the ID, the stored priority 0 of a normal thread, an empty class
    // and [Main] for the main thread, padded to the width of the rule in row 0.
    EXPECT_EQ(table[3].rfind("| Exception Thread: ID=" + id + "; Priority=0; Class=; [Main] ", 0), 0u) << table[3];
    EXPECT_EQ(table[3].size(), table[0].size());

    std::string first, second;
    std::thread([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        // The stack is taken after the priority change, so it stores -1, the below-normal
        // priority, and has no [Main] because this is another thread.
        auto own = GetCurrentCallStack();
        TStringList t;
        CallStackToStringsWithTitles(own.get(), t);
        first = t[3];
        // Read once and kept: a later change does not show.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        t.Clear();
        CallStackToStringsWithTitles(own.get(), t);
        second = t[3];
    }).join();
    EXPECT_NE(first.find("; Priority=-1; Class= "), std::string::npos) << first;
    EXPECT_EQ(first.find("[Main]"), std::string::npos) << first;
    EXPECT_EQ(second, first);
}
