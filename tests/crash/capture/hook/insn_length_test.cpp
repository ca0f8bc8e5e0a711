/*
 * Checks the x86 decoder against hand-listed 32-bit encodings. DecodeInstruction fills a
 * TInstruction with the instruction's length, whether its opcode was recognised, and where any
 * relative displacement sits. InstructionLength returns only the length, and 0 when the bytes run
 * out. Each case is parsed from hex by Bytes and is mostly copied into a heap buffer of exactly
 * its size, so that the address sanitizer sees any read beyond the instruction. RoutineSize builds
 * on the decoder by walking instructions until a return, and its cases pin down how the available
 * bytes and the length limit bound that walk.
 */
#include "crash/capture/hook/insn_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "tests/crash/capture/hook/hex_bytes.h"

using hook::DecodeInstruction;
using hook::InstructionLength;
using hook::RoutineSize;
using hook::TInstruction;
using hook::TRelative;

namespace {

// Exactly `bytes` on the heap, so that the sanitizer sees any read past them.
std::unique_ptr<std::uint8_t[]> Exact(const std::vector<std::uint8_t>& bytes) {
    // This is a separate allocation rather than the vector's own storage, because a vector's
    // capacity may exceed its size and so hide a read past the last byte from the sanitizer.
    auto p = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p.get());
    return p;
}

// One row of kLengths: the hex encoding, the length it must decode to, and a label printed with
// any failure.
struct TLengthCase {
    const char* Hex;
    std::size_t Length;
    const char* What;
};

