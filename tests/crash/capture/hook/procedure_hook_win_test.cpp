// Procedure hooks on live code, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/process_memory_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"

using fixtures::Code;
using fixtures::JumpDestination;
using fixtures::Snapshot;

namespace {

// Each test in the fixture runs between a successful BeaconHookInit and a BeaconHookDone that is
// expected to succeed, so hooks one test leaves behind are torn down before the next test starts.
class TProcedureHook : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BeaconHookInit()); }
    void TearDown() override { EXPECT_TRUE(BeaconHookDone()); }
};

// The hook fills originalShort with the trampoline, and the replacement calls through it and adds
// 1000. A result exactly 1000 above the plain one therefore shows the call went through the
// replacement: for example, 5 gives 6 plain and 1006 hooked.
decltype(&ShortBranchTarget) originalShort;
int __attribute__((fastcall)) ShortReplacement(int x) { return originalShort(x) + 1000; }

// The replacement multiplies the original's result by 10, so the plain 7 for input 0 comes back as
// 70 through the hook.
decltype(&NearBranchTarget) originalNear;
int __attribute__((fastcall)) NearReplacement(int x) { return originalNear(x) * 10; }

// The replacement adds 1 to the original's result, so the plain 6 for input 2 comes back as 7.
decltype(&ThunkedTarget) originalThunked;
int ThunkedReplacement(int x) { return originalThunked(x) + 1; }

// The hook is refused in every test that uses this replacement, so its body is never run.
int TinyReplacement() { return -1; }

}  // namespace

// The three inputs leave the displaced bytes three ways: 5 falls through to 6, 0 takes jz to 100,
// and -3 takes js to -1. The trampoline must give the same three results, and each result gains
// 1000 through the hook.
TEST_F(TProcedureHook, ShortConditionalBranchesAtTheEntryGoThroughStubs) {
    const auto before = Snapshot(Code(&ShortBranchTarget), 16);
    originalShort = HookProcedure(&ShortBranchTarget, &ShortReplacement, "ShortBranchTarget");
    ASSERT_NE(originalShort, nullptr);
    EXPECT_EQ(JumpDestination(Code(&ShortBranchTarget)), Code(&ShortReplacement));

    // Every way out of the displaced bytes works from the trampoline.
    EXPECT_EQ(originalShort(5), 6);
    EXPECT_EQ(originalShort(0), 100);
    EXPECT_EQ(originalShort(-3), -1);
    EXPECT_EQ(ShortBranchTarget(5), 1006);
    EXPECT_EQ(ShortBranchTarget(0), 1100);
    EXPECT_EQ(ShortBranchTarget(-3), 999);

    // Unhooking puts back the 16 entry bytes exactly as they were snapshotted. The second unhook
    // returns false because nothing is hooked there any more.
    EXPECT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
    EXPECT_EQ(Snapshot(Code(&ShortBranchTarget), 16), before);
    EXPECT_EQ(ShortBranchTarget(5), 6);
    EXPECT_FALSE(UnhookProcedure(Code(&ShortBranchTarget)));
}

TEST_F(TProcedureHook, AnUnhookedTrampolineStillRunsTheOriginalAndServesAgain) {
    // A thread may be inside the replacement when the hook goes, and call
    // the original through the trampoline afterwards.
    void* first = HookProcedureEx(Code(&ShortBranchTarget), Code(&ShortReplacement), "ShortBranchTarget");
    originalShort = reinterpret_cast<decltype(originalShort)>(first);
    ASSERT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
    EXPECT_EQ(originalShort(5), 6);
    EXPECT_EQ(originalShort(0), 100);
    EXPECT_EQ(originalShort(-3), -1);
    // The same code hooked again gets the same trampoline, for the same
    // reason: a thread may still run it, so its bytes must not change.
    const auto trampoline = Snapshot(first, 21);
    EXPECT_EQ(HookProcedureEx(Code(&ShortBranchTarget), Code(&ShortReplacement), "ShortBranchTarget"), first);
    EXPECT_EQ(Snapshot(first, 21), trampoline);
    EXPECT_EQ(ShortBranchTarget(5), 1006);
    // The trampoline still answers correctly even after the hook machinery is shut down. The
    // machinery is then set up again so that the fixture's TearDown finds it initialised.
    ASSERT_TRUE(BeaconHookDone());
    EXPECT_EQ(originalShort(0), 100);
    ASSERT_TRUE(BeaconHookInit());
}

// Inputs 0 and 4 take the two sides of the near branch, giving 7 and 6. Through the hook these
// become 70 and 60.
TEST_F(TProcedureHook, NearConditionalBranchIsRelocated) {
    originalNear = HookProcedure(&NearBranchTarget, &NearReplacement, "NearBranchTarget");
    EXPECT_EQ(originalNear(0), 7);
    EXPECT_EQ(originalNear(4), 6);
    EXPECT_EQ(NearBranchTarget(0), 70);
    EXPECT_EQ(NearBranchTarget(4), 60);
}

