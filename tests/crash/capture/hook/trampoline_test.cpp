#include "crash/capture/hook/trampoline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crash/capture/hook/insn_length.h"
#include "tests/crash/capture/hook/hex_bytes.h"

using hook::BuildTrampoline;
using hook::PlanTrampoline;
using hook::TTrampolineError;
using hook::TTrampolinePlan;

namespace {

std::int32_t Rel32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<std::int32_t>(v);
}

// Where the relative branch at `at` of code placed at `base` leads; 0 when
// `at` holds no branch.
std::uint32_t Destination(const std::vector<std::uint8_t>& code, std::size_t at, std::uint32_t base) {
    hook::TInstruction insn;
    if (!hook::DecodeInstruction(code.data() + at, code.size() - at, insn)) return 0;
    const std::uint32_t end = base + static_cast<std::uint32_t>(at + insn.Length);
    if (insn.Relative == hook::TRelative::Rel8)
        return end + static_cast<std::uint32_t>(static_cast<std::int8_t>(code[at + insn.RelativeOffset]));
    if (insn.Relative == hook::TRelative::Rel32)
        return end + static_cast<std::uint32_t>(Rel32(code.data() + at + insn.RelativeOffset));
    return 0;
}

// The same in a trampoline, following the jump stub the branch may land on.
std::uint32_t TrampolineDestination(const std::vector<std::uint8_t>& out, const TTrampolinePlan& plan,
                                    std::size_t at, std::uint32_t base) {
    const std::uint32_t dest = Destination(out, at, base);
    const std::uint32_t stub = dest - base;
    if (stub >= plan.Displaced + 5 && stub < plan.Size) {
        EXPECT_EQ(out[stub], 0xE9);
        return Destination(out, stub, base);
    }
    return dest;
}

struct TCase {
    const char* What;
    const char* Hex;        // the routine's entry and what follows it
    std::size_t Displaced;  // expected
    std::size_t Stubs;      // expected
};

const TCase kRelocated[] = {
    {"hot-patch prologue", "8b ff 55 8b ec 83 ec 10", 5, 0},
    {"push, sub, call (__cxa_throw)", "53 83 ec 18 e8 37 fd ff ff 83 40 04 01", 9, 0},
    {"two short conditional branches out", "85 c9 74 0a 78 0c 8d 41 01 c3", 6, 2},
    {"a short branch inside stays", "74 01 90 55 8b ec", 6, 0},
    {"a short branch backwards out", "75 f0 55 8b ec", 5, 1},
    {"three short branches out", "74 10 75 10 7c 10 90", 6, 3},
    {"jecxz and loop out", "e3 20 e2 20 90", 5, 2},
    {"near conditional branch out", "85 c9 0f 85 10 00 00 00 c3", 8, 0},
    {"near branch to its own start stays", "0f 84 fa ff ff ff", 6, 0},
    {"jump rel32 as the entry", "e9 00 01 00 00", 5, 0},
    {"call to the next instruction", "e8 00 00 00 00 5b", 5, 0},
    {"an unknown byte counts as one", "0f 0a c0 55 8b ec", 6, 0},
    // Told from VEX only by the byte after the one it counts as.
    {"an unknown VEX form at the end", "3a 00 c4 fe fe 23", 5, 0},
    {"short routine followed by lea padding", "31 c0 c3 8d 76 00", 6, 0},
    {"short routine followed by nops", "31 c0 c3 90 90 90", 5, 0},
    {"short routine followed by int3", "c3 cc cc cc cc", 5, 0},
    {"short jump followed by padding", "eb 10 66 90 8d 74 26 00", 8, 1},
};

}  // namespace

