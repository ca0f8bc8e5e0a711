/*
 * Tests the memory-manager trace writer and its helpers: which debug details each set of trace
 * flags accepts, how a single line is formatted and cut, and how the writer walks a recorded array
 * of return addresses. TFakeTrace supplies both callbacks the writer takes, one reading the array
 * entry by entry and one naming an address from a table of details. Write runs the writer into a
 * '#'-filled buffer and returns its text. LineAddresses turns that text back into addresses, so
 * tests can compare results by entry index.
 */
#include "crash/capture/callstack/memory_manager_trace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/crash/capture/callstack/stack_entry_fixture.h"

namespace {

// A recorded trace: entries past `readable` cannot be read. The lookup
// answers from a table by the address it is asked for (A - 1) and remembers
// what it was asked and which entries were read.
class TFakeTrace {
public:
    // Source-level answers name app and all other answers name lib, so the file name in brackets
    // shows which branch of the lookup answered.
    TFakeTrace() {
        app.Handle = 0x400000;
        app.FileName = "C:\\prog\\app.exe";
        lib.Handle = 0x700000;
        lib.FileName = "C:\\Windows\\system32\\lib.dll";
    }

    // A return address whose call has this detail; the names tell it.
    void Add(std::uint32_t address, TBeaconDebugDetail detail) {
        addresses.push_back(address);
        // Keyed by address - 1 because the writer asks about a byte inside the call: Add(0x401005,
        // …) is found when 0x401004 is asked.
        details[address - 1] = detail;
    }

    std::string Write(std::uint32_t maxCount, TTraceFlags flags) {
        // Room for maxCount lines, each a CR LF pair plus the longest line, and 16 spare bytes, so
        // a write past the returned end changes a '#' that the checks below can see.
        std::string buffer(maxCount * (2 + kTraceLineLength) + 16, '#');
        char* end = WriteMemoryManagerTrace(
            [this](std::uint32_t index, std::uint32_t& value) {
                // Set before the bounds check, so it records every index asked for, including the
                // one that failed; the widening test checks that it stays below maxCount.
                if (index > highestRead) highestRead = index;
                if (index >= readable || index >= addresses.size()) return false;
                value = addresses[index];
                return true;
            },
            maxCount, buffer.data(), flags,
            [this](std::uint32_t address, TBeaconDebugInfo& info) {
                asked.push_back(address);
                auto it = details.find(address);
                const TBeaconDebugDetail d = it == details.end() ? ddNone : it->second;
                switch (d) {
                    case ddSourceCode:
                        info = StackEntry(d, &app, 0, true, address, "unit.cpp", "TClass", "Method", 42, 3);
                        break;
                    case ddUnitAndProcedure:
                        info = StackEntry(d, &lib, 0, true, address, "Pkg", "TPkg", "Run", 0);
                        break;
                    case ddProcedure: info = StackEntry(d, &lib, 0, true, address, "", "", "Export", 0); break;
                    case ddModule: info = StackEntry(d, &lib, 0, true, address, "", "", "", 0); break;
                    default: info = StackEntry(d, nullptr, 0, true, address, "", "", "", 0); break;
                }
            });
        EXPECT_LE(end - buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()));
        EXPECT_EQ(std::string(end, buffer.data() + buffer.size()).find_first_not_of('#'), std::string::npos)
            << "written past the returned end";
        return std::string(buffer.data(), end);
    }

    TBeaconModuleInfo app, lib;
    std::vector<std::uint32_t> addresses;
    std::map<std::uint32_t, TBeaconDebugDetail> details;
    std::size_t readable = SIZE_MAX;
    std::uint32_t highestRead = 0;
    std::vector<std::uint32_t> asked;
};

// The address each line starts with, in order.
std::vector<std::uint32_t> LineAddresses(const std::string& text) {
    // Each line begins with CR LF, a space and eight hex digits, so the address is parsed starting
    // one byte after each break: "\r\n 00401005 [app.exe] …" gives 0x401005.
    std::vector<std::uint32_t> out;
    std::size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) {
        at += 2;
        out.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(at + 1, 8), nullptr, 16)));
    }
    return out;
}

TEST(MemoryManagerTrace, MaxCountZeroWritesNothing) {
    TFakeTrace t;
    t.Add(0x401005, ddSourceCode);
    EXPECT_EQ(t.Write(0, {true, true, true}), "");
    EXPECT_TRUE(t.asked.empty());
}