// An FF 25 thunk is an indirect jump through memory. The hook leaves its 6 bytes untouched and
// instead patches ThunkedTarget's entry, so calls by either name reach the replacement: 2 gives 6
// plain and 7 hooked.
TEST_F(TProcedureHook, ARoutineReachedThroughAnImportThunkIsHookedAtItsEntry) {
    const auto thunk = Snapshot(Code(&ThunkToTarget), 6);
    ASSERT_EQ(thunk[0], 0xFF);
    ASSERT_EQ(thunk[1], 0x25);
    originalThunked = HookProcedure(&ThunkToTarget, &ThunkedReplacement, "ThunkToTarget");
    EXPECT_EQ(Snapshot(Code(&ThunkToTarget), 6), thunk);
    EXPECT_EQ(JumpDestination(Code(&ThunkedTarget)), Code(&ThunkedReplacement));
    EXPECT_EQ(ThunkToTarget(2), 7);
    EXPECT_EQ(ThunkedTarget(2), 7);
    EXPECT_EQ(originalThunked(2), 6);
    // Through the thunk again: the same hook.
    EXPECT_EQ(HookProcedureEx(Code(&ThunkedTarget), Code(&ThunkedReplacement), "ThunkedTarget"),
              Code(originalThunked));
    // Unhooking by the thunk's address finds the hook that was placed at ThunkedTarget, and
    // ThunkedTarget then returns the plain 6 again.
    EXPECT_TRUE(UnhookProcedure(Code(&ThunkToTarget)));
    EXPECT_EQ(ThunkedTarget(2), 6);
}

TEST_F(TProcedureHook, TheReplacementIsAlsoFollowedThroughAThunk) {
    // NearBranchTarget is no thunk, ThunkToTarget is: its real entry is used.
    void* trampoline = HookProcedureEx(Code(&NearBranchTarget), Code(&ThunkToTarget), "NearBranchTarget");
    ASSERT_NE(trampoline, nullptr);
    // The replacement is passed as the thunk, but the entry jump goes to ThunkedTarget, the real
    // code behind the thunk.
    EXPECT_EQ(JumpDestination(Code(&NearBranchTarget)), Code(&ThunkedTarget));
}

TEST_F(TProcedureHook, HookingTwiceReturnsTheSameTrampolineAndWritesNothing) {
    void* first = HookProcedureEx(Code(&ShortBranchTarget), Code(&ShortReplacement), "ShortBranchTarget");
    originalShort = reinterpret_cast<decltype(originalShort)>(first);
    const auto entry = Snapshot(Code(&ShortBranchTarget), 16);
    const auto trampoline = Snapshot(first, 21);
    // Even with another replacement: the entry is already taken.
    void* second = HookProcedureEx(Code(&ShortBranchTarget), Code(&NearReplacement), "ShortBranchTarget");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Snapshot(Code(&ShortBranchTarget), 16), entry);
    EXPECT_EQ(Snapshot(first, 21), trampoline);
    EXPECT_EQ(ShortBranchTarget(1), 1002);
    // One unhook undoes it.
    EXPECT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
    EXPECT_EQ(ShortBranchTarget(1), 2);
}

// A null target throws EProcNull, and the message carries the name it was given. A null
// replacement is refused in the same way before anything is written, which is why
// ShortBranchTarget(1) still returns the plain 2 afterwards.
TEST_F(TProcedureHook, NullProceduresAreRefusedWithTheirName) {
    try {
        HookProcedureEx(nullptr, Code(&ShortReplacement), "Missing");
        FAIL();
    } catch (const EProcNull& e) {
        EXPECT_EQ(e.Message(), "Cannot hook a null procedure (\"Missing\").");
    }
    // A jump to address 0 would only move the crash to the first call.
    EXPECT_THROW(HookProcedureEx(Code(&ShortBranchTarget), nullptr, "ShortBranchTarget"), EProcNull);
    EXPECT_EQ(ShortBranchTarget(1), 2);
}

// A routine with too few bytes for the entry jump makes the hook throw EHookingError. Its first 8
// bytes stay as they were, NextRoutine still returns 5, and nothing is registered, so unhooking
// returns false.
TEST_F(TProcedureHook, ARoutineTooShortForTheJumpIsLeftAlone) {
    const auto before = Snapshot(Code(&TinyRoutine), 8);
    try {
        HookProcedureEx(Code(&TinyRoutine), Code(&TinyReplacement), "TinyRoutine");
        FAIL();
    } catch (const EHookingError& e) {
        EXPECT_EQ(e.Message(), "Cannot hook the procedure \"TinyRoutine\".");
    }
    EXPECT_EQ(Snapshot(Code(&TinyRoutine), 8), before);
    EXPECT_EQ(NextRoutine(), 5);
    EXPECT_FALSE(UnhookProcedure(Code(&TinyRoutine)));
}

