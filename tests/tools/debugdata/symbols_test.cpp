/*
 * Checks how ProcedureName turns demangled or decorated symbol names into scope-dot-procedure
 * form, dropping parameters, return types, @ suffixes and compiler clone suffixes. It also checks
 * that ParseSymbols makes addresses relative to the image base and drops data symbols, a .ctors
 * entry and a symbol below the base.
 */
#include "tools/debugdata/symbols.h"

#include <gtest/gtest.h>

// Only the last :: before the procedure becomes a dot; those inside templates, lambdas and outer
// scopes stay, and a dot inside template arguments becomes an underscore.
TEST(DebugDataSymbols, ProcedureNamesPartScopeAndProcedure) {
    const std::pair<const char*, const char*> cases[] = {
        {"TForm1::Button3Click()", "TForm1.Button3Click"},
        {"driver::TProcess::Start(std::__cxx11::basic_string<char> const&, int) const", "driver::TProcess.Start"},
        {"ParseSettings(std::basic_string_view<char, std::char_traits<char> >)", "ParseSettings"},
        {"std::vector<int, std::allocator<int> >::_M_realloc_insert<int const&>(int*, int const&)",
         "std::vector<int, std::allocator<int> >._M_realloc_insert<int const&>"},
        {"(anonymous namespace)::Pieces(TCodeSequence const&)", "(anonymous namespace).Pieces"},
        {"TForm1::TForm1()::{lambda()#1}::operator()() const", "TForm1::TForm1()::{lambda()#1}.operator()"},
        {"AVIFileOpenA@16", "AVIFileOpenA"},
        {"main", "main"},
        {"float_cast<1.5>()", "float_cast<1_5>"},
        {"void std::__sort<int*>(int*, int*)", "std.__sort<int*>"},
        {"std::pair<int, int> Split<int>(int)", "Split<int>"},
        {"TFoo::operator bool() const", "TFoo.operator bool"},
        {"operator new(unsigned int)", "operator new"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ProcedureName(in), out) << in;
}

// GCC moves throw paths into ".cold" parts and specialises copies of
// functions; each keeps the name of the function it came from.
TEST(DebugDataSymbols, SplitOffPartsAreNamedAfterTheirFunction) {
    // Clone markers may stack and may carry a number, and a .cold after an @16 suffix is removed
    // together with it.
    const std::pair<const char*, const char*> cases[] = {
        {"TForm1::FormCreate() [clone .cold]", "TForm1.FormCreate"},
        {"TForm1::TForm1()::{lambda()#1}::operator()() const [clone .cold]",
         "TForm1::TForm1()::{lambda()#1}.operator()"},
        {"(anonymous namespace)::Lines(std::initializer_list<char const*>) [clone .constprop.0]",
         "(anonymous namespace).Lines"},
        {"Scan(int) [clone .constprop.0] [clone .isra.0] [clone .cold]", "Scan"},
        {"WinMain@16.cold", "WinMain"},
        {"TWinControl::StdWndProc(HWND__*, unsigned int, unsigned int, long)@16.cold", "TWinControl.StdWndProc"},
        {"__mingwthr_run_key_dtors.part.0", "__mingwthr_run_key_dtors"},
        {"__pformat_emit_xfloat.isra.0", "__pformat_emit_xfloat"},
        {"helper.cold.3", "helper"},
        {"hold.cold_path", "hold_cold_path"},  // not a clone
    };
    for (auto [in, out] : cases) EXPECT_EQ(ProcedureName(in), out) << in;
}

TEST(DebugDataSymbols, ParsesCodeSymbolsOnly) {
    const char* listing =
        "00401770 T TForm1::TForm1()\n"
        "00443fd8 t .ctors.65535\n"
        "00450000 D some_data\n"
        "0040c920 T AVIFileOpenA@16\n"
        "00441990 t WinMain@16.cold\n"
        "00001000 t below_the_image\n";
    // 0x00401770 - 0x400000 = 0x1770; of six lines the data symbol, the .ctors entry and the one
    // below the base drop out, leaving three.
    auto procs = ParseSymbols(listing, 0x400000);
    ASSERT_EQ(procs.size(), 3u);
    EXPECT_EQ(procs[0].Address, 0x1770u);
    EXPECT_EQ(procs[0].Name, "TForm1.TForm1");
    EXPECT_EQ(procs[1].Name, "AVIFileOpenA");
    EXPECT_EQ(procs[2].Name, "WinMain");
}
