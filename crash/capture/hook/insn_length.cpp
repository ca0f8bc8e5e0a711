#include "crash/capture/hook/insn_length.h"

#include <array>

namespace hook {
namespace {

// What follows an opcode byte.
enum : std::uint16_t {
    M = 0x0001,      // ModRM (with SIB and displacement as it says)
    I8 = 0x0002,     // 8-bit immediate
    I16 = 0x0004,    // 16-bit immediate
    IZ = 0x0008,     // 32-bit immediate, 16-bit under the 0x66 prefix
    R8 = 0x0010,     // 8-bit relative branch
    RZ = 0x0020,     // 32-bit relative branch, 16-bit under 0x66
    PTR = 0x0040,    // far pointer: offset (as IZ) and 16-bit selector
    MOFFS = 0x0080,  // memory offset: 32-bit, 16-bit under 0x67
    PFX = 0x0100,    // a prefix, not an opcode
    ESC = 0x0200,    // 0x0F: the two-byte table follows
    GRP3 = 0x0400,   // 0xF6/0xF7: TEST (ModRM reg 0 or 1) takes an immediate
    BAD = 0x0800,    // not recognised
    VEX = 0x1000,    // 0xC4/0xC5: a VEX prefix when the next byte has mod 3
    E38 = 0x2000,    // 0x0F 0x38: three-byte table, ModRM, no immediate
    E3A = 0x4000,    // 0x0F 0x3A: three-byte table, ModRM and an 8-bit immediate
    REG = 0x8000,    // ModRM always taken as the register form (MOV to/from CR, DR)
};

constexpr std::uint16_t MI8 = M | I8;
constexpr std::uint16_t MIZ = M | IZ;

// One-byte opcode map, 32-bit mode.
constexpr std::array<std::uint16_t, 256> kOneByte = {
    // 0x00
    M, M, M, M, I8, IZ, 0, 0, M, M, M, M, I8, IZ, 0, ESC,
    // 0x10
    M, M, M, M, I8, IZ, 0, 0, M, M, M, M, I8, IZ, 0, 0,
    // 0x20
    M, M, M, M, I8, IZ, PFX, 0, M, M, M, M, I8, IZ, PFX, 0,
    // 0x30
    M, M, M, M, I8, IZ, PFX, 0, M, M, M, M, I8, IZ, PFX, 0,
    // 0x40 INC, DEC
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x50 PUSH, POP
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x60 PUSHA, POPA, BOUND, ARPL, FS, GS, operand size, address size,
    //      PUSH imm, IMUL, PUSH imm8, IMUL imm8, string I/O
    0, 0, M, M, PFX, PFX, PFX, PFX, IZ, MIZ, I8, MI8, 0, 0, 0, 0,
    // 0x70 Jcc rel8
    R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8, R8,
    // 0x80 group 1, TEST, XCHG, MOV, LEA, MOV Sreg, POP r/m
    MI8, MIZ, MI8, MI8, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0x90 XCHG, CBW, CWD, CALL far, FWAIT, PUSHF, POPF, SAHF, LAHF
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, PTR, 0, 0, 0, 0, 0,
    // 0xA0 MOV moffs, string ops, TEST imm
    MOFFS, MOFFS, MOFFS, MOFFS, 0, 0, 0, 0, I8, IZ, 0, 0, 0, 0, 0, 0,
    // 0xB0 MOV reg, imm
    I8, I8, I8, I8, I8, I8, I8, I8, IZ, IZ, IZ, IZ, IZ, IZ, IZ, IZ,
    // 0xC0 shifts, RET imm16, RET, LES/LDS (or VEX), MOV imm, ENTER, LEAVE,
    //      RETF imm16, RETF, INT3, INT imm8, INTO, IRET
    MI8, MI8, I16, 0, M | VEX, M | VEX, MI8, MIZ, I16 | I8, 0, I16, 0, 0, I8, 0, 0,
    // 0xD0 shifts, AAM, AAD, SALC, XLAT, x87
    M, M, M, M, I8, I8, 0, 0, M, M, M, M, M, M, M, M,
    // 0xE0 LOOPNZ, LOOPZ, LOOP, JECXZ, IN/OUT imm8, CALL, JMP, JMP far, JMP rel8, IN/OUT DX
    R8, R8, R8, R8, I8, I8, I8, I8, RZ, RZ, PTR, R8, 0, 0, 0, 0,
    // 0xF0 LOCK, INT1, REPNE, REP, HLT, CMC, group 3, flags, group 4, group 5
    PFX, 0, PFX, PFX, 0, 0, M | GRP3, M | GRP3, 0, 0, 0, 0, 0, 0, M, M,
};

// Two-byte opcode map (after 0x0F).
constexpr std::array<std::uint16_t, 256> kTwoByte = {
    // 0x00 groups 6 and 7, LAR, LSL, SYSCALL, CLTS, SYSRET, INVD, WBINVD, UD2,
    //      PREFETCH, FEMMS, 3DNow! (suffix byte placed like an immediate)
    M, M, M, M, BAD, 0, 0, 0, 0, 0, BAD, 0, BAD, M, 0, MI8,
    // 0x10 SSE moves, prefetch and hint NOPs
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0x20 MOV CR/DR/TR, SSE
    M | REG, M | REG, M | REG, M | REG, M | REG, BAD, M | REG, BAD, M, M, M, M, M, M, M, M,
    // 0x30 WRMSR, RDTSC, RDMSR, RDPMC, SYSENTER, SYSEXIT, GETSEC, three-byte escapes
    0, 0, 0, 0, 0, 0, BAD, 0, E38, BAD, E3A, BAD, BAD, BAD, BAD, BAD,
    // 0x40 CMOVcc
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0x50 SSE
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0x60 MMX/SSE
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0x70 PSHUF and shift groups (imm8), compares, EMMS, VMREAD/VMWRITE, SSE3
    MI8, MI8, MI8, MI8, M, M, M, 0, M, M, BAD, BAD, M, M, M, M,
    // 0x80 Jcc rel32
    RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ, RZ,
    // 0x90 SETcc
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0xA0 PUSH/POP FS, CPUID, BT, SHLD, PUSH/POP GS, RSM, BTS, SHRD, group 15, IMUL
    0, 0, 0, M, MI8, M, BAD, BAD, 0, 0, 0, M, MI8, M, M, M,
    // 0xB0 CMPXCHG, LSS, BTR, LFS, LGS, MOVZX, POPCNT, UD1, group 8, BTC, BSF, BSR, MOVSX
    M, M, M, M, M, M, M, M, M, M, MI8, M, M, M, M, M,
    // 0xC0 XADD, CMPPS (imm8), MOVNTI, PINSRW/PEXTRW/SHUFPS (imm8), group 9, BSWAP
    M, M, MI8, M, MI8, MI8, MI8, M, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xD0 MMX/SSE
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0xE0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
    // 0xF0 (0x0F 0xFF is UD0)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,
};

constexpr std::size_t kMaxLength = 15;

// Bytes taken by ModRM and what it implies (SIB, displacement), starting at
// p[0]; 0 when they run past `available`.
std::size_t ModRMSize(const std::uint8_t* p, std::size_t available, bool address16, bool registerForm) {
    if (available < 1) return 0;
    const std::uint8_t modrm = p[0];
    const unsigned mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3 || registerForm) return 1;
    std::size_t n = 1;
    if (address16) {
        if (mod == 0 && rm == 6) n += 2;
        else if (mod == 1) n += 1;
        else if (mod == 2) n += 2;
    } else {
        if (rm == 4) {
            if (available < 2) return 0;
            const unsigned base = p[1] & 7;
            n += 1;
            if (mod == 0 && base == 5) n += 4;
        } else if (mod == 0 && rm == 5) {
            n += 4;
        }
        if (mod == 1) n += 1;
        else if (mod == 2) n += 4;
    }
    return n <= available ? n : 0;
}

bool Unknown(TInstruction& out) {
    out = TInstruction{};
    out.Length = 1;
    out.Known = false;
    return true;
}

}  // namespace

