/*
 * Builds one compilation unit's info, abbreviation, range-list and line sections by hand and
 * checks what ReadDwarfProgram makes of them: one TInlinedCall per address range of each inlined
 * call, with its call site, nesting depth and parent call, plus the unit's line table with its
 * paths resolved. A second test feeds cut info, or info naming an unknown abbreviation, and
 * expects EReadError.
 */
#include "tools/debugdata/dwarf_units.h"

#include <gtest/gtest.h>

#include "tests/tools/debugdata/dwarf_bytes.h"

namespace {

// A unit with a function that has an inlined call (a plain range, called
// from file 3 line 12) holding, inside a lexical block, another inlined call
// (a range list, called from file 2 line 77), and a second function.
struct TSample {
    // Raw section bytes held as strings, so a test can cut or alter one member of a copy and then
    // build the sections from it.
    std::string info, abbrev, line, rnglists;
    TDwarfSections Sections() const {
        TDwarfSections s;
        s.Info = info;
        s.Abbrev = abbrev;
        s.Line = line;
        s.RngLists = rnglists;
        return s;
    }
};

TSample Sample() {
    TSample s;
    TDwarfBytes abbrev;
    abbrev.ULeb(1).ULeb(0x11).U8(1).ULeb(0x10).ULeb(0x17).ULeb(0x1b).ULeb(0x08).ULeb(0x11).ULeb(0x01).ULeb(0).ULeb(0);
    abbrev.ULeb(2).ULeb(0x2e).U8(1).ULeb(0x11).ULeb(0x01).ULeb(0x12).ULeb(0x06).ULeb(0).ULeb(0);
    abbrev.ULeb(3)
        .ULeb(0x1d)
        .U8(1)
        .ULeb(0x11)
        .ULeb(0x01)
        .ULeb(0x12)
        .ULeb(0x06)
        .ULeb(0x58)
        .ULeb(0x0b)
        .ULeb(0x59)
        .ULeb(0x05)
        .ULeb(0)
        .ULeb(0);
    abbrev.ULeb(4).ULeb(0x0b).U8(1).ULeb(0).ULeb(0);
    abbrev.ULeb(5)
        .ULeb(0x1d)
        .U8(0)
        .ULeb(0x55)
        .ULeb(0x17)
        .ULeb(0x58)
        .ULeb(0x21)
        .SLeb(2)
        .ULeb(0x59)
        .ULeb(0x0f)
        .ULeb(0)
        .ULeb(0);
    // A zero code ends the abbreviation table.
    abbrev.ULeb(0);
    s.abbrev = abbrev.Bytes();

    TDwarfBytes ranges;
    ranges.U16(5).U8(4).U8(0).U32(0);
    const std::uint32_t listAt = static_cast<std::uint32_t>(ranges.Size()) + 4;
    // Added to the unit's base 0x401000, the pair gives 0x401006 to 0x401008, the first inner
    // range checked below.
    ranges.U8(4).ULeb(6).ULeb(8);        // offset pair from the unit's base
    // 0x401020 with length 4 gives the second inner range, which ends at 0x401024.
    ranges.U8(7).U32(0x401020).ULeb(4);  // start and length
    ranges.U8(0);
    s.rnglists = TDwarfBytes().Unit(ranges).Bytes();

    TDwarfBytes dies;
    dies.ULeb(1).U32(0).Str("/src").U32(0x401000);
    dies.ULeb(2).U32(0x401000).U32(0x40);
    // A start and a length: 0x401004 + 8 gives the outer call's High of 0x40100C.
    dies.ULeb(3).U32(0x401004).U32(8).U8(3).U16(12);
    dies.ULeb(4);
    dies.ULeb(5).U32(listAt).ULeb(77);
    dies.ULeb(0).ULeb(0).ULeb(0);  // block, call, function
    dies.ULeb(2).U32(0x401100).U32(0x10).ULeb(0);
    dies.ULeb(0);
    TDwarfBytes unit;
    unit.U16(5).U8(1).U8(4).U32(0).Raw(dies.Bytes());
    s.info = TDwarfBytes().Unit(unit).Bytes();

    TDwarfBytes ops;
    // Sets 0x401000 and file 3, emits one row, advances by 1 and ends the sequence, so the single
    // sequence ends at 0x401001.
    ops.U8(0).ULeb(5).U8(2).U32(0x401000).U8(4).ULeb(3).U8(1).U8(2).ULeb(1).U8(0).ULeb(1).U8(1);
    s.line = LineProgramV5(ops.Bytes());
    return s;
}

}  // namespace

TEST(DwarfUnits, InlinedCallsKeepTheirCallSiteAndTheCallAroundThem) {
    const TSample sample = Sample();
    const TDwarfProgram p = ReadDwarfProgram(sample.Sections());
    // The call given by a range list yields one entry per range, so two inlined calls give three
    // entries.
    ASSERT_EQ(p.Calls.size(), 3u);
    const TInlinedCall& outer = p.Calls[0];
    EXPECT_EQ(outer.Low, 0x401004u);
    EXPECT_EQ(outer.High, 0x40100Cu);
    EXPECT_EQ(outer.Depth, 1u);
    EXPECT_EQ(outer.Parent, -1);
    EXPECT_EQ(p.Files[outer.File], "/src/a.cpp");
    EXPECT_EQ(outer.Line, 12u);
    for (std::size_t i : {1, 2}) {
        const TInlinedCall& inner = p.Calls[i];
        EXPECT_EQ(inner.Depth, 2u);
        EXPECT_EQ(inner.Parent, 0);  // the lexical block between does not count
        EXPECT_EQ(p.Files[inner.File], "/usr/include/alg.h");
        EXPECT_EQ(inner.Line, 77u);
        EXPECT_GT(inner.Order, outer.Order);
    }
    EXPECT_EQ(p.Calls[1].Low, 0x401006u);
    EXPECT_EQ(p.Calls[1].High, 0x401008u);
    EXPECT_EQ(p.Calls[2].Low, 0x401020u);
    EXPECT_EQ(p.Calls[2].High, 0x401024u);
    // The unit's line table came with it.
    ASSERT_EQ(p.Sequences.size(), 1u);
    ASSERT_EQ(p.Sequences[0].Rows.size(), 1u);
    EXPECT_EQ(p.Files[p.Sequences[0].Rows[0].File], "/src/a.cpp");
    EXPECT_EQ(p.Sequences[0].End, 0x401001u);
}

TEST(DwarfUnits, DamagedInformationRaises) {
    const TSample sample = Sample();
    // Cuts the info at every third length from 1; each cut must throw and must not read past the
    // end.
    for (std::size_t n = 1; n < sample.info.size(); n += 3) {
        TSample cut = sample;
        cut.info = sample.info.substr(0, n);
        EXPECT_THROW(ReadDwarfProgram(cut.Sections()), EReadError) << n;
    }
    TSample unknown = sample;
    unknown.info[12] = 9;  // the first entry's abbreviation, which the table does not have
    EXPECT_THROW(ReadDwarfProgram(unknown.Sections()), EReadError);
}
