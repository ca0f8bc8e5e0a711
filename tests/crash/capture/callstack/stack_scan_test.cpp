/*
 * Tests the scanner that finds call-stack entries by reading 32-bit values off a stack range and
 * keeping those that are return addresses right after a recognised call instruction. TFakeMemory
 * supplies the address space through TScanMemory, counting readability tests and making chosen
 * reads fault once. TFakeNamer supplies names through TScanNamer by address range. The StackScan
 * fixture maps both code regions, and Scan runs ScanCallStack over a request. Results are compared
 * as the addresses of named entries, which for a direct call is the return address minus 5.
 * HideDuplicateEntries is tested separately on hand-made lists.
 */
#include "crash/capture/callstack/stack_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A 32-bit address space of a few regions. Counts the readability tests made
// on each region, and can make a read fault although the test passed.
class TFakeMemory : public TScanMemory {
public:
    // Tests counts the IsReadable calls whose start address falls in this region.
    struct TRegion {
        std::vector<std::uint8_t> Bytes;
        bool Readable = true;
        int Tests = 0;
    };

    // Filled with 0xCC, which forms none of the tested calls, so only bytes a test writes can look
    // like a call. Mapping the same base again replaces the bytes but keeps the Tests count.
    TRegion& Map(std::uint32_t base, std::uint32_t size, bool readable = true) {
        TRegion& r = regions_[base];
        r.Bytes.assign(size, 0xCC);
        r.Readable = readable;
        return r;
    }
    void Put(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) *At(address++) = b;
    }
    void Put32(std::uint32_t address, std::uint32_t v) {
        Put(address, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }
    // A direct call at `site` to `destination`; returns its return address.
    std::uint32_t DirectCall(std::uint32_t site, std::uint32_t destination) {
        // E8 followed by a displacement measured from the end of the 5-byte instruction: a call at
        // 0x401010 to 0x401800 stores 0x7EB and returns 0x401015.
        Put(site, {0xE8});
        Put32(site + 1, destination - (site + 5));
        return site + 5;
    }
    void FaultAt(std::uint32_t address) { faults_.insert(address); }
    int Tests(std::uint32_t base) const { return regions_.at(base).Tests; }

    // A test is charged to the region holding its first byte and passes only if the whole range
    // lies in that one readable region; the sum is taken in 64 bits, so a range near the top of
    // the address space does not wrap.
    bool IsReadable(std::uint32_t address, std::uint32_t size) override {
        auto* r = RegionOf(address);
        if (!r) return false;
        ++r->second.Tests;
        return r->second.Readable && static_cast<std::uint64_t>(address) + size <= r->first + r->second.Bytes.size();
    }
    // Ignores Readable: any mapped byte can be read unless a fault is pending there, which lets a
    // read fail after its readability test passed. Each fault is erased as it fires, so it fails
    // one read only; unmapped bytes throw from At.
    bool Read(std::uint32_t address, void* to, std::uint32_t size) override {
        for (std::uint32_t i = 0; i < size; ++i)
            if (faults_.erase(address + i)) return false;
        for (std::uint32_t i = 0; i < size; ++i) static_cast<std::uint8_t*>(to)[i] = *At(address + i);
        return true;
    }

private:
    // upper_bound finds the first region starting after the address, so the region just before it
    // is the only candidate; the unsigned difference also rejects addresses past that region's
    // end.
    std::pair<const std::uint32_t, TRegion>* RegionOf(std::uint32_t address) {
        auto it = regions_.upper_bound(address);
        if (it == regions_.begin()) return nullptr;
        --it;
        return address - it->first < it->second.Bytes.size() ? &*it : nullptr;
    }
    std::uint8_t* At(std::uint32_t address) {
        auto* r = RegionOf(address);
        if (!r) throw std::out_of_range("fake memory");
        return &r->second.Bytes[address - r->first];
    }
    std::map<std::uint32_t, TRegion> regions_;
    std::set<std::uint32_t> faults_;
};