// Encodings as the GNU assembler produces them.
const TLengthCase kLengths[] = {
    // plain one-byte and register forms
    {"90", 1, "nop"},
    {"c3", 1, "ret"},
    {"55", 1, "push ebp"},
    {"8b ff", 2, "mov edi,edi"},
    {"89 e5", 2, "mov ebp,esp"},
    {"9b", 1, "fwait stands alone"},
    {"d6", 1, "salc"},
    // ModRM, SIB and displacement forms
    {"8b 00", 2, "mov eax,[eax]"},
    {"8b 44 24 04", 4, "SIB with disp8"},
    {"8b 4c 8d f8", 4, "scaled index with disp8"},
    {"8b 80 00 01 00 00", 6, "disp32"},
    {"8b 05 00 10 40 00", 6, "mod 0 rm 5: absolute disp32"},
    {"8b 04 85 00 10 40 00", 7, "SIB without base: disp32"},
    {"8b 84 24 00 01 00 00", 7, "SIB with disp32"},
    {"c7 84 24 00 01 00 00 78 56 34 12", 11, "SIB, disp32 and imm32"},
    {"8d b4 26 00 00 00 00", 7, "lea padding"},
    // 16-bit addressing under 0x67
    {"67 8b 46 02", 4, "[bp+2]"},
    {"67 8b 06 34 12", 5, "mod 0 rm 6: disp16"},
    {"67 8b 87 00 01", 5, "disp16"},
    {"67 8b 04", 3, "[si], no SIB"},
    {"67 a1 18 00", 4, "moffs16"},
    // prefixes
    {"64 a1 18 00 00 00", 6, "fs moffs32"},
    {"64 8b 0d 00 00 00 00", 7, "fs disp32"},
    {"26 8b 00", 3, "es"},
    {"36 8b 00", 3, "ss"},
    {"65 a1 00 00 00 00", 6, "gs"},
    {"f0 0f b1 11", 4, "lock cmpxchg"},
    {"f3 a5", 2, "rep movsd"},
    {"f2 ae", 2, "repne scasb"},
    {"f3 c3", 2, "rep ret"},
    {"2e ff 24 85 00 10 40 00", 8, "cs jmp [table]"},
    {"66 90", 2, "xchg ax,ax"},
    {"66 2e 0f 1f 84 00 00 00 00 00", 10, "nopw cs"},
    // immediates
    {"04 7f", 2, "add al,imm8"},
    {"05 78 56 34 12", 5, "add eax,imm32"},
    {"3d 00 01 00 00", 5, "cmp eax,imm32"},
    {"68 00 10 40 00", 5, "push imm32"},
    {"6a 01", 2, "push imm8"},
    {"69 c0 10 27 00 00", 6, "imul imm32"},
    {"6b c0 0c", 3, "imul imm8"},
    {"80 7d 08 00", 4, "cmp byte,imm8"},
    {"81 ec 00 01 00 00", 6, "sub esp,imm32"},
    {"82 c0 01", 3, "0x82 alias of 0x80"},
    {"83 ec 18", 3, "sub esp,imm8"},
    {"a8 01", 2, "test al,imm8"},
    {"a9 00 00 01 00", 5, "test eax,imm32"},
    {"b0 41", 2, "mov al,imm8"},
    {"b8 01 00 00 00", 5, "mov eax,imm32"},
    {"c0 e0 04", 3, "shl al,imm8"},
    {"c1 e8 1f", 3, "shr eax,imm8"},
    {"c6 45 ff 00", 4, "mov byte,imm8"},
    {"c7 45 fc 00 00 00 00", 7, "mov dword,imm32"},
    {"c2 08 00", 3, "ret imm16"},
    {"ca 04 00", 3, "retf imm16"},
    {"c8 10 00 00", 4, "enter"},
    {"cd 2e", 2, "int imm8"},
    {"d4 0a", 2, "aam"},
    {"e4 60", 2, "in al,imm8"},
    {"9a 78 56 34 12 08 00", 7, "call far ptr16:32"},
    {"ea 78 56 34 12 08 00", 7, "jmp far ptr16:32"},
    // group 3: only TEST takes an immediate
    {"f6 c1 01", 3, "test cl,imm8"},
    {"f6 d8", 2, "neg al"},
    {"f7 c1 00 00 01 00", 6, "test ecx,imm32"},
    {"f7 45 08 01 00 00 00", 7, "test dword,imm32"},
    {"f7 d8", 2, "neg eax"},
    {"f7 75 08", 3, "div dword"},
    // 16-bit immediates under 0x66
    {"66 81 7d 08 34 12", 6, "cmp word,imm16"},
    {"66 69 c0 10 27", 5, "imul ax,imm16"},
    {"66 c7 45 fc 01 00", 6, "mov word,imm16"},
    {"66 05 34 12", 4, "add ax,imm16"},
    {"66 3d 00 01", 4, "cmp ax,imm16"},
    {"66 68 34 12", 4, "push imm16"},
    {"66 a9 00 01", 4, "test ax,imm16"},
    {"66 b8 34 12", 4, "mov ax,imm16"},
    {"66 f7 c1 00 01", 5, "test cx,imm16"},
    {"66 9a 34 12 08 00", 6, "call far ptr16:16"},
    {"66 83 c0 01", 4, "imm8 stays imm8"},
    {"66 0f 70 c0 1b", 5, "SSE imm8 stays imm8"},
    // two-byte opcodes
    {"0f b6 45 08", 4, "movzx"},
    {"0f af c2", 3, "imul"},
    {"0f 94 c0", 3, "sete"},
    {"0f 44 c1", 3, "cmove"},
    {"0f a2", 2, "cpuid"},
    {"0f 31", 2, "rdtsc"},
    {"0f 0b", 2, "ud2"},
    {"0f c8", 2, "bswap"},
    {"0f a4 c2 04", 4, "shld imm8"},
    {"0f ba e0 03", 4, "bt imm8"},
    {"0f 20 c0", 3, "mov eax,cr0"},
    {"0f 20 00", 3, "mov cr: ModRM is always a register"},
    {"0f 01 d0", 3, "xgetbv"},
    {"0f ae f0", 3, "mfence"},
    {"0f ae 5d fc", 4, "stmxcsr"},
    {"0f 1f 44 00 00", 5, "nopl"},
    {"66 0f 6f 45 f0", 5, "movdqa"},
    {"f2 0f 10 44 24 08", 6, "movsd"},
    {"66 0f 73 d8 04", 5, "psrldq imm8"},
    {"0f c2 c1 01", 4, "cmpps imm8"},
    {"0f c6 c1 1b", 4, "shufps imm8"},
    {"0f 0f c1 b4", 4, "3DNow! suffix"},
    {"f3 0f b8 c1", 4, "popcnt"},
    {"f3 0f 1e fb", 4, "endbr32"},
    // three-byte opcodes
    {"66 0f 38 00 c1", 5, "pshufb"},
    {"f2 0f 38 f1 c1", 5, "crc32"},
    {"66 0f 3a 0f c1 08", 6, "palignr"},
    // x87
    {"d9 ee", 2, "fldz"},
    {"dd 45 f8", 3, "fld qword"},
    {"df e0", 2, "fnstsw ax"},
    {"db 2d 00 10 40 00", 6, "fld tbyte [abs]"},
    // VEX, and the LES/LDS it overlays
    {"c5 f8 77", 3, "vzeroupper"},
    {"c5 f9 6f 45 f0", 5, "vmovdqa"},
    {"c4 e3 79 0f c1 08", 6, "vpalignr"},
    {"c4 e2 79 00 c1", 5, "vpshufb"},
    {"c4 45 08", 3, "les"},
    {"c5 06", 2, "lds"},
    // relative branches
    {"74 05", 2, "jz rel8"},
    {"eb fe", 2, "jmp rel8"},
    {"e3 04", 2, "jecxz"},
    {"e2 fe", 2, "loop"},
    {"e8 00 00 00 00", 5, "call rel32"},
    {"e9 00 01 00 00", 5, "jmp rel32"},
    {"0f 84 00 01 00 00", 6, "jz rel32"},
    {"3e 0f 84 00 00 00 00", 7, "hinted jz rel32"},
    {"66 e8 34 12", 4, "call rel16"},
    {"66 0f 85 34 12", 5, "jnz rel16"},
};

}  // namespace

