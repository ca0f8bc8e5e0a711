/*
 * Checks ProcedureName on demangled names, and checks ParseDecodedLines turning a decoded
 * .debug_line listing into sequences with image-relative addresses. It also checks FoldRowsOf on
 * rows of files under a given folder and ParseSymbols on a symbol listing.
 */
#include <gtest/gtest.h>

#include "tools/debugdata/line_table.h"
#include "tools/debugdata/symbols.h"

// Repeats the cases of DebugDataSymbols.ProcedureNamesPartScopeAndProcedure.
TEST(DebugDataTool, ProcedureNamesPartScopeAndProcedure) {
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

TEST(DebugDataTool, ParsesTheDecodedLineListing) {
    // A line ending in ':' gives the full path for the rows that follow, while each row names only
    // the base name; a '-' line number marks a sequence's end address.
    const char* listing =
        "\ntarnix.exe:     file format pei-i386\n\nContents of the .debug_line section:\n\n"
        "form1_win.cpp:\n"
        "File name                            Line number    Starting address    View    Stmt\n"
        "control_win.h                                 38            0x4325b0               x\n"
        "control_win.h                                 39            0x4325b0       1       x\n"
        "control_win.h                                  -            0x4325c0\n"
        "\n/work/main/app/form1_win.cpp:\n"
        "form1_win.cpp                                140            0x401770               x\n"
        "\n/usr/include/c++/bits/unique_ptr.h:\n"
        "unique_ptr.h                                 452            0x401773               x\n"
        "\n/work/main/app/form1_win.cpp:\n"
        "form1_win.cpp                                141            0x401780        \n"
        "form1_win.cpp                                  -            0x401790\n"
        "basic_string.h                                 -                0x29\n";
    // 0x4325b0 - 0x400000 = 0x325b0; the last line, an end at 0x29 with no rows before it, adds no
    // sequence.
    auto seqs = ParseDecodedLines(listing, 0x400000);
    ASSERT_EQ(seqs.size(), 2u);
    ASSERT_EQ(seqs[0].Rows.size(), 1u);  // two rows at one address: the last counts
    EXPECT_EQ(seqs[0].Rows[0].Line, 39u);
    EXPECT_EQ(seqs[0].Rows[0].Address, 0x325b0u);
    EXPECT_EQ(seqs[0].End, 0x325c0u);
    // The second sequence spans three path headers, and its rows take their full paths from those
    // headers, not the rows' base names.
    ASSERT_EQ(seqs[1].Rows.size(), 3u);
    EXPECT_EQ(seqs[1].Rows[1].File, "/usr/include/c++/bits/unique_ptr.h");
    FoldRowsOf(seqs, {"/usr/"});
    EXPECT_EQ(seqs[1].Rows[1].Line, 0u);
    EXPECT_EQ(seqs[1].Rows[2].Line, 141u);
}

TEST(DebugDataTool, ParsesCodeSymbolsOnly) {
    const char* listing =
        "00401770 T TForm1::TForm1()\n"
        "00443fd8 t .ctors.65535\n"
        "00450000 D some_data\n"
        "0040c920 T AVIFileOpenA@16\n"
        "00001000 t below_the_image\n";
    auto procs = ParseSymbols(listing, 0x400000);
    // The .ctors entry, the data symbol and the address below the image base are dropped.
    ASSERT_EQ(procs.size(), 2u);
    EXPECT_EQ(procs[0].Address, 0x1770u);
    EXPECT_EQ(procs[0].Name, "TForm1.TForm1");
    EXPECT_EQ(procs[1].Name, "AVIFileOpenA");
}
