// The length decoder and the trampoline builder over arbitrary code bytes:
// never a read past the bytes given, and every trampoline they build sends
// each displaced branch, and the fall-through, where the original went.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crash/capture/hook/insn_length.h"
#include "crash/capture/hook/trampoline.h"

namespace {

std::uint32_t Rel32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Absolute destination of the relative branch at `at` of code placed at `base`.
std::uint32_t Destination(const std::uint8_t* code, std::size_t size, std::size_t at, std::uint32_t base) {
    hook::TInstruction insn;
    if (!hook::DecodeInstruction(code + at, size - at, insn)) std::abort();
    // end is the address just after the instruction; a rel8 is sign-extended and a rel32 added
    // with 32-bit wrap, so a 2-byte rel8 of 0xFE at 0x00401000 gives 0x00401002 - 2 = 0x00401000.
    const std::uint32_t end = base + static_cast<std::uint32_t>(at + insn.Length);
    if (insn.Relative == hook::TRelative::Rel8)
        return end + static_cast<std::uint32_t>(static_cast<std::int8_t>(code[at + insn.RelativeOffset]));
    return end + Rel32(code + at + insn.RelativeOffset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // At least one byte is allocated so empty input still has a pointer, and the copy is exact so
    // a read past it is an ASan report.
    auto exact = std::make_unique<std::uint8_t[]>(size ? size : 1);
    std::memcpy(exact.get(), data, size);
    const std::uint8_t* code = exact.get();

    for (std::size_t at = 0; at < size;) {
        const std::size_t n = hook::InstructionLength(code + at, size - at);
        if (n == 0) break;
        // A decoded length must lie within 1..15 and within the bytes left; 0 ends the walk.
        if (n > 15 || n > size - at) std::abort();
        at += n;
    }
    if (hook::RoutineSize(code, size, size) > size) std::abort();

    hook::TTrampolinePlan plan;
    if (hook::PlanTrampoline(code, size, plan) != hook::TTrampolineError::None) return 0;
    // The plan must displace at least 5 bytes, and its size is those bytes plus 5 more at
    // Displaced plus 5 per stub.
    if (plan.Displaced < 5 || plan.Displaced > size || plan.Size != plan.Displaced + 5 + 5 * plan.Stubs) std::abort();
    const std::uint32_t original = 0x00401000, trampoline = 0x7FFE0000;
    const std::vector<std::uint8_t> out = hook::BuildTrampoline(code, plan, original, trampoline);
    if (out.size() != plan.Size) std::abort();
    const auto displaced = static_cast<std::uint32_t>(plan.Displaced);
    // The rel32 at Displaced+1 must lead from trampoline+displaced+5 back to original+displaced;
    // with 6 bytes displaced, 0x7FFE000B plus it must give 0x00401006.
    if (trampoline + displaced + 5 + Rel32(&out[plan.Displaced + 1]) != original + displaced) std::abort();

    for (std::size_t at = 0; at < plan.Displaced;) {
        hook::TInstruction insn;
        if (!hook::DecodeInstruction(code + at, size - at, insn)) std::abort();
        if (insn.Relative == hook::TRelative::None) {
            if (std::memcmp(out.data() + at, code + at, insn.Length) != 0) std::abort();
        } else {
            const std::uint32_t dest = Destination(code, size, at, original);
            // Unsigned subtraction turns a destination below original into a huge value, so only
            // targets inside the displaced bytes map to the same offset in the trampoline.
            const std::uint32_t inside = dest - original;
            const std::uint32_t expected = inside < plan.Displaced ? trampoline + inside : dest;
            std::uint32_t got = Destination(out.data(), out.size(), at, trampoline);
            const std::uint32_t stub = got - trampoline;
            // A relocated branch may land in a stub after the back jump; the stub must start with
            // 0xE9, and its own target is the one compared.
            if (stub >= plan.Displaced + 5 && stub < plan.Size) {
                if (out[stub] != 0xE9) std::abort();
                got = Destination(out.data(), out.size(), stub, trampoline);
            }
            if (got != expected) std::abort();
        }
        at += insn.Length;
    }
    return 0;
}