// Each row is decoded twice. The first time, from its exact bytes, decoding must succeed, be
// recognised and give the listed length. The second time, InstructionLength reads it with sixteen
// 0xFF bytes appended.
TEST(InsnLength, RealEncodingsDecodeToTheirLength) {
    for (const TLengthCase& c : kLengths) {
        const std::vector<std::uint8_t> bytes = Bytes(c.Hex);
        auto exact = Exact(bytes);
        TInstruction insn;
        ASSERT_TRUE(DecodeInstruction(exact.get(), bytes.size(), insn)) << c.What << ": " << c.Hex;
        EXPECT_EQ(insn.Length, c.Length) << c.What << ": " << c.Hex;
        EXPECT_TRUE(insn.Known) << c.What;
        // Whatever follows must not change the length.
        std::vector<std::uint8_t> padded = bytes;
        // The padding gives the decoder more bytes than it needs, and the length must still come
        // from the instruction alone: "74 05" stays 2 with sixteen 0xFF bytes behind it.
        padded.resize(bytes.size() + 16, 0xFF);
        EXPECT_EQ(InstructionLength(padded.data(), padded.size()), c.Length) << c.What;
    }
}

// RelativeOffset counts from the instruction's first byte, prefixes included. The hinted "3e 0f 84
// ..." has its rel32 at 3, and the 0x66 prefix turns e8 into a call with a rel16 at 2. An indirect
// call through memory and a far jump carry no displacement from the next instruction, so both
// report None.
TEST(InsnLength, RelativeBranchesTellWhereTheirDisplacementIs) {
    struct TCase {
        const char* Hex;
        TRelative Kind;
        std::size_t Offset;
    } cases[] = {
        {"74 05", TRelative::Rel8, 1},          {"e3 04", TRelative::Rel8, 1},
        {"e0 fe", TRelative::Rel8, 1},          {"eb 10", TRelative::Rel8, 1},
        {"e8 00 00 00 00", TRelative::Rel32, 1}, {"e9 00 00 00 00", TRelative::Rel32, 1},
        {"0f 8f 00 01 00 00", TRelative::Rel32, 2}, {"3e 0f 84 00 00 00 00", TRelative::Rel32, 3},
        {"66 e8 34 12", TRelative::Rel16, 2},  {"ff 15 00 10 40 00", TRelative::None, 0},
        {"ea 78 56 34 12 08 00", TRelative::None, 0},
    };
    for (const TCase& c : cases) {
        const auto bytes = Bytes(c.Hex);
        TInstruction insn;
        ASSERT_TRUE(DecodeInstruction(bytes.data(), bytes.size(), insn)) << c.Hex;
        EXPECT_EQ(insn.Relative, c.Kind) << c.Hex;
        // The offset is compared only for relative kinds; for None its value is not checked.
        if (c.Kind != TRelative::None) {
            EXPECT_EQ(insn.RelativeOffset, c.Offset) << c.Hex;
        }
    }
}

