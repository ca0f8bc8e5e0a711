/*
 * Tests name decoding and the module lookup that turns an address into a unit, class, procedure
 * and line. DecodeExportName splits mangled and dotted export names and reports how much detail
 * they gave. LookupInModule tries the module's debug data first, asking the password handler when
 * the data is enciphered. When the data does not cover the address it falls back to the exported
 * functions, and then to the module alone. The handler set with SetDebugPasswordRequest outlives
 * each test, so each test that sets one clears it again.
 */
#include "crash/capture/callstack/debug_lookup.h"

#include <gtest/gtest.h>

#include "crash/capture/callstack/debug_data_writer.h"
#include "crash/delivery/base64.h"
#include "crash/report/options_container.h"

namespace {

// One decoding case: the exported name, the detail level DecodeExportName returns, and the three
// parts it writes.
struct TNameCase {
    const char* exported;
    TBeaconDebugDetail detail;
    const char* unit;
    const char* klass;
    const char* procedure;
};

TEST(DecodeExportName, SplitsMangledAndDottedNames) {
    const std::vector<TNameCase> cases{
        {"@Forms@TApplication@HandleException$qqrp14System@TObject", ddUnitAndProcedure, "Forms", "TApplication",
         "HandleException"},
        {"@Sysutils@@Finalization$qqrv", ddUnitAndProcedure, "Sysutils", "", "_Finalization"},
        {"@Unit1@Run$qqrv", ddUnitAndProcedure, "Unit1", "", "Run"},
        {"@Unit1@TForm1@", ddUnitAndProcedure, "Unit1", "", "TForm1"},
        {"@Outer@TA@TB@Go$qqrv", ddUnitAndProcedure, "Outer", "TA.TB", "Go"},
        {"Unit1.TForm1.Button1Click@8", ddUnitAndProcedure, "Unit1", "TForm1", "Button1Click"},
        {"Unit1.Start", ddUnitAndProcedure, "Unit1", "", "Start"},
        {"Unit1.@Init", ddUnitAndProcedure, "Unit1", "", ""},
        {"Unit1.$Init", ddUnitAndProcedure, "Unit1", "", "$Init"},
        {"CreateFileA", ddProcedure, "", "", "CreateFileA"},
        {"@", ddUnitAndProcedure, "", "", ""},
        {"_Z3fooi", ddProcedure, "", "", "_Z3fooi"},
        {"??0TThing@@QAE@XZ", ddNone, "", "", ""},
        {"", ddNone, "", "", ""},
    };
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.exported);
        // Outputs start as "x" so each case shows that all three are overwritten, and cleared even
        // when nothing is decoded.
        std::string unit = "x", klass = "x", procedure = "x";
        EXPECT_EQ(DecodeExportName(c.exported, unit, klass, procedure), c.detail);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(klass, c.klass);
        EXPECT_EQ(procedure, c.procedure);
    }
}

TEST(DecodeExportName, AProcedureThatStillStartsWithAnAtSignGetsAnUnderscore) {
    std::string unit, klass, procedure;
    // The first "@@" turns into "._", a later one leaves an empty part.
    EXPECT_EQ(DecodeExportName("@A@@B@@C$q", unit, klass, procedure), ddUnitAndProcedure);
    EXPECT_EQ(unit, "A");
    EXPECT_EQ(klass, "_B.");
    EXPECT_EQ(procedure, "C");
    EXPECT_EQ(DecodeExportName("Unit.@Proc", unit, klass, procedure), ddUnitAndProcedure);
    EXPECT_EQ(procedure, "");  // cut before the first "@"
}

// A library at 0x10000000 that exports three functions; the second ends
// where the third begins.
TBeaconModuleInfo Library() {
    TBeaconModuleInfo m;
    m.Handle = 0x10000000;
    m.ImageSize = 0x10000;
    m.ModuleType = mtOSLibrary;
    m.Functions.Add({"Third", 0x10001100, 0x40});
    // The functions are added out of order, and Sort runs once after every Add and before any
    // lookup, as in the FunctionsList test.
    m.Functions.Add({"@Pkg@TWidget@Paint$qqrv", 0x10001000, 0x100});
    m.Functions.Add({"?Hidden@@YAXXZ", 0x10002000, 0x10});
    m.Functions.Sort();
    return m;
}