// Code at 0x401000 belongs to module A (source names), at 0x601000 to
// module B (exported names only), anything else to no module.
class TFakeNamer : public TScanNamer {
public:
    TFakeNamer() {
        a.Handle = 0x400000;
        a.FileName = "C:\\app\\a.exe";
        b.Handle = 0x600000;
        b.FileName = "C:\\app\\b.dll";
    }
    // Starts from the module answer and raises the detail: a becomes source code and b a library
    // export, each named "P" plus the decimal address. Addresses outside both stay ddNone. lookups
    // lets a test prove names were never asked for.
    void Lookup(std::uint32_t address, TBeaconDebugInfo& info) override {
        ++lookups;
        ModuleOnly(address, info);
        if (info.Module == &a) info.Detail = ddSourceCode;
        if (info.Module == &b) info.Detail = ddProcedure;
        if (info.Module) info.ProcedureName = "P" + std::to_string(address);
    }
    void ModuleOnly(std::uint32_t address, TBeaconDebugInfo& info) override {
        // Decided by address >> 20: 0x4xxxxx is a and 0x6xxxxx is b, so kStack and 0x800010 belong
        // to no module.
        info.Module = address >> 20 == 4 ? &a : address >> 20 == 6 ? &b : nullptr;
        info.Detail = info.Module ? ddModule : ddNone;
    }
    TBeaconModuleInfo a, b;
    int lookups = 0;
};

constexpr std::uint32_t kCodeA = 0x401000;
constexpr std::uint32_t kCodeB = 0x601000;
constexpr std::uint32_t kStack = 0x120000;

std::vector<std::uint32_t> Addresses(const TBeaconStackList& list, bool shownOnly = true) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < list.Count(); ++i)
        if (!shownOnly || IsNamedDetail(list[i].Detail)) out.push_back(list[i].Address);
    return out;
}

class StackScan : public ::testing::Test {
protected:
    void SetUp() override {
        memory.Map(kCodeA, 0x1000);
        memory.Map(kCodeB, 0x1000);
    }
    TBeaconStackList Scan(TScanRequest r) {
        TBeaconStackList list;
        ScanCallStack(r, memory, namer, list);
        return list;
    }
    TScanRequest Over(std::uint32_t start, std::uint32_t size) {
        TScanRequest r;
        r.StackStart = start;
        r.StackEnd = start + size;
        return r;
    }
    TFakeMemory memory;
    TFakeNamer namer;
};

struct TFormCase {
    const char* name;
    std::vector<std::uint8_t> before;  // the bytes that end at the return address
    int entryBack;                     // how far before it the call starts; 0: no call
};