// DecodeInstruction still returns true on these encodings, but marks each one unknown with a
// length of 1.
TEST(InsnLength, AnUnknownInstructionCountsAsOneByte) {
    for (const char* hex : {"0f 0a c0", "0f 04", "0f 3b 00 00", "0f a6 c0", "66 0f 39 c0", "c4 e0 79 00 c1"}) {
        auto bytes = Bytes(hex);
        TInstruction insn;
        ASSERT_TRUE(DecodeInstruction(bytes.data(), bytes.size(), insn)) << hex;
        EXPECT_EQ(insn.Length, 1) << hex;
        EXPECT_FALSE(insn.Known) << hex;
    }
    // More than 15 bytes is no instruction.
    auto overlong = Bytes("66 66 66 66 66 66 66 66 66 66 66 2e 0f 1f 84 00 00 00 00 00");
    EXPECT_EQ(InstructionLength(overlong.data(), overlong.size()), 1u);
    // Prefixes alone, with no opcode inside 15 bytes, are handled the same way and also give 1.
    std::vector<std::uint8_t> prefixes(20, 0x66);
    EXPECT_EQ(InstructionLength(prefixes.data(), prefixes.size()), 1u);
}

// Each input is a valid start cut short; for example, "e8 00 00" is a call that needs 5 bytes but
// has only 3. Decoding must fail and InstructionLength must return 0, never a length larger than
// the bytes given. The exact-size buffer lets the sanitizer catch any look past the end.
TEST(InsnLength, ShortInputIsReportedAndNeverReadPast) {
    for (const char* hex : {"e8 00 00", "8b", "0f", "66", "8b 04", "8b 44 24", "c4", "c5 f8", "0f 3a 0f c1",
                            "67 8b 06 34", "f7 c1 00 00 01", "9a 78 56 34 12 08"}) {
        const auto bytes = Bytes(hex);
        auto exact = Exact(bytes);
        TInstruction insn;
        EXPECT_FALSE(DecodeInstruction(exact.get(), bytes.size(), insn)) << hex;
        EXPECT_EQ(InstructionLength(exact.get(), bytes.size()), 0u) << hex;
    }
    // With no bytes at all, even a null pointer is accepted and gives 0.
    EXPECT_EQ(InstructionLength(nullptr, 0), 0u);
}