TEST(Trampoline, DisplacedInstructionsKeepTheirDestinations) {
    // Trampolines far above and far below the code: displacements wrap.
    const std::uint32_t code = 0x00401000;
    for (std::uint32_t trampoline : {0x7FF00000u, 0x00100000u, 0x00401040u}) {
        for (const TCase& c : kRelocated) {
            const auto entry = Bytes(c.Hex);
            TTrampolinePlan plan;
            ASSERT_EQ(PlanTrampoline(entry.data(), entry.size(), plan), TTrampolineError::None) << c.What;
            EXPECT_EQ(plan.Displaced, c.Displaced) << c.What;
            EXPECT_EQ(plan.Stubs, c.Stubs) << c.What;
            EXPECT_EQ(plan.Size, c.Displaced + 5 + 5 * c.Stubs) << c.What;

            const auto out = BuildTrampoline(entry.data(), plan, code, trampoline);
            ASSERT_EQ(out.size(), plan.Size) << c.What;
            // Instruction by instruction: the same bytes, except that a
            // branch may point elsewhere, yet ends up where it did.
            for (std::size_t at = 0; at < plan.Displaced;) {
                hook::TInstruction insn;
                ASSERT_TRUE(hook::DecodeInstruction(entry.data() + at, entry.size() - at, insn));
                if (insn.Relative == hook::TRelative::None) {
                    EXPECT_EQ(0, std::memcmp(out.data() + at, entry.data() + at, insn.Length)) << c.What << " @" << at;
                } else {
                    EXPECT_EQ(0, std::memcmp(out.data() + at, entry.data() + at, insn.RelativeOffset)) << c.What;
                    const std::uint32_t original = Destination(entry, at, code);
                    const std::uint32_t inside = original - code;
                    // Within the displaced bytes a branch stays within the copy.
                    const std::uint32_t expected = inside < plan.Displaced ? trampoline + inside : original;
                    EXPECT_EQ(TrampolineDestination(out, plan, at, trampoline), expected) << c.What << " @" << at;
                }
                at += insn.Length;
            }
            // The jump back, right after the displaced bytes.
            EXPECT_EQ(out[plan.Displaced], 0xE9) << c.What;
            EXPECT_EQ(trampoline + plan.Displaced + 5 + Rel32(&out[plan.Displaced + 1]), code + plan.Displaced)
                << c.What;
        }
    }
}

TEST(Trampoline, ShortBranchesLeaveThroughStubsAfterTheJumpBack) {
    // test ecx,ecx; jz +10; js +12; lea eax,[ecx+1]; ret
    const auto entry = Bytes("85 c9 74 0a 78 0c 8d 41 01 c3");
    TTrampolinePlan plan;
    ASSERT_EQ(PlanTrampoline(entry.data(), entry.size(), plan), TTrampolineError::None);
    const auto out = BuildTrampoline(entry.data(), plan, 0x1000, 0x2000);
    const auto expected = Bytes(
        "85 c9 74 07 78 0a"    // the branches now reach the stubs at 11 and 16
        " e9 fb ef ff ff"      // back to 0x1006
        " e9 fe ef ff ff"      // jz's destination 0x100E
        " e9 fd ef ff ff");    // js's destination 0x1012
    EXPECT_EQ(out, expected);
}

TEST(Trampoline, CallsAreRelocatedByTheDistanceMoved) {
    // __cxa_throw of this runtime: push ebx; sub esp,0x18; call __cxa_get_globals
    const auto entry = Bytes("53 83 ec 18 e8 37 fd ff ff 83 40 04 01");
    TTrampolinePlan plan;
    ASSERT_EQ(PlanTrampoline(entry.data(), entry.size(), plan), TTrampolineError::None);
    const auto out = BuildTrampoline(entry.data(), plan, 0x5058A0, 0x00A00000);
    // call 0x5055E0 from 0xA00004: 0x5055E0 - 0xA00009
    EXPECT_EQ(out, Bytes("53 83 ec 18 e8 d7 55 b0 ff e9 9b 58 b0 ff"));
}