// The flags read {libraries, packages, offset}, as the column names show. Source code passes with
// no flag, a package's unit and procedure with either flag, a library export only with libraries,
// and module-only or unknown entries only with both.
TEST(MemoryManagerTrace, AcceptanceByDetailAndFlags) {
    struct TCase {
        TBeaconDebugDetail Detail;
        bool None, Packages, Libraries, Both;
    };
    const TCase cases[] = {
        {ddNone, false, false, false, true},
        {ddModule, false, false, false, true},
        {ddProcedure, false, false, true, true},
        {ddUnitAndProcedure, false, true, true, true},
        {ddSourceCode, true, true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Detail));
        EXPECT_EQ(TraceAccepts(c.Detail, {false, false, false}), c.None);
        EXPECT_EQ(TraceAccepts(c.Detail, {false, true, false}), c.Packages);
        EXPECT_EQ(TraceAccepts(c.Detail, {true, false, false}), c.Libraries);
        EXPECT_EQ(TraceAccepts(c.Detail, {true, true, false}), c.Both);
    }
}

// TraceLine prints the address it is given, not the entry's Address (0 here), and shows only the
// module's file name. An empty class drops its dot, non-source lines end in a space, and the
// bracketed offset follows the line only when it is asked for.
TEST(MemoryManagerTrace, LineText) {
    TBeaconModuleInfo app;
    app.FileName = "C:\\prog\\app.exe";
    struct TCase {
        TBeaconDebugInfo Info;
        bool ShowOffset;
        const char* Expected;
    };
    const TCase cases[] = {
        {StackEntry(ddSourceCode, &app, 1, true, 0, "unit.cpp", "TClass", "Method", 42, 3), true,
         " 0040100A [app.exe] unit.cpp - TClass.Method (Line: 42[3])"},
        {StackEntry(ddSourceCode, &app, 1, true, 0, "unit.cpp", "TClass", "Method", 42, 3), false,
         " 0040100A [app.exe] unit.cpp - TClass.Method (Line: 42)"},
        {StackEntry(ddSourceCode, &app, 1, true, 0, "unit.cpp", "", "main", 7, 0), true,
         " 0040100A [app.exe] unit.cpp - main (Line: 7[0])"},
        {StackEntry(ddUnitAndProcedure, &app, 1, true, 0, "Pkg", "TPkg", "Run", 0), true,
         " 0040100A [app.exe] Pkg - TPkg.Run "},
        {StackEntry(ddProcedure, &app, 1, true, 0, "", "", "Export", 0), false, " 0040100A [app.exe] - Export "},
        {StackEntry(ddModule, &app, 1, true, 0, "", "", "", 0), true, " 0040100A [app.exe] "},
        {StackEntry(ddNone, nullptr, 1, true, 0, "", "", "", 0), true, " 0040100A "},
    };
    for (const TCase& c : cases) EXPECT_EQ(TraceLine(0x40100A, c.Info, c.ShowOffset), c.Expected);
}

// A 300-character procedure name is cut to the first 255 characters of the full text rather than
// rejected.
TEST(MemoryManagerTrace, LongLineIsCutAt255) {
    TBeaconModuleInfo app;
    app.FileName = "app.exe";
    const std::string name(300, 'p');
    TBeaconDebugInfo info = StackEntry(ddSourceCode, &app, 1, true, 0, "u.cpp", "", name.c_str(), 5);
    const std::string line = TraceLine(0x401000, info, false);
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line, (" 00401000 [app.exe] u.cpp - " + name).substr(0, 255));

    TFakeTrace t;
    t.Add(0x401005, ddSourceCode);
    t.Add(0x401105, ddSourceCode);
    // Through the writer: each line keeps its break and stops at 255.
    t.app.FileName = std::string(300, 'm') + ".exe";
    const std::string text = t.Write(2, {});
    ASSERT_EQ(text.size(), 2u * (2 + 255));
    EXPECT_EQ(text.substr(0, 2), "\r\n");
    // Each line is 2 + 255 bytes, so the second break starts at offset 257.
    EXPECT_EQ(text.substr(257, 2), "\r\n");
    EXPECT_EQ(text.substr(2, 12), " 00401005 [m");
}