// Every case uses the return address kCodeA + 0x100; its bytes are laid down so they end exactly
// there, and entryBack is the call's length, so the site must start that many bytes back.
TEST_F(StackScan, RecognisesEachCallFormThatEndsAtTheReturnAddress) {
    memory.Map(0x700000, 0x100);  // what absolute pointers point at
    // A direct call counts only when its destination is mapped: displacement 0 lands on the return
    // address itself, while 'direct to nowhere' lands outside every region. An absolute pointer
    // must likewise point into the region mapped just above.
    const std::vector<TFormCase> cases{
        {"direct", {0xE8, 0x00, 0x00, 0x00, 0x00}, 5},
        {"direct to nowhere", {0xE8, 0x00, 0x00, 0x00, 0x80}, 0},
        {"call eax", {0xFF, 0xD0}, 2},
        {"call edi", {0xFF, 0xD7}, 2},
        {"call [ebx]", {0xFF, 0x13}, 2},
        {"call [esi]", {0xFF, 0x16}, 2},
        {"call [esp]", {0xFF, 0x14, 0x24}, 3},
        {"call [sib] not esp", {0xFF, 0x14, 0x85}, 0},
        {"call [ebp+8]", {0xFF, 0x55, 0x08}, 3},
        {"call [esp+8]", {0xFF, 0x54, 0x24, 0x08}, 4},
        {"call [eax+d32]", {0xFF, 0x90, 0x00, 0x01, 0x00, 0x00}, 6},
        {"call [esp+d32]", {0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00}, 7},
        {"call [abs] readable", {0xFF, 0x15, 0x10, 0x00, 0x70, 0x00}, 6},
        {"call [abs] unreadable", {0xFF, 0x15, 0x10, 0x00, 0x90, 0x00}, 0},
        {"jmp eax", {0xFF, 0xE0}, 0},
        {"push [eax]", {0xFF, 0x30}, 0},
        {"no call", {0x90, 0x90, 0x90}, 0},
    };
    for (const TFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t r = kCodeA + 0x100;
        // Resets the seven bytes to NOPs, so leftovers from a longer earlier case cannot form a
        // call.
        memory.Put(r - 7, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
        std::uint32_t at = r - static_cast<std::uint32_t>(c.before.size());
        for (std::uint8_t b : c.before) memory.Put(at++, {b});
        TCallSite site;
        const TCallExamination found = ExamineReturnAddress(memory, r, site);
        if (c.entryBack == 0) {
            EXPECT_EQ(found, TCallExamination::NoCall);
        } else {
            ASSERT_EQ(found, TCallExamination::Call);
            EXPECT_EQ(site.Entry, r - static_cast<std::uint32_t>(c.entryBack));
        }
    }
}

// ExamineReturnAddress needs seven readable bytes before the return address, the length of the
// longest accepted form, call [esp+d32]; a complete direct call with fewer bytes before it is
// still rejected.
TEST_F(StackScan, NeedsTheSevenBytesBeforeTheReturnAddress) {
    memory.DirectCall(kCodeA, kCodeA + 0x200);
    TCallSite site;
    // The call's 5 bytes are there, but the region starts only 5 bytes back.
    EXPECT_EQ(ExamineReturnAddress(memory, kCodeA + 5, site), TCallExamination::NoCall);
    EXPECT_EQ(ExamineReturnAddress(memory, 3, site), TCallExamination::NoCall);
}

// Entries follow the stack slots from the lowest address up, after FirstAddress, which is listed
// as given rather than moved back to a call site. 0x12345678 lies in no region, and kCodeA + 0x300
// is preceded by filler, not a call, so neither adds an entry.
TEST_F(StackScan, ListsEveryReturnAddressFromTheTopOfTheStackDown) {
    memory.Map(kStack, 0x100);
    const std::uint32_t r1 = memory.DirectCall(kCodeA + 0x10, kCodeA + 0x800);
    const std::uint32_t r2 = memory.DirectCall(kCodeB + 0x20, kCodeB + 0x800);
    memory.Put32(kStack + 0x08, r1);
    memory.Put32(kStack + 0x0C, 0x12345678);  // no code there
    memory.Put32(kStack + 0x40, r2);
    memory.Put32(kStack + 0x44, kCodeA + 0x300);  // code, but no call before it
    TScanRequest r = Over(kStack, 0x100);
    r.FirstAddress = kCodeA + 0x555;
    TBeaconStackList list = Scan(r);
    EXPECT_EQ(Addresses(list), (std::vector<std::uint32_t>{kCodeA + 0x555, r1 - 5, r2 - 5}));
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].ThreadId, r.ThreadId);
        EXPECT_TRUE(list[i].CallerFlag);
    }
}

// Only the first 102400 bytes are scanned: the slot at offset 102396 holds the last value read, so
// the value at 102400 is never seen.
TEST_F(StackScan, CutsARangeAt102400BytesFromItsStart) {
    memory.Map(kStack, 200 * 1024);
    const std::uint32_t inside = memory.DirectCall(kCodeA + 0x10, kCodeA + 0x800);
    const std::uint32_t beyond = memory.DirectCall(kCodeA + 0x20, kCodeA + 0x800);
    memory.Put32(kStack + 102400 - 4, inside);
    memory.Put32(kStack + 102400, beyond);
    EXPECT_EQ(Addresses(Scan(Over(kStack, 200 * 1024))), (std::vector<std::uint32_t>{inside - 5}));
}

