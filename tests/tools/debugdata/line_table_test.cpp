#include "tools/debugdata/line_table.h"

#include <gtest/gtest.h>

namespace {

enum : TFileIndex { kOwn, kSystem, kOwnHeader, kAlgorithm };

// Files: our a.cpp and h.h, the system's v.h and algo.h.
TDwarfProgram Program() {
    TDwarfProgram p;
    p.Files = {"/p/a.cpp", "/usr/v.h", "/p/h.h", "/usr/algo.h"};
    return p;
}

TInlinedCall Call(std::uint64_t low, std::uint64_t high, std::uint32_t depth, TFileIndex file, std::uint32_t line,
                  std::int64_t parent = -1, std::uint64_t order = 0) {
    TInlinedCall c;
    c.Low = low;
    c.High = high;
    c.Depth = depth;
    c.File = file;
    c.Line = line;
    c.Parent = parent;
    c.Order = order;
    return c;
}

struct TRow {
    std::uint32_t address;
    const char* file;
    std::uint32_t line;
};

void ExpectRows(const TCodeSequence& seq, const std::vector<TRow>& rows, std::uint32_t end) {
    ASSERT_EQ(seq.Rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seq.Rows[i].Address, rows[i].address);
        EXPECT_EQ(seq.Rows[i].File, rows[i].file);
        EXPECT_EQ(seq.Rows[i].Line, rows[i].line);
    }
    EXPECT_EQ(seq.End, end);
}

}  // namespace

TEST(SourceLines, CodeCountsAsTheOutermostPlaceInOurSources) {
    TDwarfProgram p = Program();
    p.Sequences.push_back({{{0x401000, kOwn, 9},
                            {0x401000, kOwn, 10},       // of two rows at an address, the last
                            {0x401004, kSystem, 100},   // library code inlined at a.cpp:20
                            {0x401008, kOwnHeader, 5},  // our helper inlined at a.cpp:21 ...
                            {0x40100C, kSystem, 200},   // ... with library code inlined at h.h:6
                            {0x401010, kOwn, 11},
                            {0x401014, kSystem, 300},  // library code no inlined call covers
                            {0x401018, kOwn, 12}},
                           0x401020});
    p.Calls = {Call(0x401004, 0x401008, 1, kOwn, 20), Call(0x401008, 0x401010, 1, kOwn, 21, -1, 1),
               Call(0x40100C, 0x401010, 2, kOwnHeader, 6, 1, 2)};
    const auto seqs = SourceLines(p, 0x400000, SourcesUnder("/p"));
    ASSERT_EQ(seqs.size(), 1u);
    ExpectRows(seqs[0],
               {{0x1000, "/p/a.cpp", 10},
                {0x1004, "/p/a.cpp", 20},
                {0x1008, "/p/a.cpp", 21},
                {0x1010, "/p/a.cpp", 11},
                {0x1014, "/usr/v.h", 300},
                {0x1018, "/p/a.cpp", 12}},
               0x1020);
}

TEST(SourceLines, LibraryCodeKeepsOneRowUnlessOurCodeIsInlinedIntoIt) {
    TDwarfProgram p = Program();
    // A library template instance, with a library helper inlined.
    p.Sequences.push_back({{{0x402000, kAlgorithm, 50}, {0x402008, kAlgorithm, 55}}, 0x402020});
    // A library template with our lambda inlined at algo.h:62.
    p.Sequences.push_back({{{0x403000, kAlgorithm, 60}, {0x403004, kOwn, 30}, {0x403008, kAlgorithm, 61}}, 0x403010});
    // Code the linker dropped.
    p.Sequences.push_back({{{0x1000, kOwn, 1}}, 0x1010});
    p.Calls = {Call(0x402008, 0x402010, 1, kAlgorithm, 56), Call(0x403004, 0x403008, 1, kAlgorithm, 62),
               Call(0x10, 0x20, 1, kOwn, 3)};
    const auto seqs = SourceLines(p, 0x400000, SourcesUnder("/p"));
    ASSERT_EQ(seqs.size(), 2u);
    ExpectRows(seqs[0], {{0x2000, "/usr/algo.h", 50}}, 0x2020);
    ExpectRows(seqs[1], {{0x3000, "/usr/algo.h", 60}, {0x3004, "/p/a.cpp", 30}, {0x3008, "/usr/algo.h", 61}}, 0x3010);
}

TEST(SourceLines, TheInnermostCallIsTheOneWithTheSmallestRange) {
    TDwarfProgram p = Program();
    p.Sequences.push_back({{{0x401000, kSystem, 7}}, 0x401010});
    // Two inlined calls overlap (as optimised code's ranges do); the chain
    // runs out from the smaller one. Of two of one size the later counts.
    p.Calls = {Call(0x401000, 0x401010, 1, kOwn, 40, -1, 0), Call(0x401004, 0x401008, 1, kOwn, 41, -1, 1),
               Call(0x401008, 0x40100C, 1, kOwn, 42, -1, 2), Call(0x401008, 0x40100C, 1, kOwn, 43, -1, 3)};
    const auto seqs = SourceLines(p, 0x400000, SourcesUnder("/p"));
    ASSERT_EQ(seqs.size(), 1u);
    ExpectRows(seqs[0],
               {{0x1000, "/p/a.cpp", 40}, {0x1004, "/p/a.cpp", 41}, {0x1008, "/p/a.cpp", 43}, {0x100C, "/p/a.cpp", 40}},
               0x1010);
}

TEST(SourceLines, SourcesUnderAFolderAreThoseBelowIt) {
    const TOwnSource own = SourcesUnder("/work/tarnix");
    EXPECT_TRUE(own("/work/tarnix/rt/strings.h"));
    EXPECT_FALSE(own("/work/tarnix2/x.cpp"));
    EXPECT_FALSE(own("/usr/include/stdio.h"));
    EXPECT_FALSE(own(""));
}