TEST(Trampoline, EntriesThatCannotMoveAreRefused) {
    struct TRefused {
        const char* What;
        const char* Hex;
        TTrampolineError Error;
    } cases[] = {
        {"16-bit call", "66 e8 34 12 90", TTrampolineError::Unrelocatable},
        {"16-bit conditional branch", "66 0f 85 34 12", TTrampolineError::Unrelocatable},
        {"code ends inside", "55 8b ec", TTrampolineError::Truncated},
        {"call cut short", "e8 00 00", TTrampolineError::Truncated},
        {"nothing readable", "", TTrampolineError::Truncated},
        // The jump would overwrite the start of the next routine.
        {"ret, then real code", "31 c0 c3 55 89 e5", TTrampolineError::RoutineTooShort},
        {"jmp short, then real code", "eb 05 8b 44 24 04", TTrampolineError::RoutineTooShort},
        {"indirect jmp, then real code", "ff e0 55 89 e5", TTrampolineError::RoutineTooShort},
        {"ret, then zero bytes", "c3 00 00 00 00", TTrampolineError::RoutineTooShort},
        {"ret, then lea with an index", "c3 8d 74 06 00", TTrampolineError::RoutineTooShort},
    };
    for (const TRefused& c : cases) {
        const auto entry = Bytes(c.Hex);
        TTrampolinePlan plan;
        EXPECT_EQ(PlanTrampoline(entry.data(), entry.size(), plan), c.Error) << c.What;
    }
}

TEST(Trampoline, RelativeJumpLandsOnItsTarget) {
    EXPECT_EQ(hook::RelativeJump(0x1000, 0x1005), (std::array<std::uint8_t, 5>{0xE9, 0, 0, 0, 0}));
    EXPECT_EQ(hook::RelativeJump(0x1000, 0x1000), (std::array<std::uint8_t, 5>{0xE9, 0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(hook::RelativeJump(0xFFFFFFF0u, 0x10), (std::array<std::uint8_t, 5>{0xE9, 0x1B, 0, 0, 0}));
}

TEST(Trampoline, ThreadsInsideTheDisplacedBytesMoveBothWays) {
    struct TMove {
        const char* Hex;
        bool Hooking;  // else unhooking
        std::uint32_t From, To;
    } cases[] = {
        // test ecx,ecx; jz +10; js +12 at 0x1000, trampoline at 0x2000 with
        // the jump back at 0x2006 and the stubs at 0x200B and 0x2010.
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x1000, 0x2000},  // the entry, too
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x1002, 0x2002},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x1004, 0x2004},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x1006, 0x1006},  // past the displaced bytes
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x0FFF, 0x0FFF},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", true, 0x2002, 0x2002},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2000, 0x1000},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2002, 0x1002},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2004, 0x1004},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2006, 0x1006},  // the jump back
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x200B, 0x100E},  // jz's stub
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2010, 0x1012},  // js's stub
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x2015, 0x2015},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x1FFF, 0x1FFF},
        {"85 c9 74 0a 78 0c 8d 41 01 c3", false, 0x1002, 0x1002},
        // jnz -16; push ebp; mov ebp,esp: a stub that leads backwards.
        {"75 f0 55 8b ec", true, 0x1002, 0x2002},
        {"75 f0 55 8b ec", false, 0x200A, 0x0FF2},
        // jz +1 stays inside: no stub after the jump back at 0x2006.
        {"74 01 90 55 8b ec", false, 0x200B, 0x200B},
        {"74 01 90 55 8b ec", false, 0x2003, 0x1003},
    };
    for (const TMove& c : cases) {
        const auto entry = Bytes(c.Hex);
        TTrampolinePlan plan;
        ASSERT_EQ(PlanTrampoline(entry.data(), entry.size(), plan), TTrampolineError::None) << c.Hex;
        const std::uint32_t to = c.Hooking ? hook::IpAfterHook(plan, 0x1000, 0x2000, c.From)
                                           : hook::IpAfterUnhook(entry.data(), plan, 0x1000, 0x2000, c.From);
        EXPECT_EQ(to, c.To) << c.Hex << (c.Hooking ? " hooking at " : " unhooking at ") << std::hex << c.From;
    }
}
