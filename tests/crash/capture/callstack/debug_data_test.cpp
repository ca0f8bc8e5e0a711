#include "crash/capture/callstack/debug_data.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "crash/capture/callstack/debug_data_writer.h"

namespace {

struct Expected {
    std::string unit, klass, procedure;
    std::uint32_t line;
};

// What a lookup must give for every address: the row that covers it and the
// last procedure started at or before it.
Expected Reference(const std::vector<TCodeSequence>& seqs, const std::vector<TProcedureStart>& procs, std::uint32_t a) {
    // e{} zero-fills the line and leaves all three names empty, which is what an address with no
    // row, or no earlier procedure, expects.
    Expected e{};
    for (const auto& seq : seqs)
        for (std::size_t i = 0; i < seq.Rows.size(); ++i) {
            // A row runs up to the next row's address, and the last row runs up to its sequence's
            // End; rows at 0x1000 and 0x1020 give the first one [0x1000, 0x1020).
            std::uint32_t end = i + 1 < seq.Rows.size() ? seq.Rows[i + 1].Address : seq.End;
            if (a >= seq.Rows[i].Address && a < end) {
                // Only the part after the last '/' is kept; with no '/' find_last_of gives npos,
                // npos + 1 wraps to 0, and the whole name stays.
                e.unit = seq.Rows[i].File.substr(seq.Rows[i].File.find_last_of('/') + 1);
                e.line = seq.Rows[i].Line;
            }
        }
    const TProcedureStart* best = nullptr;
    for (const auto& p : procs)
        if (p.Address <= a && (!best || p.Address > best->Address)) best = &p;
    if (best) {
        // Only the first dot splits: "TForm1.FormCreate0_0" gives class "TForm1" and procedure
        // "FormCreate0_0", and a name with no dot has no class.
        std::size_t dot = best->Name.find('.');
        e.klass = dot == std::string::npos ? "" : best->Name.substr(0, dot);
        e.procedure = dot == std::string::npos ? best->Name : best->Name.substr(dot + 1);
        if (!e.procedure.empty() && e.procedure[0] == '@') e.procedure[0] = '_';  // as shown in reports
    }
    return e;
}

// A line table that goes up and down, changes files and has gaps, as an
// optimising compiler writes them.
void MakeTable(std::uint32_t seed, std::vector<TCodeSequence>& seqs, std::vector<TProcedureStart>& procs) {
    // A fixed seed makes each table reproducible, so a failing address can be replayed.
    std::mt19937 rng(seed);
    std::uint32_t address = 0x1000;
    const char* files[] = {"src/app/form1_win.cpp", "/usr/include/c++/bits/basic_string.h", "rt/strings.cpp"};
    const char* names[] = {"TForm1.FormCreate", "ParseSettings", "TApplication.HandleException", "@anon"};
    // Six sequences of 60 rows each. proc restarts at 0 in each sequence, so starts fall on rows
    // 0, 17, 34 and 51 and use the four names in turn, each made unique by the sequence and row
    // numbers.
    for (int s = 0; s < 6; ++s) {
        TCodeSequence seq;
        std::uint32_t line = 10 + rng() % 300;
        int proc = 0;
        for (int r = 0; r < 60; ++r) {
            if (r % 17 == 0)
                procs.push_back({address, std::string(names[proc++ % 4]) + std::to_string(s) + "_" + std::to_string(r)});
            int kind = static_cast<int>(rng() % 10);
            if (kind < 6) line += 1 + rng() % 5;
            else if (kind < 8) line -= std::min<std::uint32_t>(line - 1, rng() % 20);
            else if (kind == 8) line += 70000;  // beyond any short delta
            // About eight rows in ten use the first file, and the rest use one of the other two.
            seq.Rows.push_back({address, files[rng() % 10 < 8 ? 0 : 1 + rng() % 2], line});
            // Most steps are 1 to 40 bytes; about one in seven is up to 5000, giving rows that
            // cover long stretches.
            address += 1 + (rng() % 7 == 0 ? rng() % 5000 : rng() % 40);
        }
        // The last row covers 3 bytes past its start. The next sequence begins 16 bytes later, or
        // 200000 bytes later after sequence 3, which leaves one wide gap.
        seq.End = address + 3;
        address = seq.End + (s == 3 ? 200000 : 16);
        seqs.push_back(seq);
    }
}

}  // namespace