TEST(LookupInModule, NamesAnAddressByTheExportedFunctionThatHoldsIt) {
    TBeaconModuleInfo m = Library();
    struct TCase {
        std::uint32_t address;
        TBeaconDebugDetail detail;
        const char* procedure;
    };
    // A function covers from its start to start + size inclusive. Third is 0x10001100 plus 0x40,
    // so 0x10001140 is still Third and 0x10001141 falls to the module.
    const std::vector<TCase> cases{
        {0x10001000, ddUnitAndProcedure, "Paint"},
        {0x100010FF, ddUnitAndProcedure, "Paint"},
        // The next function's first byte is its own, not the end of Paint.
        {0x10001100, ddProcedure, "Third"},
        {0x10001140, ddProcedure, "Third"},
        {0x10001141, ddModule, ""},
        {0x10000FFF, ddModule, ""},
        {0x10002008, ddModule, ""},  // an export named in a form that is not used
    };
    for (const TCase& c : cases) {
        TBeaconDebugInfo info;
        // Line is preset to 99 so each case shows that an export lookup resets it to 0.
        info.Line = 99;
        LookupInModule(m, c.address, info);
        EXPECT_EQ(info.Detail, c.detail) << std::hex << c.address;
        EXPECT_EQ(info.ProcedureName, c.procedure) << std::hex << c.address;
        EXPECT_EQ(info.Line, 0u);
    }
}

// A main module whose debug data, enciphered with "secret", covers
// 0x1000-0x1040 of its image.
class EncipheredDebugData : public ::testing::Test {
protected:
    void SetUp() override {
        // Lookups take addresses as the handle plus the data's addresses: 0x401014 is 0x400000 +
        // 0x1014.
        m.Handle = 0x400000;
        m.ImageSize = 0x10000;
        m.ModuleType = mtMainModule;
        m.DataVersion = 5112;
        const TCipherKey key = MakeCipherKey("secret");
        TCodeSequence seq;
        seq.Rows = {{0x1000, "/src/app/form1_win.cpp", 40}, {0x1010, "/src/app/form1_win.cpp", 42}};
        seq.End = 0x1040;
        m.DebugData = EncodeDebugData({seq}, {{0x1000, "TForm1.Button3Click"}}, 5112, key);
    }
    TBeaconDebugInfo Look(std::uint32_t address) {
        TBeaconDebugInfo info;
        LookupInModule(m, address, info);
        return info;
    }
    // The handler lives beyond this fixture, and the tests' lambdas capture their locals by
    // reference, so it is cleared before those locals go out of scope.
    void TearDown() override { SetDebugPasswordRequest(nullptr); }
    TBeaconModuleInfo m;
};

TEST_F(EncipheredDebugData, TheRightPasswordGivesTheNames) {
    int asked = 0;
    SetDebugPasswordRequest([&](const TBeaconModuleInfo& module) {
        ++asked;
        EXPECT_EQ(&module, &m);
        return std::string("secret");
    });
    TBeaconDebugInfo info = Look(0x401014);
    EXPECT_EQ(info.Detail, ddSourceCode);
    EXPECT_EQ(info.UnitName, "form1_win.cpp");
    EXPECT_EQ(info.ClassName, "TForm1");
    EXPECT_EQ(info.ProcedureName, "Button3Click");
    EXPECT_EQ(info.Line, 42u);
    EXPECT_EQ(info.Offset, 2u);
    // An accepted password is recorded on the module, and the key text is kept.
    EXPECT_TRUE(m.KeyAccepted);
    EXPECT_EQ(m.DebugDataKey, "secret");
    // A second lookup in the same module reuses the stored outcome.
    Look(0x401000);
    EXPECT_EQ(asked, 1);  // once per module
}

