#pragma once
// Length decoder for IA-32 instructions (32-bit code segment). It tells how
// many bytes an instruction takes and where a relative branch keeps its
// displacement, which is all the hooking kit needs to move whole
// instructions elsewhere. It does not validate operands.
#include <cstddef>
#include <cstdint>

namespace hook {

// How an instruction addresses a branch destination relative to its end.
enum class TRelative : std::uint8_t {
    None,
    Rel8,   // 0x70-0x7F, 0xE0-0xE3, 0xEB
    Rel16,  // 0xE8, 0xE9, 0x0F 0x80-0x8F under the 0x66 prefix
    Rel32,  // 0xE8, 0xE9, 0x0F 0x80-0x8F
};

struct TInstruction {
    std::uint8_t Length = 0;
    std::uint8_t PrefixCount = 0;
    // First opcode byte after the prefixes; for the 0x0F escape, Opcode is
    // 0x0F and Opcode2 the byte after it.
    std::uint8_t Opcode = 0;
    std::uint8_t Opcode2 = 0;
    bool Known = false;  // false: not recognised, taken as one byte
    bool HasModRM = false;
    std::uint8_t ModRM = 0;
    TRelative Relative = TRelative::None;
    std::uint8_t RelativeOffset = 0;  // where the displacement starts

    bool IsShortBranch() const { return Relative == TRelative::Rel8; }
    // A near call (0xE8) rather than a jump.
    bool IsCall() const { return Opcode == 0xE8; }
};

// Decodes the instruction at code[0]. `available` is how many bytes may be
// read. Returns false, reading nothing past `available`, when the instruction
// would run beyond it. An instruction the decoder does not recognise is one
// byte long (Known = false).
bool DecodeInstruction(const std::uint8_t* code, std::size_t available, TInstruction& out);

// The length of the instruction at code[0], or 0 when it runs past `available`.
std::size_t InstructionLength(const std::uint8_t* code, std::size_t available);

// Length of a routine: the bytes up to and including its first return
// instruction (0xC2, 0xC3, 0xCA, 0xCB after any prefixes), looking only at
// instructions that start within `maxLength`. Returns 1 when there is no
// return within that length, and 0 when `maxLength` is 0 or the code ends
// (`readable` bytes) before an instruction does.
std::size_t RoutineSize(const std::uint8_t* code, std::size_t readable, std::size_t maxLength);

}  // namespace hook