TEST_F(StackScan, TestsReadabilityOncePerBlockOf400Bytes) {
    struct TCase {
        const char* name;
        std::uint32_t unreadable;  // bytes of unreadable memory after 4000 readable ones
        std::uint32_t range;       // bytes scanned
        std::uint32_t faultAt;     // a value whose read faults; 0: none
        int tests;
    };
    // With 4000 readable bytes, tests run at offsets 0, 400, …, 3600: ten in all. With a fault at
    // 800, the test at 800 is the third; the value after it starts a new block at 804, and blocks
    // at 804, 1204, …, 3604 add eight more, making eleven.
    const std::vector<TCase> cases{
        {"one test per block", 0, 4000, 0, 10},
        // The last 400 bytes are not readable: their block fails, and each
        // of its 100 values is tested alone.
        {"value by value after a failed block", 400, 4400, 0, 10 + 1 + 100},
        // A fault resets the block: the next value starts a new one.
        {"fault resets the block", 0, 4000, 800, 11},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeMemory m;
        m.Map(kStack, 4000);
        if (c.unreadable) m.Map(kStack + 4000, c.unreadable, false);
        if (c.faultAt) m.FaultAt(kStack + c.faultAt);
        TBeaconStackList list;
        ScanCallStack(Over(kStack, c.range), m, namer, list);
        // Tests on the unreadable region count too, since each test is charged to the region of
        // its start address.
        EXPECT_EQ(m.Tests(kStack) + (c.unreadable ? m.Tests(kStack + 4000) : 0), c.tests);
    }
}

// r2's slot faults on read and only that value is dropped; scanning goes on with the next slot.
// Both r1 slots name the same call site, so a single r1 - 5 is listed.
TEST_F(StackScan, AFaultOnOneValueSkipsOnlyThatValue) {
    memory.Map(kStack, 0x40);
    const std::uint32_t r1 = memory.DirectCall(kCodeA + 0x10, kCodeA + 0x800);
    const std::uint32_t r2 = memory.DirectCall(kCodeA + 0x20, kCodeA + 0x800);
    memory.Put32(kStack + 0x10, r1);
    memory.Put32(kStack + 0x14, r2);
    memory.Put32(kStack + 0x18, r1);
    memory.FaultAt(kStack + 0x14);
    // And the code before the third value faults once while it is examined.
    memory.FaultAt(r1 - 7);
    EXPECT_EQ(Addresses(Scan(Over(kStack, 0x40))), (std::vector<std::uint32_t>{r1 - 5}));
}

// With AddCalledRoutine, the scan follows the direct call through the thunk's indirect jump and
// lists the routine in b ahead of the call site. The starter, whose first instruction is itself a
// call, gets no such entry.
TEST_F(StackScan, EntersTheCalledRoutineBeforeADirectCall) {
    memory.Map(kStack, 0x10);
    memory.Map(0x700000, 0x10);
    const std::uint32_t routine = kCodeB + 0x400;
    const std::uint32_t thunk = kCodeA + 0x900;
    memory.Put(thunk, {0xFF, 0x25});  // jmp [0x700000]
    memory.Put32(thunk + 2, 0x700000);
    memory.Put32(0x700000, routine);
    memory.Put(routine, {0x55, 0x89, 0xE5, 0x90, 0x90});
    const std::uint32_t viaThunk = memory.DirectCall(kCodeA + 0x10, thunk);
    const std::uint32_t starter = kCodeA + 0xA00;
    memory.Put(starter, {0xE8, 0, 0, 0, 0});  // a routine that starts with a call is left out
    const std::uint32_t toStarter = memory.DirectCall(kCodeA + 0x20, starter);
    memory.Put32(kStack, viaThunk);
    memory.Put32(kStack + 4, toStarter);

    TScanRequest r = Over(kStack, 0x10);
    r.AddCalledRoutine = true;
    EXPECT_EQ(Addresses(Scan(r)), (std::vector<std::uint32_t>{routine, viaThunk - 5, toStarter - 5}));
    r.AddCalledRoutine = false;
    EXPECT_EQ(Addresses(Scan(r)), (std::vector<std::uint32_t>{viaThunk - 5, toStarter - 5}));
}