TEST(InsnLength, EveryOpcodeDecodesWithinItsOwnBytes) {
    // Each first and second byte with assorted following bytes: the length is
    // 1..15, and a recognised instruction decodes from exactly its own bytes.
    const std::uint8_t tails[][4] = {{0x00, 0x00, 0x00, 0x00}, {0x44, 0x24, 0x04, 0x00}, {0x84, 0x24, 0, 0},
                                     {0x05, 0, 0, 0}, {0xC0, 0xFF, 0xFF, 0xFF}, {0x0F, 0x38, 0x00, 0xC0}};
    // -1 stands for no leading byte, so the loops make 4 × 256 × 6 = 6144 decodes. With 0x0F in
    // front, op becomes the second byte of a two-byte opcode.
    for (int prefix : {-1, 0x66, 0x67, 0x0F}) {
        for (int op = 0; op < 256; ++op) {
            for (const auto& tail : tails) {
                std::vector<std::uint8_t> code;
                if (prefix >= 0) code.push_back(static_cast<std::uint8_t>(prefix));
                code.push_back(static_cast<std::uint8_t>(op));
                code.insert(code.end(), tail, tail + 4);
                // Sixteen bytes of 0x11 behind the tail leave room for any length up to 15, so
                // DecodeInstruction never runs short here and must always succeed.
                code.resize(code.size() + 16, 0x11);
                TInstruction insn;
                ASSERT_TRUE(DecodeInstruction(code.data(), code.size(), insn));
                const std::size_t n = insn.Length;
                ASSERT_GE(n, 1u);
                ASSERT_LE(n, 15u);
                // Unrecognised bytes count as one, so only recognised instructions give a length
                // worth rechecking against an exact buffer.
                if (!insn.Known) continue;
                // The code is cut to exactly n bytes and decoded again from an exact-size copy,
                // which shows that the length needs no byte beyond the instruction.
                code.resize(n);
                auto exact = Exact(code);
                EXPECT_EQ(InstructionLength(exact.get(), n), n) << prefix << " " << op;
            }
        }
    }
}

// RoutineSize(code, size, maxLength) walks instructions from the start. A return that begins
// before maxLength ends the routine with all of its bytes counted, even past maxLength: "90 c2 08
// 00" with a limit of 2 gives 1 + 3 = 4. Reaching maxLength without a return gives 1, and a
// maxLength of 0 gives 0.
TEST(RoutineSize, EndsAtTheFirstReturn) {
    struct TCase {
        const char* Hex;
        std::size_t MaxLength;
        std::size_t Size;
        const char* What;
    } cases[] = {
        {"55 89 e5 5d c3 90 90", 64, 5, "push, mov, pop, ret"},
        {"c2 08 00 cc", 64, 3, "ret imm16"},
        {"f3 c3 cc", 64, 2, "rep ret with its prefix"},
        {"31 c0 cb", 64, 3, "retf"},
        {"ca 04 00", 64, 3, "retf imm16"},
        // MOV with an immediate, LEAVE and ENTER are no returns.
        {"c8 10 00 00 c7 45 fc 00 00 00 00 c6 45 fb 01 c9 c3", 64, 17, "enter, mov imm, leave, ret"},
        {"90 90 90 c3", 3, 1, "the return starts past the length"},
        {"90 c2 08 00", 2, 4, "the return starts within the length"},
        {"90 90 90 90", 4, 1, "no return at all"},
        {"c3", 0, 0, "zero length"},
    };
    // Only bytes.size() bytes are available, so a walk that ran past the listed code would be
    // caught by the sanitizer.
    for (const TCase& c : cases) {
        const auto bytes = Bytes(c.Hex);
        auto exact = Exact(bytes);
        EXPECT_EQ(RoutineSize(exact.get(), bytes.size(), c.MaxLength), c.Size) << c.What;
    }
}

// Running out of bytes before either a return or maxLength gives 0, unlike reaching maxLength,
// which gives 1. Here "55 8b 45" decodes the push, and then a mov that is missing its disp8.
TEST(RoutineSize, CodeThatEndsBeforeTheReturnIsAFault) {
    const auto bytes = Bytes("55 8b 45");  // mov eax,[ebp+?] cut short
    auto exact = Exact(bytes);
    EXPECT_EQ(RoutineSize(exact.get(), bytes.size(), 64), 0u);
    // With only the first byte available, the push decodes, but the bytes end before any return
    // and well before 64, so the result is again 0.
    EXPECT_EQ(RoutineSize(exact.get(), 1, 64), 0u);
}
