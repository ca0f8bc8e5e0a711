/*
 * Checks how a versioned debug-data format lays out its bytes: version predicates decide which
 * layout applies, and each Write function's output must be read back by its Read counterpart
 * through a TByteReader with nothing left over. The predicates gate a skipped block before the
 * unit count, wide line entries, a four-byte check value before enciphered names, and names
 * chained from parts. Line entries are checked both for round trips and for taking the shortest of
 * their 1-, 2-, 4- and 8-byte forms.
 */
#include "crash/capture/callstack/debug_data_format.h"

#include <gtest/gtest.h>

namespace {

// The versions sit on both sides of each gate, as in 404 and 405, 422 and 423, 499 and 500, and
// 501 and 502, so each boundary is tested from both sides.
const std::uint16_t kVersions[] = {300, 404, 405, 422, 423, 450, 499, 500, 501, 502, 5112};

TEST(DebugDataFormat, VersionGatesLieWhereTheLayoutChanges) {
    for (std::uint16_t v : kVersions) {
        SCOPED_TRACE(v);
        // For example, 450 has the skipped block and wide entries but neither enciphered nor
        // chained names, and 5112 has everything except the skipped block.
        EXPECT_EQ(DebugHasSkippedBlock(v), v >= 405 && v <= 499);
        EXPECT_EQ(DebugHasWideEntries(v), v > 422);
        EXPECT_EQ(DebugNamesEnciphered(v), v >= 500);
        EXPECT_EQ(DebugNamesChained(v), v > 501);
    }
}

TEST(DebugDataFormat, OnlyEncipheredDataStartsWithACheckValue) {
    // Four arbitrary bytes stand where the check value goes, followed by the unit data.
    const std::string block = std::string("\x01\x02\x03\x04", 4) + "units";
    for (std::uint16_t v : kVersions) {
        SCOPED_TRACE(v);
        const TDebugDataParts parts = SplitDebugData(block, v);
        if (v >= 500) {
            EXPECT_EQ(parts.CheckValue, block.substr(0, 4));
            EXPECT_EQ(parts.Units, "units");
        } else {
            EXPECT_TRUE(parts.CheckValue.empty());
            EXPECT_EQ(parts.Units, block);
        }
    }
    // Too short for its check value: no units at all.
    EXPECT_TRUE(SplitDebugData("\x10\xAB", 5112).Units.empty());
    EXPECT_TRUE(SplitDebugData("", 450).Units.empty());
}

TEST(DebugDataFormat, TheUnitCountFollowsTheSkippedBlockOfItsVersions) {
    for (std::uint16_t v : kVersions) {
        SCOPED_TRACE(v);
        std::string out;
        WriteUnitCount(out, 7, v);
        // The count takes four bytes, plus four more for an empty skipped block where the version
        // has one.
        EXPECT_EQ(out.size(), DebugHasSkippedBlock(v) ? 8u : 4u);
        // A block with content is skipped by its length.
        std::string stored = DebugHasSkippedBlock(v) ? std::string("\x03\0\0\0abc", 7) : "";
        stored += std::string("\x07\0\0\0", 4);
        TByteReader r(stored);
        EXPECT_EQ(ReadUnitCount(r, v), 7u);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(DebugDataFormat, EntriesReadBackAsWrittenInEveryVersion) {
    // Deltas at the edges of every form: 8 bits, 8 bits with a procedure,
    // 16 bits, 32 bits, the address that does not move, the escape value of
    // the 32-bit form, and the wide form.
    const std::uint32_t lines[] = {1, 2, 4, 5, 8, 9, 32, 33, 0xFFFE, 0xFFFF, 0x10000};
    const std::uint32_t addresses[] = {0, 1, 8, 9, 32, 33, 128, 129, 0xFFE, 0xFFF, 0x1000, 0x10000};
    for (std::uint16_t v : kVersions)
        for (std::uint32_t line : lines)
            for (std::uint32_t address : addresses)
                for (bool procedure : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << v << " line " << line << " address " << address << " " << procedure);
                    std::string out;
                    const bool written = WriteLineEntry(out, v, {line, address, procedure});
                    // Only the wide form holds an address delta above 0x1000,
                    // and it cannot say "no move".
                    const bool fits = address < 0x1000 || (DebugHasWideEntries(v) && address != 0);
                    // ASSERT ends the test at the first combination that differs, so the later
                    // ones are not run.
                    ASSERT_EQ(written, fits);
                    if (!written) {
                        EXPECT_TRUE(out.empty());
                        continue;
                    }
                    TByteReader r(out);
                    TDebugLineEntry e;
                    ReadLineEntry(r, v, e);
                    EXPECT_EQ(e.LineDelta, line);
                    EXPECT_EQ(e.AddressDelta, address);
                    EXPECT_EQ(e.NewProcedure, procedure);
                    EXPECT_EQ(r.Remaining(), 0u);
                }
}

TEST(DebugDataFormat, EntriesTakeTheShortestForm) {
    struct TCase {
        TDebugLineEntry entry;
        std::size_t size;
    };
    const TCase cases[] = {
        {{4, 32, false}, 1},     {{8, 8, true}, 1}, {{5, 32, false}, 2},         {{32, 128, true}, 2},
        {{33, 1, false}, 4},     {{1, 0, true}, 4}, {{0xFFFF, 0xFFF, false}, 8},  // the escape value itself
        {{2, 0x1000, false}, 8},
    };
    for (const TCase& c : cases) {
        std::string out;
        ASSERT_TRUE(WriteLineEntry(out, 5112, c.entry));
        EXPECT_EQ(out.size(), c.size) << c.entry.LineDelta << " " << c.entry.AddressDelta;
    }
    // Where the escape value means nothing, it is an ordinary 32-bit entry.
    std::string out;
    // At 422 the same values take the plain four-byte form.
    ASSERT_TRUE(WriteLineEntry(out, 422, {0xFFFF, 0xFFF, false}));
    EXPECT_EQ(out.size(), 4u);
    // A line delta of 0 or of 0x10001 cannot be written in any form.
    EXPECT_FALSE(WriteLineEntry(out, 5112, {0, 1, false}));
    EXPECT_FALSE(WriteLineEntry(out, 5112, {0x10001, 1, false}));
}

TEST(DebugDataFormat, NamesChainOnlyWhereTheVersionSaysSo) {
    const std::vector<std::string> parts{"TForm1", "Button3Click"};
    for (std::uint16_t v : {501, 502}) {
        SCOPED_TRACE(v);
        std::string out;
        WriteNameParts(out, parts, v);
        out += "rest";
        TByteReader r(out);
        const std::vector<std::string_view> read = ReadNameParts(r, v);
        if (DebugNamesChained(v)) {
            ASSERT_EQ(read.size(), 2u);
            EXPECT_EQ(read[0], "TForm1");
            EXPECT_EQ(read[1], "Button3Click");
            // In the chained form, the first byte holds the first part's length, 6, with the top
            // bit 0x80 set.
            EXPECT_EQ(static_cast<std::uint8_t>(out[0]), 0x80 | 6);
        } else {
            ASSERT_EQ(read.size(), 1u);  // one name only: the caller joins parts before
            EXPECT_EQ(read[0], "TForm1");
        }
        // The reader stops exactly after the names, leaving the bytes appended after them.
        EXPECT_EQ(r.Take(r.Remaining()), "rest");
    }
    // A part is cut to what its length byte can say.
    for (std::uint16_t v : {501, 5112}) {
        std::string out;
        // A 300-byte part is cut to DebugNamePartLimit(v) bytes after its one length byte, and it
        // reads back at that length.
        WriteNameParts(out, {std::string(300, 'x')}, v);
        EXPECT_EQ(out.size(), 1 + DebugNamePartLimit(v));
        TByteReader r(out);
        EXPECT_EQ(ReadNameParts(r, v).at(0).size(), DebugNamePartLimit(v));
    }
}

TEST(DebugDataFormat, UnitHeadersReadBackAsWritten) {
    std::string out;
    // Four fields take 16 bytes and read back in order as first line, start, size and program
    // length.
    WriteUnitHeader(out, {12, 0x1000, 0x20, 5});
    ASSERT_EQ(out.size(), 16u);
    TByteReader r(out);
    const TDebugUnitHeader h = ReadUnitHeader(r);
    EXPECT_EQ(h.FirstLine, 12u);
    EXPECT_EQ(h.Start, 0x1000u);
    EXPECT_EQ(h.Size, 0x20u);
    EXPECT_EQ(h.ProgramLength, 5u);
}

}  // namespace
