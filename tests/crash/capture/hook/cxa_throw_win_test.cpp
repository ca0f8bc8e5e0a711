// The C++ runtime's throw entries of this statically linked program can be
// hooked like any procedure; exceptions still reach their handlers.
#include <cxxabi.h>
#include <unwind.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <typeinfo>

#include "crash/capture/hook/beacon_hook_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"

namespace {

using TCxaThrow = decltype(&abi::__cxa_throw);
using TDestructor = void(__attribute__((thiscall)) *)(void*);
// HookProcedure fills this with the trampoline that runs the displaced entry bytes. HookedCxaThrow
// forwards every throw through it, so it must be set before the hook can be reached.
TCxaThrow originalThrow;
// This count accumulates over the whole run, including the other test, so the checks compare
// against a value read beforehand rather than against zero.
std::atomic<int> throws{0};
const std::type_info* lastThrownType = nullptr;

// Records the throw, then hands the same three arguments on to the runtime, which unwinds from
// inside this frame and never comes back.
[[noreturn]] void HookedCxaThrow(void* object, std::type_info* type, TDestructor destructor) {
    ++throws;
    lastThrownType = type;
    originalThrow(object, type, destructor);
    __builtin_unreachable();  // the pointer's type does not say noreturn
}

using TRaise = decltype(&_Unwind_RaiseException);
TRaise originalRaise;
std::atomic<int> raises{0};

_Unwind_Reason_Code HookedRaise(_Unwind_Exception* exception) {
    ++raises;
    return originalRaise(exception);
}

class TThrowHook : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BeaconHookInit()); }
    void TearDown() override { EXPECT_TRUE(BeaconHookDone()); }
};

// Kept out of line and recursive, so that Thrower(5) throws from the sixth nested frame and
// unwinding has to cross all of them.
__attribute__((noinline)) void Thrower(int depth) {
    if (depth == 0) throw EProcNull("deep");
    Thrower(depth - 1);
}

}  // namespace

TEST_F(TThrowHook, CxaThrowSeesEveryThrowAndHandlersStillCatch) {
    void* entry = fixtures::Code(&abi::__cxa_throw);
    const auto before = fixtures::Snapshot(entry, 16);
    originalThrow = HookProcedure(&abi::__cxa_throw, &HookedCxaThrow, "__cxa_throw");
    ASSERT_NE(originalThrow, nullptr);
    // The displaced entry carries a call (push ebx; sub esp,N; call ...): it
    // must still reach the same routine from the trampoline.
    const auto* trampoline = reinterpret_cast<const std::uint8_t*>(originalThrow);
    // Push ebx takes 1 byte and sub esp,imm8 takes 3, so the call starts at 4, its rel32 sits at
    // 5, and the next instruction is at 9 in both copies. The two targets match when entry + 9 +
    // was equals trampoline + 9 + now, and the jump written after the 9 copied bytes must lead
    // back to entry + 9.
    if (before[0] == 0x53 && before[1] == 0x83 && before[4] == 0xE8) {
        std::int32_t was, now;
        std::memcpy(&was, &before[5], 4);
        std::memcpy(&now, trampoline + 5, 4);
        EXPECT_EQ(static_cast<const std::uint8_t*>(entry) + 9 + was, trampoline + 9 + now);
        EXPECT_EQ(fixtures::JumpDestination(trampoline + 9), static_cast<std::uint8_t*>(entry) + 9);
    }

    const int count = throws;
    try {
        Thrower(5);
        FAIL();
    } catch (const EHookingError& e) {
        EXPECT_EQ(e.Message(), "deep");
    }
    EXPECT_EQ(throws, count + 1);
    // The recorded type is the thrown EProcNull, even though the handler above catches it as
    // EHookingError.
    EXPECT_EQ(*lastThrownType, typeid(EProcNull));

    // Throws while handling another one, and a rethrow, all unwind properly.
    int caught = 0;
    try {
        try {
            throw std::runtime_error("first");
        } catch (const std::exception&) {
            try {
                throw 7;
            } catch (int v) {
                caught += v;
            }
            throw;
        }
    } catch (const std::runtime_error& e) {
        caught += 100;
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(caught, 107);
    // The three counted throws are the one in Thrower, "first" and 7. The bare throw; rethrows the
    // current exception without passing through __cxa_throw, so it adds nothing.
    EXPECT_EQ(throws, count + 3);

    // After unhooking, the 16 entry bytes must be back as they were, and a further throw must no
    // longer reach the counter.
    EXPECT_TRUE(UnhookProcedure(entry));
    EXPECT_EQ(fixtures::Snapshot(entry, 16), before);
    EXPECT_THROW(Thrower(1), EProcNull);
    EXPECT_EQ(throws, count + 3);
}

TEST_F(TThrowHook, UnwindRaiseExceptionSeesThrowsAndRethrows) {
    originalRaise = HookProcedure(&_Unwind_RaiseException, &HookedRaise, "_Unwind_RaiseException");
    const int count = raises;
    EXPECT_THROW(Thrower(3), EHookingError);
    // GE keeps the check valid however many times the runtime enters _Unwind_RaiseException for
    // one throw.
    EXPECT_GE(raises, count + 1);
    // Both hooks at once.
    originalThrow = HookProcedure(&abi::__cxa_throw, &HookedCxaThrow, "__cxa_throw");
    const int thrown = throws;
    // With both hooks in place, a single throw passes once through HookedCxaThrow and still raises
    // the other counter.
    EXPECT_THROW(Thrower(2), EProcNull);
    EXPECT_EQ(throws, thrown + 1);
    EXPECT_GE(raises, count + 2);
}