// The lookup is asked 0x401004, one byte back into the call, while the line shows 0x401005, the
// value found on the stack.
TEST(MemoryManagerTrace, LooksUpInsideTheCallAndShowsTheReturnAddress) {
    TFakeTrace t;
    t.Add(0x401005, ddSourceCode);
    EXPECT_EQ(t.Write(1, {false, false, true}),
              "\r\n 00401005 [app.exe] unit.cpp - TClass.Method (Line: 42[3])");
    EXPECT_EQ(t.asked, std::vector<std::uint32_t>{0x401004});
}

TEST(MemoryManagerTrace, WideningAfterTheLastAcceptedEntry) {
    // Entries by detail: S source, U package export, P library export, M
    // module only, N no module.
    struct TCase {
        const char* Name;
        const char* Entries;
        std::uint32_t MaxCount;
        TTraceFlags Flags;
        std::size_t Readable;
        const char* Shown;  // the indices of the lines, in order
    };
    // For 'all widenings': the plain pass accepts S at 0 and 2. After 2, packages admit U at 3;
    // after 3, libraries admit P at 4; after 4, both admit M at 5. The M at 1, which comes before
    // the last accepted entry, stays out.
    const TCase cases[] = {
        // Source first; packages from after c; libraries from after d.
        {"all widenings", "SMSUPM", 6, {}, SIZE_MAX, "02345"},
        {"the array holds the count of entries", "SMSUPM", 3, {}, SIZE_MAX, "02"},
        {"packages on from the start", "SMSUPM", 6, {false, true, false}, SIZE_MAX, "02345"},
        {"libraries on: packages next", "SPMSU", 5, {true, false, false}, SIZE_MAX, "0134"},
        {"both on: everything", "SNMPU", 5, {true, true, false}, SIZE_MAX, "01234"},
        {"nothing from source", "PMN", 3, {}, SIZE_MAX, "012"},
        {"enough without widening", "SSMS", 2, {}, SIZE_MAX, "01"},
        {"an unreadable entry ends the array", "SPSS", 4, {}, 2, "01"},
        {"widened within the array", "MMSS", 2, {}, SIZE_MAX, "01"},
        {"nothing readable", "SS", 2, {}, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeTrace t;
        std::uint32_t address = 0x401005;
        for (const char* e = c.Entries; *e; ++e, address += 0x100) {
            const TBeaconDebugDetail d = *e == 'S'   ? ddSourceCode
                                         : *e == 'U' ? ddUnitAndProcedure
                                         : *e == 'P' ? ddProcedure
                                         : *e == 'M' ? ddModule
                                                     : ddNone;
            // N entries are moved down by 0x401000 (0x105 for index 1) yet stay distinct, so each
            // printed address still maps back to one index.
            t.Add(d == ddNone ? address - 0x401000 : address, d);
        }
        // With readable set to 2, reading index 2 fails and ends the array, so SPSS shows only
        // entries 0 and 1.
        t.readable = c.Readable;
        const std::vector<std::uint32_t> lines = LineAddresses(t.Write(c.MaxCount, c.Flags));
        std::string shown;
        for (std::uint32_t a : lines)
            for (std::size_t i = 0; i < t.addresses.size(); ++i)
                if (t.addresses[i] == a) shown += static_cast<char>('0' + i);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_LT(t.highestRead, c.MaxCount) << "read past the array";
    }
}

// With no flags, the M entry shows only after the pass with both flags, and the source line lacks
// its offset.
TEST(MemoryManagerTrace, ModuleOnlyAddressGetsAddressAndModuleOnceBothFlagsAreOn) {
    TFakeTrace t;
    t.Add(0x401005, ddSourceCode);
    t.Add(0x702345, ddModule);
    EXPECT_EQ(t.Write(2, {}),
              "\r\n 00401005 [app.exe] unit.cpp - TClass.Method (Line: 42)"
              "\r\n 00702345 [lib.dll] ");
    // Asked once per pass: plain, with packages, with both.
    EXPECT_EQ(t.asked, (std::vector<std::uint32_t>{0x401004, 0x702344, 0x702344, 0x702344}));
}

// The byte after the returned end stays '#': the writer puts no terminator after the text.
TEST(MemoryManagerTrace, NotInstalledText) {
    std::string buffer(100, '#');
    char* end = WriteTraceNotInstalled(buffer.data(), "tarnix.exe");
    EXPECT_EQ(std::string(buffer.data(), end), "\r\nYou must activate Bugbeacon in the \"tarnix.exe\" module.");
    EXPECT_EQ(*end, '#');
}

}  // namespace