TEST_F(TProcedureHook, AFailedWriteLeavesTheTargetAndTheRegistryUnchanged) {
    // Code in a view that can never become writable.
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_EXECUTE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(section, nullptr);
    auto* writable = static_cast<std::uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4096));
    auto* readOnly = static_cast<std::uint8_t*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 4096));
    ASSERT_TRUE(writable && readOnly);
    const std::uint8_t code[] = {0x8B, 0xFF, 0x55, 0x8B, 0xEC, 0x5D, 0xC3};
    std::memcpy(writable, code, sizeof code);
    DWORD old;
    // If the read-only view can be made writable, the failure this test needs cannot happen here.
    // The views and the section are released before the test skips.
    if (VirtualProtect(readOnly, 1, PAGE_EXECUTE_READWRITE, &old)) {
        UnmapViewOfFile(readOnly);
        UnmapViewOfFile(writable);
        CloseHandle(section);
        GTEST_SKIP() << "this system lets a read-only view become writable";
    }
    // A second attempt must throw just like the first. After both, the bytes are unchanged and
    // unhooking finds no entry, so a failed write leaves nothing registered.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(HookProcedureEx(readOnly, Code(&TinyReplacement), "ReadOnly"), EHookingError) << attempt;
    EXPECT_EQ(0, std::memcmp(readOnly, code, sizeof code));
    EXPECT_FALSE(UnhookProcedure(readOnly));
    UnmapViewOfFile(readOnly);
    UnmapViewOfFile(writable);
    CloseHandle(section);
}

// Two routines sit on one page: the one at offset 0 returns 1 and the one at 64 returns 2. Once
// the page is only executable and readable, JumpToMem must still write the jump so that the first
// call returns 2. It must then restore the page's protection.
TEST(JumpToMem, WritesARelativeJump) {
    fixtures::TPages page(1, PAGE_EXECUTE_READWRITE);
    const std::uint8_t one[] = {0xB8, 1, 0, 0, 0, 0xC3}, two[] = {0xB8, 2, 0, 0, 0, 0xC3};
    std::memcpy(page[0], one, sizeof one);
    std::memcpy(page[0] + 64, two, sizeof two);
    DWORD old;
    VirtualProtect(page[0], 4096, PAGE_EXECUTE_READ, &old);
    auto call = reinterpret_cast<int (*)()>(page[0]);
    EXPECT_EQ(call(), 1);
    ASSERT_TRUE(JumpToMem(page[0], page[0] + 64));
    EXPECT_EQ(call(), 2);
    EXPECT_EQ(fixtures::Protection(page[0]), static_cast<DWORD>(PAGE_EXECUTE_READ));
}

TEST(WriteMem, EveryPageGetsItsOwnProtectionBack) {
    fixtures::TPages pages(2);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages[0], 4096, PAGE_READONLY, &old));
    ASSERT_TRUE(VirtualProtect(pages[1], 4096, PAGE_EXECUTE_READ, &old));
    const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 8 bytes start 4 before the page boundary, so 4 land on each page. Each page must get
    // back its own protection, read-only or execute-read, rather than one shared value.
    ASSERT_TRUE(WriteMem(pages[1] - 4, data, sizeof data));
    EXPECT_EQ(0, std::memcmp(pages[1] - 4, data, sizeof data));
    EXPECT_EQ(fixtures::Protection(pages[0]), static_cast<DWORD>(PAGE_READONLY));
    EXPECT_EQ(fixtures::Protection(pages[1]), static_cast<DWORD>(PAGE_EXECUTE_READ));
}

// Memory that is only reserved, and the null address, both make WriteMem fail. IsReadableMemory
// also reports the reserved page as unreadable.
TEST(WriteMem, MemoryThatIsNotCommittedIsNotWritten) {
    fixtures::TPages reserved(1, PAGE_NOACCESS, MEM_RESERVE);
    const std::uint8_t data[] = {1, 2, 3, 4};
    EXPECT_FALSE(WriteMem(reserved.Base(), data, sizeof data));
    EXPECT_FALSE(WriteMem(nullptr, data, sizeof data));
    EXPECT_FALSE(IsReadableMemory(reserved.Base(), 1));
}

TEST(GetFunctionSize, CountsUpToTheFirstReturn) {
    // The size stays within the limit given: 12 bytes up to the return with room to spare, only 1
    // with a limit of 5, and 0 with a limit of 0.
    EXPECT_EQ(GetFunctionSize(Code(&SizedRoutine), 4096), 12u);
    EXPECT_EQ(GetFunctionSize(Code(&SizedRoutine), 5), 1u);
    EXPECT_EQ(GetFunctionSize(Code(&SizedRoutine), 0), 0u);
}

// The last 3 bytes of page 0 hold a 1-byte push and then an instruction whose operand bytes would
// continue into the no-access page 1. Any instruction that runs into unreadable memory, or starts
// there, makes the whole size 0. With a limit of 1 only the push is read, so the result is 1.
TEST(GetFunctionSize, UnreadableCodeGivesZero) {
    fixtures::TPages pages(2);
    std::uint8_t* end = pages[1];
    end[-3] = 0x55;  // push ebp
    end[-2] = 0x8B;  // mov eax,[ebp+..] that runs into the next page
    end[-1] = 0x45;
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages[1], 4096, PAGE_NOACCESS, &old));
    EXPECT_EQ(GetFunctionSize(end - 3, 64), 0u);
    EXPECT_EQ(GetFunctionSize(pages[1], 64), 0u);
    EXPECT_EQ(GetFunctionSize(end - 3, 1), 1u);  // the push alone is readable
}