TEST(DebugData, EveryAddressFindsItsRowAndProcedureInEveryVersion) {
    const TCipherKey key = MakeCipherKey("");
    for (std::uint16_t version : {5112, 501, 450, 300}) {
        SCOPED_TRACE(version);
        for (std::uint32_t seed : {1u, 2u}) {
            std::vector<TCodeSequence> seqs;
            std::vector<TProcedureStart> procs;
            MakeTable(seed, seqs, procs);
            const std::string data = EncodeDebugUnits(seqs, procs, version, key);
            const TDebugNames names{version, &key};
            int checked = 0;
            for (const auto& seq : seqs)
                for (std::uint32_t a = seq.Rows.front().Address; a < seq.End; a += 13) {
                    TSourceLocation where;
                    ASSERT_TRUE(LookupSourceLocation(data, names, a, where)) << a;
                    Expected e = Reference(seqs, procs, a);
                    ASSERT_EQ(where.Unit, e.unit) << a;
                    ASSERT_EQ(where.Line, e.line) << a;
                    ASSERT_EQ(where.Procedure, e.procedure) << a;
                    ASSERT_EQ(where.Class, e.klass) << a;
                    ++checked;
                }
            // More than 500 checks show the loops really walked the tables.
            EXPECT_GT(checked, 500);
            TSourceLocation none;
            // 0x10 lies below the first row at 0x1000, and End + 1 lies past the last sequence, so
            // neither is covered.
            EXPECT_FALSE(LookupSourceLocation(data, names, 0x10, none));
            EXPECT_FALSE(LookupSourceLocation(data, names, seqs.back().End + 1, none));
        }
    }
}

TEST(DebugData, OffsetCountsLinesFromTheProcedureStart) {
    // One sequence of three rows in [0x100, 0x130). Its third line, 30, lies below the procedure's
    // first line, 35.
    std::vector<TCodeSequence> seqs{{{{0x100, "a.cpp", 35}, {0x110, "a.cpp", 42}, {0x120, "a.cpp", 30}}, 0x130}};
    std::vector<TProcedureStart> procs{{0x100, "TThing.Run"}};
    const TCipherKey key = MakeCipherKey("pw");
    const std::string data = EncodeDebugUnits(seqs, procs, 5112, key);
    TSourceLocation w;
    ASSERT_TRUE(LookupSourceLocation(data, {5112, &key}, 0x115, w));
    EXPECT_EQ(w.Line, 42u);
    EXPECT_EQ(w.Offset, 7u);
    EXPECT_EQ(w.Class, "TThing");
    EXPECT_EQ(w.Procedure, "Run");
    ASSERT_TRUE(LookupSourceLocation(data, {5112, &key}, 0x125, w));  // a line above the start
    EXPECT_EQ(w.Line, 30u);
    // Below the start line the offset is 0, not a negative or wrapped count.
    EXPECT_EQ(w.Offset, 0u);
    EXPECT_EQ(w.Procedure, "Run");
}

TEST(DebugData, TheKeyDecidesWhetherNamesCanBeRead) {
    std::vector<TCodeSequence> seqs{{{{0x100, "dir/unit", 5}}, 0x110}};
    const TCipherKey right = MakeCipherKey("secret"), wrong = MakeCipherKey("guess");
    const std::string data = EncodeDebugUnits(seqs, {{0x100, "TA.B"}}, 5112, right);
    // A check value made from one key is accepted only with that same key.
    EXPECT_TRUE(DebugKeyAccepted(DebugKeyCheckValue(right), right));
    EXPECT_FALSE(DebugKeyAccepted(DebugKeyCheckValue(right), wrong));
    TSourceLocation w;
    ASSERT_TRUE(LookupSourceLocation(data, {5112, &right}, 0x105, w));
    EXPECT_EQ(w.Unit, "unit.cpp");  // no extension: ".cpp" is added
    EXPECT_EQ(w.Class, "TA");
    // A null key still finds the row and its line; only the names stay in raw form.
    ASSERT_TRUE(LookupSourceLocation(data, {5112, nullptr}, 0x105, w));
    EXPECT_EQ(w.Unit[0], '?');  // "?" and the Base64 of the raw bytes
    // "unit" is 4 bytes, and Base64 of 4 bytes is 8 characters with padding, after the one leading
    // "?".
    EXPECT_EQ(w.Unit.size(), 1u + 8u);
    EXPECT_EQ(w.Line, 5u);
}

TEST(DebugData, HandMadeEntriesOfEveryForm) {
    // Version 450: a skipped block first, names scrambled.
    auto name = [](const std::string& n) {
        // Each name is one length byte followed by its characters, each XORed with
        // kDebugNameScramble.
        std::string s(1, static_cast<char>(n.size()));
        for (char c : n) s += static_cast<char>(c ^ kDebugNameScramble);
        return s;
    };
    std::string program;
    program += static_cast<char>(0x05);                                    // P: proc, line+1, addr+2
    program += name("T.P");
    program += static_cast<char>(0x40 | 0x06);                              // line+2, addr+4
    program += std::string("\x33\x28", 2);                                  // 16 bits: line+6, addr+4, no proc
    program += std::string("\x0F\x00\xF0\xFF", 4) + name(".Q");             // 32 bits: proc, line+1, addr 0
    program += std::string("\xEB\xFF\xEF\xFF\x09\x00\x63\x00", 8);        // escape: line+10, addr+100
    std::string data = std::string("\x04\x00\x00\x00XXXX", 8);            // skipped block
    data += std::string("\x01\x00\x00\x00", 4) + name("u.pas");
    // put32 appends the value low byte first.
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) data += static_cast<char>(v >> (8 * i)); };
    put32(10);      // first line
    put32(0x1000);  // start
    put32(200);     // size
    put32(static_cast<std::uint32_t>(program.size()));
    data += program;
    struct Case {
        std::uint32_t address, line;
        const char* procedure;
    };
    const Case cases[] = {
        {0x1000, 10, ""}, {0x1001, 10, ""}, {0x1002, 11, "P"}, {0x1006, 13, "P"},
        {0x1009, 13, "P"}, {0x100A, 20, "Q"}, {0x100A + 99, 20, "Q"}, {0x100A + 100, 30, "Q"}, {0x1000 + 199, 30, "Q"},
    };
    for (const Case& c : cases) {
        TSourceLocation w;
        ASSERT_TRUE(LookupSourceLocation(data, {450, nullptr}, c.address, w)) << std::hex << c.address;
        EXPECT_EQ(w.Unit, "u.pas");
        EXPECT_EQ(w.Line, c.line) << std::hex << c.address;
        EXPECT_EQ(w.Procedure, c.procedure) << std::hex << c.address;
        // Q's stored name ".Q" has no class part, yet the class "T" from "T.P" is expected to
        // carry over.
        if (*c.procedure) {
            EXPECT_EQ(w.Class, "T");
        }
    }
}