// FirstLevel and Levels count only entries whose detail is accepted. With source only, inB and
// nowhere are skipped without using up a level. FirstLevel is zero-based, so 1 with 2 levels gives
// a[1] and a[2]; -1 leaves the start or the count open, and a first level of 7 lies past the five
// accepted entries.
TEST_F(StackScan, KeepsTheAcceptedEntriesOfTheLevelWindow) {
    // Five calls in A, a call in B between them, a call in no module.
    memory.Map(kStack, 0x40);
    memory.Map(0x800000, 0x100);
    std::vector<std::uint32_t> a;
    for (std::uint32_t i = 0; i < 5; ++i) a.push_back(memory.DirectCall(kCodeA + 0x10 * (i + 1), kCodeA + 0x800) - 5);
    const std::uint32_t inB = memory.DirectCall(kCodeB + 0x10, kCodeB + 0x800) - 5;
    const std::uint32_t nowhere = memory.DirectCall(0x800010, 0x800080) - 5;
    const std::vector<std::uint32_t> stack{a[0], inB, a[1], nowhere, a[2], a[3], a[4]};
    for (std::size_t i = 0; i < stack.size(); ++i)
        memory.Put32(kStack + 4 * static_cast<std::uint32_t>(i), stack[i] + 5);

    struct TCase {
        const char* name;
        TBeaconDebugDetails accepted;
        int first, levels;
        std::vector<std::uint32_t> expected;
    };
    const TBeaconDebugDetails source = DetailBit(ddSourceCode);
    const std::vector<TCase> cases{
        {"everything", kAllDebugDetails, -1, -1, {a[0], inB, a[1], a[2], a[3], a[4]}},
        {"source only", source, -1, -1, {a[0], a[1], a[2], a[3], a[4]}},
        {"two from the second", source, 1, 2, {a[1], a[2]}},
        {"the rest from the fourth", source, 3, -1, {a[3], a[4]}},
        {"the first two", source, -1, 2, {a[0], a[1]}},
        {"window past the end", source, 7, 2, {}},
        {"libraries count as levels", source | DetailBit(ddProcedure), 1, 2, {inB, a[1]}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanRequest r = Over(kStack, 0x40);
        r.AcceptedDetails = c.accepted;
        r.FirstLevel = c.first;
        r.Levels = c.levels;
        EXPECT_EQ(Addresses(Scan(r)), c.expected);
    }
    // Entries without names are kept too when all details are accepted.
    TBeaconStackList all = Scan(Over(kStack, 0x40));
    // Counting unnamed entries too, all seven stack values appear, nowhere's ddNone entry
    // included; the 'everything' case shows six only because Addresses filters that entry out.
    EXPECT_EQ(Addresses(all, false).size(), 7u);
}

// With LookupNames off, the scan uses only ModuleOnly, so an entry stops at module detail and the
// namer's Lookup is never called.
TEST_F(StackScan, WithoutNamesEntriesCarryOnlyTheirModule) {
    memory.Map(kStack, 0x10);
    const std::uint32_t r1 = memory.DirectCall(kCodeA + 0x10, kCodeA + 0x800);
    memory.Put32(kStack, r1);
    TScanRequest r = Over(kStack, 0x10);
    r.LookupNames = false;
    TBeaconStackList list = Scan(r);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Detail, ddModule);
    EXPECT_EQ(list[0].Module, &namer.a);
    EXPECT_EQ(list[0].Address, r1 - 5);
    EXPECT_EQ(namer.lookups, 0);
}

