/*
 * Plans and builds procedure-hook trampolines on byte copies. PlanTrampoline decodes whole
 * instructions until at least five bytes are covered. It refuses 16-bit relative branches and real
 * code after a routine's end, and counts the short branches that leave the displaced bytes.
 * BuildTrampoline copies those bytes, routes such branches through jump stubs, adjusts outgoing
 * 32-bit displacements and adds the jump back. IpAfterHook and IpAfterUnhook map instruction
 * pointers with the same plan, relying on its layout: the copy, the jump back, then the stubs in
 * instruction order.
 */
#include "crash/capture/hook/trampoline.h"

#include <cstring>

namespace hook {
namespace {

std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Instructions after which execution never falls through to the next byte.
bool EndsFlow(const TInstruction& insn) {
    // Two-byte opcodes and unrecognised bytes are taken to fall through.
    if (!insn.Known || insn.Opcode == 0x0F) return false;
    switch (insn.Opcode) {
        case 0xC2: case 0xC3: case 0xCA: case 0xCB: case 0xCF:  // returns
        case 0xE9: case 0xEA: case 0xEB:                        // jumps
            return true;
        case 0xFF: {
            // The reg field selects the 0xFF form: 4 is the near indirect jump, 5 the far one.
            const unsigned reg = (insn.ModRM >> 3) & 7;
            return reg == 4 || reg == 5;  // indirect jumps
        }
        default:
            return false;
    }
}

// The filler assemblers and compilers put between routines: NOP forms,
// INT3, and moves or LEAs of a register onto itself with zero displacement.
bool IsPadding(const std::uint8_t* code, const TInstruction& insn) {
    if (!insn.Known) return false;
    const std::uint8_t* op = code + insn.PrefixCount;
    for (std::size_t i = 0; i < insn.PrefixCount; ++i)
        if (code[i] != 0x66 && code[i] != 0x2E) return false;
    if (insn.Opcode == 0x90 || insn.Opcode == 0xCC) return true;
    // 0x0F 0x1F is the multi-byte NOP.
    if (insn.Opcode == 0x0F) return insn.Opcode2 == 0x1F;
    if (insn.Opcode == 0x89 || insn.Opcode == 0x8B)
        return (insn.ModRM >> 6) == 3 && ((insn.ModRM >> 3) & 7) == (insn.ModRM & 7);
    if (insn.Opcode == 0x8D) {
        const unsigned mod = insn.ModRM >> 6, reg = (insn.ModRM >> 3) & 7, rm = insn.ModRM & 7;
        if (mod == 3) return false;
        // Offsets from op: the SIB byte, if any, comes next, followed by the displacement.
        std::size_t at = 2;  // opcode and ModRM
        unsigned base = rm;
        if (rm == 4) {
            const std::uint8_t sib = op[at++];
            // Index field 4 means no index register.
            if (((sib >> 3) & 7) != 4) return false;  // an index register takes part
            base = sib & 7;
        }
        // With mod 0, base 5 means a bare 32-bit address and no base register. For example, 8D 76
        // 00 has mod 1, reg 6, rm 6 and a zero displacement, so it is filler.
        if (base != reg || (mod == 0 && base == 5)) return false;
        for (std::size_t i = insn.PrefixCount + at; i < insn.Length; ++i)
            if (code[i] != 0) return false;
        return true;
    }
    return false;
}

}  // namespace

TTrampolineError PlanTrampoline(const std::uint8_t* code, std::size_t available, TTrampolinePlan& plan) {
    plan = TTrampolinePlan{};
    std::size_t n = 0;
    bool ended = false;
    // Each instruction takes at least one byte, so at most five are decoded and Count stays within
    // Instructions.
    while (n < kJumpSize) {
        TInstruction& insn = plan.Instructions[plan.Count];
        // A successful decode keeps n within available, so available - n cannot wrap.
        if (!DecodeInstruction(code + n, available - n, insn)) return TTrampolineError::Truncated;
        // Bytes past the routine's end are only overwritten by the jump, never run from the
        // trampoline.
        if (ended) {
            // The jump will overwrite what follows a routine shorter than the
            // jump: acceptable only when that is filler.
            if (!IsPadding(code + n, insn)) return TTrampolineError::RoutineTooShort;
        } else {
            if (insn.Relative == TRelative::Rel16) return TTrampolineError::Unrelocatable;
            // Once set, ended stays true for the rest of the loop.
            ended = EndsFlow(insn);
        }
        n += insn.Length;
        ++plan.Count;
    }
    plan.Displaced = n;
    for (std::size_t i = 0, at = 0; i < plan.Count; at += plan.Instructions[i++].Length) {
        const TInstruction& insn = plan.Instructions[i];
        if (!insn.IsShortBranch()) continue;
        const auto disp = static_cast<std::int8_t>(code[at + insn.RelativeOffset]);
        const std::ptrdiff_t dest = static_cast<std::ptrdiff_t>(at + insn.Length) + disp;
        // Offsets are from the entry. For example, a 2-byte jz at 0 with displacement 0x10 lands
        // on 18; with n 5 it leaves, so it needs a stub.
        if (dest < 0 || dest >= static_cast<std::ptrdiff_t>(n)) ++plan.Stubs;
    }
    // For example, 6 displaced bytes and one stub give 6 + 5 + 5 = 16.
    plan.Size = plan.Displaced + kJumpSize + kJumpSize * plan.Stubs;
    return TTrampolineError::None;
}

std::vector<std::uint8_t> BuildTrampoline(const std::uint8_t* code, const TTrampolinePlan& plan,
                                          std::uint32_t codeAddress, std::uint32_t trampolineAddress) {
    const std::size_t n = plan.Displaced;
    std::vector<std::uint8_t> out(plan.Size, 0xCC);
    std::memcpy(out.data(), code, n);

    // The stubs start right after the jump back at n.
    std::size_t stubAt = n + kJumpSize;
    for (std::size_t i = 0, at = 0; i < plan.Count; at += plan.Instructions[i++].Length) {
        const TInstruction& insn = plan.Instructions[i];
        const std::size_t end = at + insn.Length;
        std::uint8_t* disp = out.data() + at + insn.RelativeOffset;
        if (insn.Relative == TRelative::Rel8) {
            const std::ptrdiff_t dest = static_cast<std::ptrdiff_t>(end) + static_cast<std::int8_t>(*disp);
            if (dest < 0 || dest >= static_cast<std::ptrdiff_t>(n)) {
                // The stubs sit a few dozen bytes ahead: always within reach.
                *disp = static_cast<std::uint8_t>(stubAt - end);
                const auto jump = RelativeJump(trampolineAddress + static_cast<std::uint32_t>(stubAt),
                                               codeAddress + static_cast<std::uint32_t>(dest));
                std::memcpy(out.data() + stubAt, jump.data(), jump.size());
                stubAt += kJumpSize;
            }
        } else if (insn.Relative == TRelative::Rel32) {
            const std::uint32_t value = ReadLE32(disp);
            const std::int64_t dest = static_cast<std::int64_t>(end) + static_cast<std::int32_t>(value);
            // Branches that stay inside the displaced bytes keep their displacement, since the
            // copy keeps the same layout.
            if (dest < 0 || dest >= static_cast<std::int64_t>(n))
                WriteLE32(disp, value + (codeAddress - trampolineAddress));
        }
    }
    const auto back = RelativeJump(trampolineAddress + static_cast<std::uint32_t>(n),
                                   codeAddress + static_cast<std::uint32_t>(n));
    std::memcpy(out.data() + n, back.data(), back.size());
    return out;
}

std::uint32_t IpAfterHook(const TTrampolinePlan& plan, std::uint32_t codeAddress, std::uint32_t trampolineAddress,
                          std::uint32_t ip) {
    // An ip below codeAddress wraps to a large offset and comes back unchanged. With Displaced 6,
    // codeAddress + 3 goes to trampolineAddress + 3.
    const std::uint32_t offset = ip - codeAddress;
    if (offset >= plan.Displaced) return ip;
    return trampolineAddress + offset;
}

std::uint32_t IpAfterUnhook(const std::uint8_t* code, const TTrampolinePlan& plan, std::uint32_t codeAddress,
                            std::uint32_t trampolineAddress, std::uint32_t ip) {
    const std::size_t n = plan.Displaced;
    const std::uint32_t offset = ip - trampolineAddress;
    // An ip below the trampoline wraps to a large offset, matches no stub, and comes back
    // unchanged.
    if (offset <= n) return codeAddress + offset;  // the copy, or the jump back to codeAddress + n
    // The stubs, in the order BuildTrampoline lays them out.
    std::size_t stubAt = n + kJumpSize;
    for (std::size_t i = 0, at = 0; i < plan.Count; at += plan.Instructions[i++].Length) {
        const TInstruction& insn = plan.Instructions[i];
        if (!insn.IsShortBranch()) continue;
        const std::ptrdiff_t dest = static_cast<std::ptrdiff_t>(at + insn.Length) +
                                    static_cast<std::int8_t>(code[at + insn.RelativeOffset]);
        if (dest >= 0 && dest < static_cast<std::ptrdiff_t>(n)) continue;
        // A thread sitting at a stub's first byte goes where that stub leads.
        if (offset == stubAt) return codeAddress + static_cast<std::uint32_t>(dest);
        stubAt += kJumpSize;
    }
    return ip;
}

std::array<std::uint8_t, kJumpSize> RelativeJump(std::uint32_t from, std::uint32_t to) {
    std::array<std::uint8_t, kJumpSize> jump{0xE9};
    // The displacement counts from the jump's end. For example, from 0x1000 to 0x2000 it is 0x2000
    // - 0x1005 = 0xFFB.
    WriteLE32(jump.data() + 1, to - (from + static_cast<std::uint32_t>(kJumpSize)));
    return jump;
}

}  // namespace hook