TEST_F(EncipheredDebugData, WithoutTheRightPasswordNamesShowEnciphered) {
    for (const char* password : {"", "wrong"}) {
        SCOPED_TRACE(password);
        // Both flags are reset, so each password is requested anew and a rejection has to clear
        // KeyAccepted.
        m.KeyRequested = false;
        m.KeyAccepted = true;
        SetDebugPasswordRequest([&](const TBeaconModuleInfo&) { return std::string(password); });
        TBeaconDebugInfo info = Look(0x401014);
        EXPECT_FALSE(m.KeyAccepted);
        // A rejected key still gives source-level detail with the real line; only the names stay
        // enciphered.
        EXPECT_EQ(info.Detail, ddSourceCode);
        EXPECT_EQ(info.Line, 42u);
        // "form1_win" (stored without ".cpp") as "?" and its raw
        // enciphered bytes, as many as it has letters.
        ASSERT_EQ(info.UnitName.find('.'), std::string::npos) << info.UnitName;
        EXPECT_EQ(info.UnitName[0], '?');
        // "form1_win" has 9 letters, so the Base64 after "?" decodes to 9 bytes.
        EXPECT_EQ(Base64DecodeString(info.UnitName.substr(1)).size(), 9u);
        EXPECT_EQ(info.ClassName[0], '?');
        EXPECT_EQ(info.ProcedureName[0], '?');
    }
}

TEST_F(EncipheredDebugData, NoRequestHandlerMeansTheEmptyPassword) {
    const TCipherKey key = MakeCipherKey("");
    TCodeSequence seq;
    seq.Rows = {{0x1000, "/src/main_win.cpp", 7}};
    seq.End = 0x1010;
    // Replaces the fixture's data with data under the empty key while no handler is set.
    m.DebugData = EncodeDebugData({seq}, {{0x1000, "WinMain"}}, 5112, key);
    TBeaconDebugInfo info = Look(0x401004);
    EXPECT_TRUE(m.KeyAccepted);
    EXPECT_EQ(info.UnitName, "main_win.cpp");
    EXPECT_EQ(info.ProcedureName, "WinMain");
}

TEST_F(EncipheredDebugData, AnAddressTheDataDoesNotCoverFallsBackToTheExports) {
    SetDebugPasswordRequest([](const TBeaconModuleInfo&) { return std::string("secret"); });
    // Exported covers 0x402000 to 0x402020, outside the debug data's 0x401000 to 0x401040.
    m.Functions.Add({"Exported", 0x402000, 0x20});
    EXPECT_EQ(Look(0x402010).Detail, ddProcedure);
    // 0x403000 lies inside the image but in neither the data nor an export.
    EXPECT_EQ(Look(0x403000).Detail, ddModule);
    m.DebugData.clear();
    // Without debug data even a once-covered address falls to the module, as no export covers it.
    EXPECT_EQ(Look(0x401014).Detail, ddModule);
}

