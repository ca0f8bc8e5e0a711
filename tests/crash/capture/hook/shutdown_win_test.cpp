// "BeaconHook.Done" undoes every kind of patch; "BeaconHook.Init" starts over.
#include <windows.h>

#include <gtest/gtest.h>

#include "crash/capture/hook/beacon_hook_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"

// Bound by its assembler name to the import slot the loader fills for GetTickCount, so reading it
// shows whether the DLL hook rewrote that slot.
extern void* importedGetTickCount asm("__imp__GetTickCount@0");

// Outside an anonymous namespace: the compiler may not assume it knows every
// class derived from it, so its calls go through the table.
struct TShutdownCounter {
    // Returns 1 while unhooked; slot 0 of this class's table holds it, and HookedNext returns 2
    // once that slot is patched.
    virtual int Next() { return 1; }
};
// Kept out of line so the call loads the target from the table at run time and sees a patched
// slot.
__attribute__((noinline)) int NextOf(TShutdownCounter* c) { return c->Next(); }

using fixtures::Code;
using fixtures::Snapshot;

namespace {

// Receives the trampoline from HookProcedure; calling it runs the original entry, or whatever
// hooks that trampoline.
decltype(&ShortBranchTarget) outer;
// With both hooks in place, ShortBranchTarget(1) runs OuterReplacement, then outer, which is
// hooked, so InnerReplacement, then the original giving 2: 2 + 20000 + 1000 = 21002.
int __attribute__((fastcall)) OuterReplacement(int x) { return outer(x) + 1000; }
decltype(&ShortBranchTarget) inner;
int __attribute__((fastcall)) InnerReplacement(int x) { return inner(x) + 20000; }

decltype(&NearBranchTarget) originalNear;
// The original gives 7 for 0, so a hooked NearBranchTarget(0) gives 70.
int __attribute__((fastcall)) NearReplacement(int x) { return originalNear(x) * 10; }

DWORD WINAPI FixedTickCount() { return 42; }

int __attribute__((thiscall)) HookedNext(void*) { return 2; }

// Kept out of line so each call goes through the import slot.
__attribute__((noinline)) DWORD TickCount() { return GetTickCount(); }

// The volatile read makes each call fetch the slot afresh instead of reusing an earlier load.
void* ImportSlot() { return *static_cast<void* volatile*>(&importedGetTickCount); }

}  // namespace

TEST(BeaconHookDone, UndoesEveryPatchLatestFirst) {
    ASSERT_TRUE(BeaconHookInit());
    // Sixteen entry bytes taken before any patch; after Done they must match byte for byte.
    const auto shortEntry = Snapshot(Code(&ShortBranchTarget), 16);
    const auto nearEntry = Snapshot(Code(&NearBranchTarget), 16);
    void* tickSlot = ImportSlot();
    TShutdownCounter counter;
    // The object's first word is its table pointer, and the table's first entry is Next.
    void* table = *reinterpret_cast<void**>(&counter);
    void* next = *static_cast<void**>(table);

    outer = HookProcedure(&ShortBranchTarget, &OuterReplacement, "ShortBranchTarget");
    // A hook on the first hook's trampoline: it must go before the one it
    // sits on.
    inner = HookProcedure(outer, &InnerReplacement, "trampoline");
    originalNear = HookProcedure(&NearBranchTarget, &NearReplacement, "NearBranchTarget");
    void* original = nullptr;
    ASSERT_TRUE(TryHookDllProcedureEx({""}, "kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&FixedTickCount),
                                      original, true));
    HookVirtualMethod(table, 0, reinterpret_cast<void*>(&HookedNext));

    EXPECT_EQ(ShortBranchTarget(1), 21002);
    EXPECT_EQ(ShortBranchTarget(0), 21100);
    EXPECT_EQ(NearBranchTarget(0), 70);
    EXPECT_EQ(TickCount(), 42u);
    EXPECT_EQ(NextOf(&counter), 2);

    // One Done has to undo the entry patches, the import slot and the table slot together.
    ASSERT_TRUE(BeaconHookDone());
    EXPECT_EQ(Snapshot(Code(&ShortBranchTarget), 16), shortEntry);
    EXPECT_EQ(Snapshot(Code(&NearBranchTarget), 16), nearEntry);
    EXPECT_EQ(ImportSlot(), tickSlot);
    EXPECT_EQ(*static_cast<void**>(table), next);
    EXPECT_EQ(ShortBranchTarget(1), 2);
    EXPECT_EQ(NearBranchTarget(0), 7);
    EXPECT_EQ(NextOf(&counter), 1);
    // Nothing is left to undo.
    EXPECT_FALSE(UnhookProcedure(Code(&ShortBranchTarget)));
    EXPECT_FALSE(UnhookVirtualMethod(table, 0));
    // Done with nothing recorded still reports success.
    EXPECT_TRUE(BeaconHookDone());

    // A new start hooks afresh.
    ASSERT_TRUE(BeaconHookInit());
    outer = HookProcedure(&ShortBranchTarget, &OuterReplacement, "ShortBranchTarget");
    EXPECT_EQ(ShortBranchTarget(1), 1002);
    ASSERT_TRUE(BeaconHookDone());
    EXPECT_EQ(ShortBranchTarget(1), 2);
}

TEST(BeaconHookDone, HooksMadeBeforeStartUpAreUndoneToo) {
    // Hooked before Init, yet the later Done still undoes it: 1002 returns to 2.
    outer = HookProcedure(&ShortBranchTarget, &OuterReplacement, "ShortBranchTarget");
    ASSERT_TRUE(BeaconHookInit());
    EXPECT_EQ(ShortBranchTarget(1), 1002);
    ASSERT_TRUE(BeaconHookDone());
    EXPECT_EQ(ShortBranchTarget(1), 2);
}
