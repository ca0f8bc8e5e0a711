/*
 * Checks the RTF built for the exception dialog's pages: escaping of text, the general page whose
 * lines are coloured by their shape, and the CPU page built from a real CpuSection over simulated
 * memory. Every document is a fixed header with a font table, a four-colour table and a size line,
 * followed by body lines and a closing brace. BodyLines strips that frame so the tests can compare
 * the body line by line. The CPU tests also check that colour codes placed at fixed columns stay
 * inside short or odd lines.
 */
#include "crash/dialogs/exception/dialog_rich_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crash/report/assembly/cpu_section.h"
#include "rt/string_list.h"

namespace {

// This is the header for charset 204 and an 8-point font. RTF sizes are in half-points, hence
// \fs16, and body text chooses its colour from the table with \cf1 to \cf4.
const std::string kHeader204Lucida8 =
    R"({\rtf1\ansi\ansicpg1252\deff0\deflang1040{\fonttbl{\f0\fmodern\fprq1\fcharset204 Lucida Console;}})"
    "\r\n"
    R"({\colortbl ;\red0\green100\blue100;\red0\green0\blue0;\red40\green40\blue40;\red0\green0\blue160;})"
    "\r\n"
    R"(\f0\fs16)"
    "\r\n";

// The lines between the size line and the closing brace.
std::vector<std::string> BodyLines(const std::string& rtf) {
    // The body starts after the CRLF that ends the \fs size line. The last character must be the
    // closing brace, which is left out.
    const std::size_t start = rtf.find("\\fs");
    const std::size_t body = rtf.find("\r\n", start) + 2;
    EXPECT_EQ(rtf.back(), '}');
    std::vector<std::string> lines;
    std::string rest = rtf.substr(body, rtf.size() - 1 - body);
    // Splits on CRLF. The text after the last break is always kept, so a body that ends in CRLF
    // yields a final empty line.
    for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2))
        lines.push_back(rest.substr(0, at));
    lines.push_back(rest);
    return lines;
}

TEST(DialogRichText, EscapingDoublesBackslashesGuardsBracesAndMarksParagraphs) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {R"(C:\app\x.exe)", R"(C:\\app\\x.exe)"},
        {"{a}", R"(\{a\})"},
        {"one\r\ntwo\r\n", "one\\par\r\ntwo\\par\r\n"},
        {"\\{\r\n}", "\\\\\\{\\par\r\n\\}"},
        // Only the pair is a line break.
        {"a\nb\rc", "a\nb\rc"},
        {"\r\r\n\n", "\r\\par\r\n\n"},
    };
    // Backslashes and braces get a leading backslash. Only CRLF pairs get \par before the break; a
    // lone CR or LF passes through unchanged.
    for (const Case& c : cases) EXPECT_EQ(RtfEscape(c.text), c.escaped) << c.text;
}

TEST(DialogRichText, GeneralDocumentIsHeaderColoursSizeLinesAndBrace) {
    // The first line is always a bold title in colour 1. With a CRLF after it, \b0 follows its
    // \par; without one, \b0 comes straight before the brace.
    EXPECT_EQ(GeneralPageRtf("Bugbeacon 5.1.12\r\n", 204, "Lucida Console", 8),
              kHeader204Lucida8 + "\\cf1\\b Bugbeacon 5.1.12\\par\\b0\r\n}");
    const std::string rtf = GeneralPageRtf("x", 0, "Courier New", 10);
    EXPECT_NE(rtf.find("\\fcharset0 Courier New;}}\r\n"), std::string::npos) << rtf;
    // A 10-point font doubles to \fs20, and charset 0 appears as \fcharset0.
    EXPECT_NE(rtf.find("\r\n\\f0\\fs20\r\n\\cf1\\b x\\b0}"), std::string::npos) << rtf;
}

