#pragma once
// Builds the trampoline of a procedure hook: the whole instructions displaced
// from the procedure's entry by the 5-byte jump, moved so that they still
// work at their new address, followed by a jump back to the rest of the
// procedure. Works on byte copies and 32-bit addresses only, so the same code
// serves the live hook and its tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crash/capture/hook/insn_length.h"

namespace hook {

constexpr std::size_t kJumpSize = 5;  // 0xE9 and a 32-bit displacement
// Enough bytes of the entry to plan any trampoline: the last displaced
// instruction starts before byte 5 and is at most 15 bytes long.
constexpr std::size_t kMaxDisplaced = kJumpSize - 1 + 15;

enum class TTrampolineError {
    None,
    Truncated,       // the readable code ends inside the displaced instructions
    Unrelocatable,   // a displaced instruction has a 16-bit relative branch
    RoutineTooShort, // the routine ends before byte 5 and real code follows it
};

struct TTrampolinePlan {
    std::size_t Displaced = 0;  // bytes of whole instructions, at least 5
    std::size_t Stubs = 0;      // short branches that leave the displaced bytes
    std::size_t Size = 0;       // Displaced + 5 + 5 * Stubs
    // The displaced instructions as decoded: an unrecognised one may take
    // one byte yet need more to be told apart, so they are not decoded again.
    std::size_t Count = 0;
    std::array<TInstruction, kJumpSize> Instructions{};  // each at least one byte
};

// Decides how many bytes of the entry at code[0..available) move into the
// trampoline and how large the trampoline is.
TTrampolineError PlanTrampoline(const std::uint8_t* code, std::size_t available, TTrampolinePlan& plan);

// The trampoline's bytes for the planned entry, as they must stand at
// `trampolineAddress`, the entry itself being at `codeAddress`. Short
// branches that leave the displaced bytes go through jump stubs placed after
// the jump back; 32-bit relative calls, jumps and conditional branches that
// leave them get their displacement adjusted.
std::vector<std::uint8_t> BuildTrampoline(const std::uint8_t* code, const TTrampolinePlan& plan,
                                          std::uint32_t codeAddress, std::uint32_t trampolineAddress);

// Where a thread stopped at `ip` must continue once the jump is written over
// the entry: inside the displaced instructions it goes to the same offset in
// the trampoline, whose copy of them is laid out alike. The entry itself
// counts as inside: a thread the last unhook moved there from the
// trampoline's start has been in the replacement already, and must not run
// it twice. Any other address comes back unchanged.
std::uint32_t IpAfterHook(const TTrampolinePlan& plan, std::uint32_t codeAddress, std::uint32_t trampolineAddress,
                          std::uint32_t ip);

// Where a thread stopped at `ip` must continue once the entry's own bytes
// `code` are back: from the trampoline's copy of the displaced instructions
// to the same offset in the code, from the jump back or a branch's stub to
// where that jump leads. Any other address comes back unchanged.
std::uint32_t IpAfterUnhook(const std::uint8_t* code, const TTrampolinePlan& plan, std::uint32_t codeAddress,
                            std::uint32_t trampolineAddress, std::uint32_t ip);

// A 5-byte relative jump placed at `from` that lands on `to`.
std::array<std::uint8_t, kJumpSize> RelativeJump(std::uint32_t from, std::uint32_t to);

}  // namespace hook