// Data below version 500 has no key and no check value: all of it is unit
// records.
TEST(LookupInModule, DataOfOlderVersionsIsReadWithoutACheckValue) {
    TCodeSequence seq;
    seq.Rows = {{0x1000, "/src/app/form1_win.cpp", 40}, {0x1010, "/src/app/form1_win.cpp", 42}};
    seq.End = 0x1040;
    int asked = 0;
    SetDebugPasswordRequest([&](const TBeaconModuleInfo&) {
        ++asked;
        return std::string();
    });
    // Versions 300, 450 and 499 never call the handler. Versions 500 and 5112 each call it once,
    // which makes the two requests counted below.
    for (std::uint16_t version : {300, 450, 499, 500, 5112}) {
        SCOPED_TRACE(version);
        TBeaconModuleInfo m;
        m.Handle = 0x400000;
        m.ImageSize = 0x10000;
        m.ModuleType = mtMainModule;
        m.DataVersion = version;
        m.DebugData = EncodeDebugData({seq}, {{0x1000, "TForm1.Button3Click"}}, version, MakeCipherKey(""));
        EXPECT_TRUE(m.HasDebugData());
        TBeaconDebugInfo info;
        LookupInModule(m, 0x401014, info);
        EXPECT_EQ(info.Detail, ddSourceCode);
        EXPECT_EQ(info.UnitName, "form1_win.cpp");
        EXPECT_EQ(info.ClassName, "TForm1");
        EXPECT_EQ(info.ProcedureName, "Button3Click");
        EXPECT_EQ(info.Line, 42u);
    }
    EXPECT_EQ(asked, 2);  // only enciphered data asks for a password
    SetDebugPasswordRequest(nullptr);
    // Four bytes make no units where they would be a check value.
    TBeaconModuleInfo m;
    m.DataVersion = 5112;
    // For 5112 these four bytes are read as a check value and leave no units; for 450 the same
    // bytes count as unit data.
    m.DebugData = std::string("\x10\xAB\x0F\x00", 4);
    EXPECT_FALSE(m.HasDebugData());
    m.DataVersion = 450;
    EXPECT_TRUE(m.HasDebugData());
}

// What the build writes into either form of the stored data is what a
// module record reads back from it.
TEST(LookupInModule, DebugDataStoredInTheResourceOrTheTrailingBlockIsFound) {
    TCodeSequence seq;
    seq.Rows = {{0x2000, "/src/jobgen/job_list.cpp", 7}};
    seq.End = 0x2010;
    const std::string debug = EncodeDebugData({seq}, {{0x2000, "TJobList.Save"}}, BeaconDataVersion, MakeCipherKey(""));
    std::string stream;
    // The options stream is stored first. The debug data after it comes back as data.Remainder
    // once the options have been loaded.
    TBeaconModuleOptions("", false).SaveToStream(stream);
    struct TCase {
        const char* name;
        std::string stored;
        bool resource;
    };
    const TCase cases[] = {
        {"resource", BuildBeaconResource(45000, {}, stream, debug), true},
        {"trailing block", std::string(100, 'M') + BuildTrailingBlock(45000, stream, debug), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBeaconData data;
        ASSERT_EQ(c.resource ? ParseBeaconResource(c.stored, data) : ParseTrailingBlock(c.stored, data),
                  TBeaconDataStatus::Ok);
        TBeaconModuleOptions options("", false);
        ASSERT_TRUE(LoadOptionsFromBeaconData(data, options));
        TBeaconModuleInfo m;
        m.Handle = 0x400000;
        m.ImageSize = 0x10000;
        // The record's version comes from the parsed data, so the lookup reads the format that was
        // stored.
        m.DataVersion = static_cast<std::uint16_t>(data.Version);
        m.DebugData = data.Remainder;
        TBeaconDebugInfo info;
        LookupInModule(m, 0x402004, info);
        EXPECT_EQ(info.Detail, ddSourceCode);
        EXPECT_EQ(info.UnitName, "job_list.cpp");
        EXPECT_EQ(info.ProcedureName, "Save");
        EXPECT_EQ(info.Line, 7u);
        EXPECT_TRUE(m.KeyAccepted);
    }
}

TEST(FunctionsList, FindsNothingInAnEmptyListOrBeforeTheFirst) {
    TBeaconFunctionsList list;
    // An empty list finds nothing.
    EXPECT_EQ(list.Find(5), nullptr);
    list.Add({"B", 0x200, 0x10});
    list.Add({"A", 0x100, 0x10});
    list.Sort();
    EXPECT_EQ(list.GetItem(0).Name, "A");
    EXPECT_EQ(list.Find(0xFF), nullptr);
    // 0x110 is A's start plus its size and still counts, 0x111 is past it, and 0xFF comes before
    // the first function.
    EXPECT_EQ(list.Find(0x110)->Name, "A");
    EXPECT_EQ(list.Find(0x111), nullptr);
}

}  // namespace