// A line ending in a colon is a bold title in colour 3, and one starting with a dash is a colour 3
// rule. Otherwise the first colon followed by a space splits a colour 2 name from a colour 4
// value, and a line with neither stays plain.
TEST(DialogRichText, GeneralLinesAreColouredByTheirShape) {
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"Exception:", R"(\cf3\b Exception:\par\b0)"},
        {"ab:", R"(\cf3\b ab:\par\b0)"},
        // The title test counts the escaped line: "\{" is two characters.
        {"{:", R"(\cf3\b \{:\par\b0)"},
        {"Exception: ", R"(\cf2 Exception:\cf4  \par)"},
        {"-----------", R"(\cf3 -----------\par)"},
        {"-a: b", R"(\cf3 -a: b\par)"},
        {"  2.1 Date     : 10:04: x", R"(\cf2   2.1 Date     :\cf4  10:04: x\par)"},
        {"  1.4 Path : C:\\a{b}", R"(\cf2   1.4 Path :\cf4  C:\\a\{b\}\par)"},
        {"Time 10:30", R"(Time 10:30\par)"},
        {"ab:cd", R"(ab:cd\par)"},
        // No colon, no title: an empty line stays a bare paragraph.
        {"", R"(\par)"},
        {"abcd", R"(abcd\par)"},
    };
    // Each shape is tested as the middle line, between a first title line and a last line that
    // gets no \par because no CRLF follows it.
    for (const Case& c : cases) {
        const std::vector<std::string> lines =
            BodyLines(GeneralPageRtf(std::string("First\r\n") + c.line + "\r\nLast", 0, "F", 8));
        ASSERT_EQ(lines.size(), 3u) << c.line;
        EXPECT_EQ(lines[0], R"(\cf1\b First\par\b0)");
        EXPECT_EQ(lines[1], c.shown) << c.line;
        EXPECT_EQ(lines[2], "Last");
    }
}

// Simulated memory for a real CPU section.
struct TFakeMemory {
    std::uint32_t base = 0x00120000;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x1000);
    TMemoryReader Reader() {
        return [this](std::uint32_t address, void* buffer, std::uint32_t size) {
            // A read succeeds only for a range lying wholly inside the 0x1000 bytes from base. The
            // end is summed in 64 bits so that a large size cannot wrap the 32-bit sum.
            if (address < base || address - base + std::uint64_t{size} > bytes.size()) return false;
            std::memcpy(buffer, bytes.data() + (address - base), size);
            return true;
        };
    }
};

class CpuPage : public ::testing::Test {
protected:
    CpuPage() : options("C:\\app\\tarnix.exe", false) {
        // Every byte is its offset times 7 truncated to 8 bits, so stack words are predictable:
        // offset 0x100 gives 00 07 0E 15.
        for (std::size_t i = 0; i < memory.bytes.size(); ++i) memory.bytes[i] = static_cast<std::uint8_t>(i * 7);
        const char text[] = "Hello, {dump}\\!";
        // The text goes to offset 0x800, the dump address, and holds a backslash and braces, so
        // the dump's character column must be escaped. The terminating zero is not copied.
        std::memcpy(memory.bytes.data() + 0x800, text, sizeof text - 1);
    }
    std::string Section(const std::optional<TCpuRegisters>& regs) {
        return CpuSection(regs, 0x00120800, memory.Reader(), options);
    }
    TBeaconModuleOptions options;
    TFakeMemory memory;
    // From the expected lines, the register order is EAX, EBX, ECX, EDX, EDI, ESI, ESP, EIP; ESP
    // and EIP point into the fake memory.
    TCpuRegisters regs{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00120100, 0x00120800};
};