TEST(DebugData, CutDataNeverReadsPastItsEnd) {
    std::vector<TCodeSequence> seqs;
    std::vector<TProcedureStart> procs;
    MakeTable(7, seqs, procs);
    const TCipherKey key = MakeCipherKey("");
    const std::string data = EncodeDebugUnits(seqs, procs, 5112, key);
    // Every seventh length from 0 up to short of the whole data. The result is ignored: the test
    // only needs each call to return without reading outside the cut.
    for (std::size_t n = 0; n < data.size(); n += 7) {
        std::string cut = data.substr(0, n);  // its own buffer, so ASan sees an overrun
        TSourceLocation w;
        // The last covered address makes the lookup walk as far into the data as it can.
        LookupSourceLocation(cut, {5112, &key}, seqs.back().End - 1, w);
    }
}

TEST(DebugData, RowsWithoutALineKeepTheProceduresThatStartInThem) {
    // A routine made of inlined library code first, then a line of its own;
    // another routine that starts inside library code.
    std::vector<TCodeSequence> seqs{{{{0x100, "lib.h", 0},
                                      {0x110, "a.cpp", 20},
                                      {0x120, "lib.h", 0},
                                      {0x130, "a.cpp", 40}},
                                     0x140}};
    // Second starts at 0x124, inside the line-0 row [0x120, 0x130).
    std::vector<TProcedureStart> procs{{0x100, "First"}, {0x124, "Second"}};
    const TCipherKey key = MakeCipherKey("");
    const std::string data = EncodeDebugUnits(seqs, procs, 5112, key);
    const std::tuple<std::uint32_t, std::uint32_t, const char*> cases[] = {
        {0x100, 20, "First"},   // before the first own row: that row's line
        {0x122, 20, "First"},   // library code: the line that used it
        {0x124, 20, "Second"},  // a routine that starts inside library code
        {0x135, 40, "Second"},
    };
    for (auto [address, line, procedure] : cases) {
        TSourceLocation w;
        ASSERT_TRUE(LookupSourceLocation(data, {5112, &key}, address, w)) << std::hex << address;
        EXPECT_EQ(w.Line, line) << std::hex << address;
        EXPECT_EQ(w.Procedure, procedure) << std::hex << address;
    }
}

TEST(DebugData, AProcedureThatStartsWhereNoLineIsKnownNamesTheCodeAfterIt) {
    // A split-off part whose first bytes have no line: its name still
    // counts from the first row on. A procedure before the code of an
    // earlier sequence does not.
    std::vector<TCodeSequence> seqs{{{{0x100, "a.cpp", 5}}, 0x120}, {{{0x140, "a.cpp", 9}}, 0x160},
                                    {{{0x160, "a.cpp", 20}}, 0x170}};
    // TPart.Run starts at 0x130, in the gap between the first sequence's End at 0x120 and the
    // second sequence's start at 0x140.
    std::vector<TProcedureStart> procs{{0x100, "First"}, {0x130, "TPart.Run"}};
    const TCipherKey key = MakeCipherKey("");
    const std::string data = EncodeDebugUnits(seqs, procs, 5112, key);
    // TPart.Run names the second sequence, whose first row follows it. It does not name the third,
    // which starts at 0x160 right where the second ends. So at 0x165 both names are empty, unlike
    // Reference's last-start rule.
    const std::tuple<std::uint32_t, const char*, const char*> cases[] = {
        {0x110, "", "First"},
        {0x150, "TPart", "Run"},
        {0x165, "", ""},  // a sequence of its own, right after another: nothing started before it
    };
    for (auto [address, klass, procedure] : cases) {
        TSourceLocation w;
        ASSERT_TRUE(LookupSourceLocation(data, {5112, &key}, address, w)) << std::hex << address;
        EXPECT_EQ(w.Class, klass) << std::hex << address;
        EXPECT_EQ(w.Procedure, procedure) << std::hex << address;
    }
}
