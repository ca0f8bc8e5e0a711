/*
 * Checks that TDebugUnitIndex, built once over encoded debug data, answers each lookup exactly as
 * LookupSourceLocation's walk through the whole data does. The comparisons run address by address
 * over random tables in four versions, with and without the key, and over the same data cut at
 * many lengths. A hand-built version 300 case fixes which of two overlapping unit records wins.
 */
#include "crash/capture/callstack/debug_units.h"

#include <gtest/gtest.h>

#include <random>

#include "crash/capture/callstack/debug_data_writer.h"

namespace {

// Line tables of several files and sequences, with gaps between them.
std::string RandomData(std::uint32_t seed, std::uint16_t version, const TCipherKey& key, std::uint32_t& end) {
    std::mt19937 rng(seed);
    std::vector<TCodeSequence> seqs;
    std::vector<TProcedureStart> procs;
    std::uint32_t address = 0x1000;
    const char* files[] = {"src/a_win.cpp", "src/b.cpp", "/usr/include/c++/vector"};
    for (int s = 0; s < 8; ++s) {
        TCodeSequence seq;
        std::uint32_t line = 1 + rng() % 500;
        for (int r = 0; r < 40; ++r) {
            if (r % 9 == 0) procs.push_back({address, "T" + std::to_string(s) + ".P" + std::to_string(r)});
            // One row in four jumps to any line from 1 to 900; the others climb by 1 to 3.
            line = rng() % 4 == 0 ? 1 + rng() % 900 : line + 1 + rng() % 3;
            seq.Rows.push_back({address, files[rng() % 3], line});
            address += 1 + rng() % 60;
        }
        seq.End = address + 2;
        // Sequences are 1 to 300 bytes apart, so some addresses fall between them, and end lies
        // past the last sequence.
        address = seq.End + 1 + rng() % 300;
        seqs.push_back(seq);
    }
    end = address;
    return EncodeDebugUnits(seqs, procs, version, key);
}

void ExpectSameAnswers(std::string_view data, const TDebugNames& names, std::uint32_t end, std::uint32_t step) {
    TDebugUnitIndex index;
    // Build is given the same data and version as the Lookup calls that follow.
    index.Build(data, names.Version);
    // Starting at 0xF00, below the first row at 0x1000, and running 0x40 past end means misses are
    // compared too.
    for (std::uint32_t a = 0xF00; a < end + 0x40; a += step) {
        TSourceLocation whole, indexed;
        const bool found = LookupSourceLocation(data, names, a, whole);
        ASSERT_EQ(index.Lookup(data, names, a, indexed), found) << std::hex << a;
        if (!found) continue;
        ASSERT_EQ(indexed.Unit, whole.Unit) << std::hex << a;
        ASSERT_EQ(indexed.Class, whole.Class) << std::hex << a;
        ASSERT_EQ(indexed.Procedure, whole.Procedure) << std::hex << a;
        ASSERT_EQ(indexed.Line, whole.Line) << std::hex << a;
        ASSERT_EQ(indexed.Offset, whole.Offset) << std::hex << a;
    }
}

TEST(DebugUnitIndex, AnswersAsTheWalkThroughTheWholeDataInEveryVersion) {
    const TCipherKey key = MakeCipherKey("pw");
    for (std::uint16_t version : {5112, 501, 450, 300}) {
        SCOPED_TRACE(version);
        std::uint32_t end = 0;
        const std::string data = RandomData(version, version, key, end);
        ExpectSameAnswers(data, {version, &key}, end, 3);
        // Without the key the names differ in form, not in where they are.
        if (version >= 500) ExpectSameAnswers(data, {version, nullptr}, end, 29);
    }
}

TEST(DebugUnitIndex, AnswersAsTheWalkOnDataCutAnywhere) {
    const TCipherKey key = MakeCipherKey("");
    for (std::uint16_t version : {5112, 450}) {
        std::uint32_t end = 0;
        const std::string data = RandomData(7, version, key, end);
        // The step is 1 + cut / 9, so short cuts are tried byte by byte and long ones about every
        // ninth of their length.
        for (std::size_t cut = 0; cut < data.size(); cut += 1 + cut / 9) {
            SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(cut));
            ExpectSameAnswers(std::string_view(data).substr(0, cut), {version, &key}, end, 97);
        }
    }
}

TEST(DebugUnitIndex, OfTwoRecordsThatHoldAnAddressTheFirstInTheDataCounts) {
    // Version 300: plain counts, names scrambled. "b" [0x150, 0x180) comes
    // first in the data, "a" [0x100, 0x200) second; neither has a program.
    auto put32 = [](std::string& s, std::uint32_t v) {
        // Appends v low byte first.
        for (int i = 0; i < 4; ++i, v >>= 8) s += static_cast<char>(v & 0xFF);
    };
    std::string data;
    put32(data, 2);
    for (auto [name, line, start, size] : {std::tuple{'b', 10u, 0x150u, 0x30u}, std::tuple{'a', 20u, 0x100u, 0x100u}}) {
        data += '\1';
        data += static_cast<char>(name ^ kDebugNameScramble);
        put32(data, line);
        put32(data, start);
        put32(data, size);
        put32(data, 0);
    }
    TDebugUnitIndex index;
    index.Build(data, 300);
    struct TCase {
        std::uint32_t rva;
        const char* unit;
        std::uint32_t line;
    };
    // 0x160 lies in both records and gets "b", the first in the data; 0x120 and 0x190 lie only in
    // "a".
    for (const TCase& c : {TCase{0x160, "b.cpp", 10}, TCase{0x120, "a.cpp", 20}, TCase{0x190, "a.cpp", 20}}) {
        TSourceLocation w;
        ASSERT_TRUE(index.Lookup(data, {300, nullptr}, c.rva, w)) << std::hex << c.rva;
        EXPECT_EQ(w.Unit, c.unit);
        EXPECT_EQ(w.Line, c.line);
    }
    TSourceLocation none;
    // 0x200 is a's start plus its size, just outside its half-open range, and 0xFF comes before
    // both records.
    EXPECT_FALSE(index.Lookup(data, {300, nullptr}, 0x200, none));
    EXPECT_FALSE(index.Lookup(data, {300, nullptr}, 0xFF, none));
}

}  // namespace
