/*
 * Checks the CPU part of a crash report, which CpuSection builds from a register set, a memory
 * address and a memory reader. The fixture gives a 4 KB block at 0x00120000 in which byte i holds
 * the low byte of i*7, with "Hello, dump!" written at offset 0x800, so every expected hex digit
 * can be worked out by hand. A full section is nine heading lines and then sixteen rows. Each row
 * pairs a 4-byte stack word taken from ESP with 16 memory bytes taken from the address. The dump
 * is shown whole or not at all.
 */
#include "crash/report/assembly/cpu_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rt/string_list.h"
#include "tests/crash/report/assembly/fake_memory_fixture.h"

namespace {

class CpuSectionTest : public ::testing::Test {
protected:
    CpuSectionTest() : options("C:\\app\\tarnix.exe", false) {
        memory.base = 0x00120000;
        memory.bytes.resize(0x1000);
        for (std::size_t i = 0; i < memory.bytes.size(); ++i) memory.bytes[i] = static_cast<std::uint8_t>(i * 7);
        const char text[] = "Hello, dump!";
        // sizeof text - 1 leaves out the terminating zero, so bytes from 0x80C on keep the i*7
        // pattern and show as "T[bi" in the first row.
        std::memcpy(memory.bytes.data() + 0x800, text, sizeof text - 1);
        // The expected lines read this list as EAX 11, EBX 22, ECX 33, EDX 44, EDI 55, ESI 66, ESP
        // and EIP, with ESP at offset 0x100 and EIP at offset 0x800 of the block.
        regs = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00120100, 0x00120800};
    }
    TBeaconModuleOptions options;
    TFakeMemory memory;
    TCpuRegisters regs;
};

TEST_F(CpuSectionTest, RegistersThenSixteenLinesOfStackAndMemory) {
    const std::string text = CpuSection(regs, 0x00120800, memory.Reader(), options);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 25u) << text;
    EXPECT_EQ(lines[0], "Registers:");
    EXPECT_EQ(lines[1], "-----------------------------");
    EXPECT_EQ(lines[2], "EAX: 00000011   EDI: 00000055");
    EXPECT_EQ(lines[3], "EBX: 00000022   ESI: 00000066");
    EXPECT_EQ(lines[4], "ECX: 00000033   ESP: 00120100");
    EXPECT_EQ(lines[5], "EDX: 00000044   EIP: 00120800");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Stack:               Memory Dump:");
    EXPECT_EQ(lines[8], "------------------   " + std::string(75, '-'));
    // Stack word at 00120100: bytes 0x100*7.. = 00 07 0E 15 (little-endian).
    EXPECT_EQ(lines[9],
              "00120100: 150E0700   00120800:  48 65 6C 6C 6F 2C 20 64 75 6D 70 21 54 5B 62 69 Hello, dump!T[bi");
    // The second stack word is made of bytes 0x104..0x107 times 7 (0x71C gives 0x1C, and so on),
    // and the memory column moves on 16 bytes.
    EXPECT_EQ(lines[10].substr(0, 31), "00120104: 312A231C   00120810: ");
    // Sixteen rows step 4 bytes through the stack and 16 through memory: 0x00120100 + 15*4 =
    // 0x0012013C and 0x00120800 + 15*16 = 0x001208F0.
    EXPECT_EQ(lines[24].substr(0, 31), "0012013C: B9B2ABA4   001208F0: ");
    // 96 = 21 for the stack column + 10 for the memory address + 48 for sixteen " XX" bytes + one
    // blank + 16 text characters.
    for (int n = 9; n < 25; ++n) EXPECT_EQ(lines[n].size(), 96u) << lines[n];
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(CpuSectionTest, UnprintableBytesShowAsDots) {
    memory.bytes[0x800] = 0x1F;
    memory.bytes[0x801] = 0x7F;
    memory.bytes[0x802] = 0xC0;
    memory.bytes[0x803] = ' ';
    memory.bytes[0x804] = '~';
    const std::vector<std::string> lines = SplitLines(CpuSection(regs, 0x00120800, memory.Reader(), options));
    EXPECT_EQ(lines[9].substr(31, 16), " 1F 7F C0 20 7E ");
    // The text column starts at 80. 0x1F, 0x7F and 0xC0 become dots, while the blank 0x20 and '~'
    // 0x7E are kept.
    EXPECT_EQ(lines[9].substr(80, 5), "... ~");
}

TEST_F(CpuSectionTest, TheDumpIsLeftOutWhenStackOrMemoryCannotBeRead) {
    struct Case {
        std::uint32_t esp, address;
    } cases[] = {
        {0x00120FC4, 0x00120800},  // 60 of the 64 stack bytes readable
        {0x00120100, 0x00120F01},  // 255 of the 256 memory bytes readable
        {0x00000000, 0x00120800},
    };
    // The block ends at 0x00121000, so ESP 0x00120FC4 leaves 0x3C = 60 bytes and address
    // 0x00120F01 leaves 0xFF = 255. One missing byte drops the whole dump and leaves the column
    // rule as the last line.
    for (const Case& c : cases) {
        TCpuRegisters r = regs;
        r.Esp = c.esp;
        const std::vector<std::string> lines = SplitLines(CpuSection(r, c.address, memory.Reader(), options));
        EXPECT_EQ(lines.size(), 9u) << std::hex << c.esp << " " << c.address;
        EXPECT_EQ(lines.back(), "------------------   " + std::string(75, '-'));
    }
    EXPECT_EQ(SplitLines(CpuSection(regs, 0x00120800, nullptr, options)).size(), 9u);
}

TEST_F(CpuSectionTest, WithoutAContextEveryRegisterIsQuestionMarks) {
    const std::vector<std::string> lines = SplitLines(CpuSection(std::nullopt, 0x00120800, memory.Reader(), options));
    ASSERT_EQ(lines.size(), 9u);
    // A missing value keeps its field eight characters wide, so the row stays 29 characters long
    // like "EAX: 00000011   EDI: 00000055". The dump is left out too.
    EXPECT_EQ(lines[2], "EAX: ????       EDI: ????    ");
    EXPECT_EQ(lines[5], "EDX: ????       EIP: ????    ");
}

TEST_F(CpuSectionTest, TitlesComeFromTheOptionsAndTheStackTitleIsPaddedTo21) {
    options.SetCustomizedTexts(mtCPU_Registers, "Registres");
    options.SetCustomizedTexts(mtCPU_Stack, "Pile");
    options.SetCustomizedTexts(mtCPU_MemoryDump, "Memoire");
    const std::vector<std::string> lines = SplitLines(CpuSection(regs, 0x00120800, memory.Reader(), options));
    EXPECT_EQ(lines[0], "Registres:");
    // The stack title and its colon fill 21 characters ("Pile:" plus 16 blanks) to line up with
    // the dump rows. A longer title gets no padding at all.
    EXPECT_EQ(lines[7], "Pile:                Memoire:");
    options.SetCustomizedTexts(mtCPU_Stack, "A very long stack title");
    EXPECT_EQ(SplitLines(CpuSection(regs, 0x00120800, memory.Reader(), options))[7],
              "A very long stack title:Memoire:");
}

TEST_F(CpuSectionTest, WithoutTheCpuOptionOnlyTheTitleAndALongerRule) {
    options.SetLogOptions(TLogOptions{loSaveModulesSection});
    // The rule is as long as "Registers:", which is ten dashes.
    EXPECT_EQ(CpuSection(regs, 0x00120800, memory.Reader(), options), "Registers:\r\n----------\r\n");
}

}  // namespace