TEST_F(CpuPage, ARealSectionGetsItsColoursAndTheDumpTabStop) {
    const std::string section = Section(regs);
    // The last argument sets the tab stop at 15 twips per unit: 105 gives \tx1575, 7 gives \tx105
    // and 1 gives \tx15.
    const std::string rtf = CpuPageRtf(section, 204, "Lucida Console", 8, 105);
    EXPECT_EQ(rtf.substr(0, kHeader204Lucida8.size()), kHeader204Lucida8);
    const std::vector<std::string> lines = BodyLines(rtf);
    // These are the section's 25 lines plus the empty remainder after its final CRLF.
    ASSERT_EQ(lines.size(), 26u) << rtf;
    const std::string rule75(75, '-');
    const std::vector<std::string> expected = {
        R"(\cf3\b Registers:\par\cf2\b0)",
        R"(\cf3 -----------------------------\par\cf2)",
        R"(EAX: \cf4 00000011\cf2    EDI: \cf4 00000055\cf2 \par)",
        R"(EBX: \cf4 00000022\cf2    ESI: \cf4 00000066\cf2 \par)",
        R"(ECX: \cf4 00000033\cf2    ESP: \cf4 00120100\cf2 \par)",
        R"(EDX: \cf4 00000044\cf2    EIP: \cf4 00120800\cf2 \par)",
        R"(\par)",
        R"(\pard\tx1575\cf3\b Stack:\tab Memory Dump:\par\cf2\b0)",
        R"(\cf3 ------------------\tab )" + rule75 + R"(\par\cf2)",
        // Stack word at 00120100: bytes 0x100*7.. = 00 07 0E 15; the last
        // memory byte, 0x80F*7, is 69 "i".
        R"(00120100: \cf4 150E0700\cf2 \tab 00120800: \cf4  48 65 6C 6C 6F 2C 20 7B 64 75 6D 70 7D 5C 21 69)"
        R"(\cf2  Hello, \{dump\}\\!i\par)",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    // Every dump line is coloured alike; the remainder after the last line
    // break stays empty.
    const std::vector<std::string> raw = SplitLines(section);
    for (std::size_t i = 10; i < 25; ++i) {
        EXPECT_EQ(lines[i].substr(0, 15), raw[i].substr(0, 10) + "\\cf4 ") << i;
        EXPECT_EQ(lines[i].find("\\cf2 \\tab "), 23u) << lines[i];
        EXPECT_EQ(lines[i].find("\\cf2  "), 96u) << lines[i];
    }
    EXPECT_EQ(lines[25], "");
}

TEST_F(CpuPage, SectionsWithoutDumpOrContextStayWellFormed) {
    // Without a context the registers are question marks and no dump follows.
    std::vector<std::string> lines = BodyLines(CpuPageRtf(Section(std::nullopt), 0, "F", 8, 7));
    // The 10 lines are the title, the rule, four register lines, a blank line, the stack title,
    // its rule and the empty remainder.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], R"(EAX: \cf4 ????    \cf2    EDI: \cf4 ????    \cf2 \par)");
    EXPECT_EQ(lines[7], R"(\pard\tx105\cf3\b Stack:\tab Memory Dump:\par\cf2\b0)");
    EXPECT_EQ(lines[9], "");
    // Without the CPU option: a title and a rule only.
    options.SetLogOptions(TLogOptions{loSaveModulesSection});
    lines = BodyLines(CpuPageRtf(Section(regs), 0, "F", 8, 7));
    EXPECT_EQ(lines, (std::vector<std::string>{R"(\cf3\b Registers:\par\cf2\b0)", R"(\cf3 ----------\par\cf2)", ""}));
}

// The raw text goes straight to CpuPageRtf with tab unit 1, laid out so that its line indexes
// match the real section: 2 is a register line, 7 the stack title, 8 its rule, and 9 onward are
// dump lines.
TEST(DialogRichTextCpu, ShortAndOddLinesKeepTheirCodesInsideTheLine) {
    struct Case {
        const char* text;
        std::size_t line;  // from 0
        const char* shown;
    } cases[] = {
        // Past the end: at the end of the text, before the paragraph mark.
        {"1\r\n2\r\nEAX\r\n", 2, R"(EAX\cf4 \cf2 \cf4 \cf2 \par)"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nabcdefghijklmno\r\n", 9,
         R"(abcdefghij\cf4 klmno\cf2 \tab \cf4 \cf2 \par)"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nStack:\r\n", 7, R"(\pard\tx15\cf3\b Stack:\tab \par\cf2\b0)"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n-------------------\r\n", 8,
         R"(\cf3 ------------------\tab \par\cf2)"},
        // An escaped character is never cut: "\{" lies across the 21st
        // character and goes to the title whole.
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nA long stack titles {x}: Dump:", 7,
         R"(\pard\tx15\cf3\b A long stack titles \{\tab x\}: Dump:\cf2\b0)"},
        // A deletion that ends inside an escaped pair takes the pair whole,
        // so no lone backslash or brace is left.
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nabcdefghijklmnopqrst{uvw", 9,
         R"(abcdefghij\cf4 klmnopqr\cf2 \tab uvw\cf4 \cf2 )"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = BodyLines(CpuPageRtf(c.text, 0, "F", 8, 1));
        ASSERT_GT(lines.size(), c.line) << c.text;
        EXPECT_EQ(lines[c.line], c.shown) << c.text;
    }
}

}  // namespace