TEST_F(StackScan, AReturnAddressSeenTwiceInARowShowsOnce) {
    memory.Map(kStack, 0x20);
    const std::uint32_t r1 = memory.DirectCall(kCodeA + 0x10, kCodeA + 0x800);
    const std::uint32_t r2 = memory.DirectCall(kCodeA + 0x20, kCodeA + 0x800);
    const std::uint32_t r3 = memory.DirectCall(kCodeA + 0x30, kCodeA + 0x800);
    const std::uint32_t values[] = {r1, r1, r2, r3, r1};
    for (std::uint32_t i = 0; i < 5; ++i) memory.Put32(kStack + 4 * i, values[i]);
    TBeaconStackList list = Scan(Over(kStack, 0x20));
    // The first is hidden by the second; the last r1 (a call that returned
    // long ago, say) is three named entries further on and stays listed.
    EXPECT_EQ(Addresses(list, false), (std::vector<std::uint32_t>{r1 - 5, r1 - 5, r2 - 5, r3 - 5, r1 - 5}));
    // The hidden entry stays in the list with its detail lowered to ddNone, which keeps the count
    // at five.
    EXPECT_EQ(list[0].Detail, ddNone);
    EXPECT_EQ(Addresses(list), (std::vector<std::uint32_t>{r1 - 5, r2 - 5, r3 - 5, r1 - 5}));
}

// Entries of a hand-made list: module ('A', 'B'), address, detail.
struct TEntry {
    char module;
    std::uint32_t address;
    TBeaconDebugDetail detail = ddSourceCode;
    const char* procedure = "";
};

struct THideCase {
    const char* name;
    std::vector<TEntry> entries;
    int from;
    bool inside;
    std::vector<std::uint32_t> shown;  // addresses of named entries afterwards
    int count;                         // entries left
};

// An entry is hidden when its address recurs among the next two named entries of its own module;
// entries of other modules and unnamed entries do not count toward the two. In 'too far' the
// repeat is the third A entry on, so nothing is hidden. With from set to 1, entry 0 stays shown
// even though entry 1 repeats it.
TEST(HideDuplicateEntries, HidesAnEntryRepeatedByOneOfTheNextTwoOfItsModule) {
    TBeaconModuleInfo a, b;
    const std::vector<THideCase> cases{
        {"next", {{'A', 1}, {'A', 1}}, 0, false, {1}, 2},
        {"after next", {{'A', 1}, {'A', 2}, {'A', 1}}, 0, false, {2, 1}, 3},
        {"too far", {{'A', 1}, {'A', 2}, {'A', 3}, {'A', 1}}, 0, false, {1, 2, 3, 1}, 4},
        {"other modules are passed over", {{'A', 1}, {'B', 1}, {'B', 5}, {'A', 1}}, 0, false, {1, 5, 1}, 4},
        {"unnamed entries are passed over", {{'A', 1}, {'A', 1, ddModule}, {'A', 1}}, 0, false, {1}, 3},
        {"only the new entries", {{'A', 1}, {'A', 1}, {'A', 1}}, 1, false, {1, 1}, 3},
        {"a run of three shows once", {{'A', 1}, {'A', 1}, {'A', 1}}, 0, false, {1}, 3},
        {"inside the IDE",
         {{'A', 1, ddModule}, {'A', 2, ddSourceCode, "TApplication.HandleException"}, {'A', 3}, {'B', 4, ddNone}},
         0,
         true,
         {3},
         1},
    };
    for (const THideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBeaconStackList list;
        for (const TEntry& e : c.entries) {
            TBeaconDebugInfo info;
            info.Module = e.module == 'A' ? &a : &b;
            info.Address = e.address;
            info.Detail = e.detail;
            info.ProcedureName = e.procedure;
            list.Add(info);
        }
        // With inside set, entries are removed rather than hidden: of the four entries, only
        // address 3, the one after TApplication.HandleException, remains, and the count drops to
        // 1.
        HideDuplicateEntries(list, c.from, c.inside);
        EXPECT_EQ(Addresses(list), c.shown);
        EXPECT_EQ(list.Count(), c.count);
    }
}

}  // namespace
