/*
 * Hand-assembles DWARF line programs and checks what ReadLineTable decodes from them: the file
 * list, each sequence's rows and its end address, for version 5 and for an older header found at
 * an offset into the section. It also checks that a program cut at any length throws EReadError
 * and that JoinSourcePath gives one normalised path.
 */
#include "tools/debugdata/dwarf_lines.h"

#include <gtest/gtest.h>

#include "tests/tools/debugdata/dwarf_bytes.h"

namespace {

// Extended opcode: a zero byte, the length 5 (opcode byte plus four address bytes), the opcode,
// then the 32-bit address.
std::string SetAddress(std::uint32_t a) { return TDwarfBytes().U8(0).ULeb(5).U8(2).U32(a).Bytes(); }
const std::string kEndSequence("\0\1\1", 3);

struct TRowCase {
    std::uint64_t address;
    std::uint32_t file, line;
};

// The count is ASSERTed, which returns before the loop can index past either vector; SCOPED_TRACE
// tags each failure with its row.
void ExpectRows(const TDwarfSequence& seq, const std::vector<TRowCase>& rows, std::uint64_t end) {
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

// Each row is of the file the program names for it: a sequence that does
// not set its file is in file 1, whatever file the sequence before it ended
// in.
TEST(DwarfLines, EveryRowKeepsTheFileOfItsOwnSequence) {
    TDwarfBytes ops;
    ops.Raw(SetAddress(0x401000)).U8(4).ULeb(3).U8(3).SLeb(9).U8(1);  // file 3, line 10, row
    // Special opcode built as (line step - line base) + line range * address step + opcode base;
    // with line base -5, range 14 and base 13 it adds 1 to the line and 4 to the address.
    ops.U8((1 + 5) + 14 * 4 + 13);                                    // line 11 at +4
    ops.U8(4).ULeb(2).U8(3).SLeb(90).U8(1);                           // file 2, line 101, row
    ops.U8(2).ULeb(8).Raw(kEndSequence);                              // ends at +12
    ops.Raw(SetAddress(0x402000)).U8(3).SLeb(4).U8(1);                // no file set: file 1, line 5
    // Opcode 8 adds the address step of special opcode 255, (255 - 13) / 14 = 17, giving 0x402011;
    // the special opcode after it steps only the line, 5 + 2 = 7.
    ops.U8(8).U8((2 + 5) + 13);                                       // +17, line 7
    ops.U8(9).U16(0x10).Raw(kEndSequence);                            // ends 16 further
    const std::string line = LineProgramV5(ops.Bytes());
    TDwarfSections s;
    s.Line = line;
    const TDwarfLineTable t = ReadLineTable(s, 0, "/ignored");
    ASSERT_EQ(t.Files.size(), 4u);
    EXPECT_EQ(t.Files[0], "/src/a.cpp");
    EXPECT_EQ(t.Files[1], "/usr/include/vec.h");
    EXPECT_EQ(t.Files[2], "/usr/include/alg.h");
    EXPECT_EQ(t.Files[3], "/src/a.cpp");
    ASSERT_EQ(t.Sequences.size(), 2u);
    // The third row shares 0x401004, because changing file and line and then copying a row does
    // not move the address.
    ExpectRows(t.Sequences[0], {{0x401000, 3, 10}, {0x401004, 3, 11}, {0x401004, 2, 101}}, 0x40100C);
    ExpectRows(t.Sequences[1], {{0x402000, 1, 5}, {0x402011, 1, 7}}, 0x402021);
}

TEST(DwarfLines, OlderVersionsCountFilesFromOneAndDirectoriesFromTheUnit) {
    TDwarfBytes header;
    // The signed byte 0xFB is a line base of -5 and the opcode base is 10, so nine standard opcode
    // lengths follow.
    header.U8(1).U8(1).U8(0xFB).U8(14).U8(10).Raw(std::string("\0\1\1\1\1\0\0\0\1", 9));
    header.Str("inc").Str("");  // include directories
    header.Str("m.c").ULeb(0).ULeb(0).ULeb(0).Str("h.h").ULeb(1).ULeb(0).ULeb(0).Str("");
    TDwarfBytes ops;
    ops.Raw(SetAddress(0x1000)).U8(1).U8(4).ULeb(2).U8(3).SLeb(2).U8((0 + 5) + 14 * 2 + 10);
    ops.U8(2).ULeb(2).Raw(kEndSequence);
    TDwarfBytes body;
    body.U16(3).U32(static_cast<std::uint32_t>(header.Size())).Raw(header.Bytes()).Raw(ops.Bytes());
    // Seven bytes of padding put the unit at offset 7, the offset passed to ReadLineTable.
    const std::string line = TDwarfBytes().Raw("padding").Unit(body).Bytes();
    TDwarfSections s;
    s.Line = line;
    const TDwarfLineTable t = ReadLineTable(s, 7, "/build");
    ASSERT_EQ(t.Files.size(), 3u);
    // Older versions count files from 1, so index 0 stays an empty placeholder; directory 0 is the
    // compilation directory passed in, and directory 1 is "inc" under it.
    EXPECT_EQ(t.Files[0], "");
    EXPECT_EQ(t.Files[1], "/build/m.c");
    EXPECT_EQ(t.Files[2], "/build/inc/h.h");
    ASSERT_EQ(t.Sequences.size(), 1u);
    ExpectRows(t.Sequences[0], {{0x1000, 1, 1}, {0x1002, 2, 3}}, 0x1004);
}

TEST(DwarfLines, ACutProgramRaises) {
    const std::string line = LineProgramV5(SetAddress(0x401000) + "\1");
    TDwarfSections s;
    for (std::size_t n = 0; n < line.size(); ++n) {
        const std::string cut = line.substr(0, n);
        s.Line = cut;
        EXPECT_THROW(ReadLineTable(s, 0, ""), EReadError) << n;
    }
}

TEST(DwarfLines, PathsJoinAndLoseTheirDotParts) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/src", "a.cpp", "/src/a.cpp"},
        {"/src", "/usr/include/x.h", "/usr/include/x.h"},
        {"/src/app", "../rt/./x.h", "/src/rt/x.h"},
        {"", "rel/x.h", "rel/x.h"},
        {"C:\\work", "a.cpp", "C:/work/a.cpp"},
        {"./mingw-w64-crt/stdio/..", "x.c", "mingw-w64-crt/x.c"},
    };
    for (auto [dir, name, path] : cases) EXPECT_EQ(JoinSourcePath(dir, name), path) << dir << " " << name;
}