bool DecodeInstruction(const std::uint8_t* code, std::size_t available, TInstruction& out) {
    out = TInstruction{};
    if (available == 0) return false;

    bool operand16 = false, address16 = false;
    std::size_t i = 0;
    while (kOneByte[code[i]] & PFX) {
        if (code[i] == 0x66) operand16 = true;
        if (code[i] == 0x67) address16 = true;
        if (++i >= kMaxLength) return Unknown(out);
        if (i >= available) return false;
    }
    out.PrefixCount = static_cast<std::uint8_t>(i);
    out.Opcode = code[i];
    std::uint16_t flags = kOneByte[code[i]];
    ++i;

    if (flags & VEX) {
        // In 32-bit code 0xC4/0xC5 followed by a register-form byte is VEX.
        if (i >= available) return false;
        if ((code[i] >> 6) == 3) {
            std::size_t map = 1;  // 0x0F
            if (out.Opcode == 0xC4) {
                map = code[i] & 0x1F;
                i += 2;
            } else {
                i += 1;
            }
            if (i >= available) return false;
            out.Opcode2 = code[i];
            if (map == 1) {
                flags = kTwoByte[code[i]];
                if (flags & (RZ | E38 | E3A)) return Unknown(out);
            } else if (map == 2) {
                flags = M;
            } else if (map == 3) {
                flags = MI8;
            } else {
                return Unknown(out);
            }
            ++i;
        }
    } else if (flags & ESC) {
        if (i >= available) return false;
        out.Opcode2 = code[i];
        flags = kTwoByte[code[i]];
        ++i;
        if (flags & (E38 | E3A)) {
            if (i >= available) return false;
            flags = (flags & E3A) ? MI8 : std::uint16_t{M};
            ++i;
        }
    }
    if (flags & BAD) return Unknown(out);

    if (flags & M) {
        if (i >= available) return false;
        out.HasModRM = true;
        out.ModRM = code[i];
        const std::size_t n = ModRMSize(code + i, available - i, address16, flags & REG);
        if (n == 0) return false;
        i += n;
    }

    const std::size_t z = operand16 ? 2 : 4;
    std::size_t immediate = 0;
    if (flags & I8) immediate += 1;
    if (flags & I16) immediate += 2;
    if (flags & IZ) immediate += z;
    if (flags & PTR) immediate += z + 2;
    if (flags & MOFFS) immediate += address16 ? 2 : 4;
    if ((flags & GRP3) && ((out.ModRM >> 3) & 7) <= 1) immediate += (out.Opcode == 0xF6) ? 1 : z;
    if (flags & R8) {
        out.Relative = TRelative::Rel8;
        out.RelativeOffset = static_cast<std::uint8_t>(i);
        immediate += 1;
    } else if (flags & RZ) {
        out.Relative = operand16 ? TRelative::Rel16 : TRelative::Rel32;
        out.RelativeOffset = static_cast<std::uint8_t>(i);
        immediate += z;
    }
    i += immediate;

    if (i > kMaxLength) return Unknown(out);
    if (i > available) return false;
    out.Length = static_cast<std::uint8_t>(i);
    out.Known = true;
    return true;
}

std::size_t InstructionLength(const std::uint8_t* code, std::size_t available) {
    TInstruction info;
    return DecodeInstruction(code, available, info) ? info.Length : 0;
}

std::size_t RoutineSize(const std::uint8_t* code, std::size_t readable, std::size_t maxLength) {
    if (maxLength == 0) return 0;
    std::size_t offset = 0;
    while (offset < maxLength) {
        TInstruction info;
        if (offset >= readable || !DecodeInstruction(code + offset, readable - offset, info)) return 0;
        offset += info.Length;
        if (info.Known && info.Opcode != 0x0F) {
            switch (info.Opcode) {
                case 0xC2: case 0xC3: case 0xCA: case 0xCB:
                    return offset;
                default:
                    break;
            }
        }
    }
    return 1;
}

}  // namespace hook
