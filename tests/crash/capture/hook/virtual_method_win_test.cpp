// Virtual-method slot patches.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"

// Outside an anonymous namespace, so that calls go through the tables.
struct TShape {
    // Slot 0 of each class's table holds Area and slot 1 holds Sides, which is why kArea is 0 and
    // kSides is 1.
    virtual int Area(int scale) { return scale; }
    virtual int Sides() { return 0; }
};

// TSquare has its own table, so patching it leaves TShape's table, and every TShape object, alone.
struct TSquare : TShape {
    int Area(int scale) override { return 4 * scale; }
    int Sides() override { return 4; }
};

namespace {

// Kept out of line so the call reads the slot at run time rather than being bound to an override
// at compile time.
__attribute__((noinline)) int AreaOf(TShape* shape, int scale) { return shape->Area(scale); }
__attribute__((noinline)) int SidesOf(TShape* shape) { return shape->Sides(); }

// The first pointer-sized word of a polymorphic object is its table pointer.
void* VTableOf(void* object) { return *static_cast<void**>(object); }
void* SlotOf(void* vtable, int index) { return static_cast<void**>(vtable)[index]; }

constexpr int kArea = 0, kSides = 1;

using TArea = int(__attribute__((thiscall)) *)(TShape*, int);
// Filled from HookVirtualMethod's return value, so HookedArea can reach the override it replaced.
TArea originalArea;
// For a square with scale 3 the override gives 12, so the hooked call gives 1012.
int __attribute__((thiscall)) HookedArea(TShape* self, int scale) { return originalArea(self, scale) + 1000; }
void* Replacement() { return reinterpret_cast<void*>(&HookedArea); }

class TVirtualMethodHook : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BeaconHookInit()); }
    void TearDown() override { EXPECT_TRUE(BeaconHookDone()); }
    TSquare square;
    TShape shape;
    // square is declared before this member and so is already constructed when its table is read.
    void* squareTable = VTableOf(&square);
};

}  // namespace

TEST_F(TVirtualMethodHook, ASlotLeadsToTheReplacementUntilUnhooked) {
    void* original = SlotOf(squareTable, kArea);
    originalArea = reinterpret_cast<TArea>(HookVirtualMethod(squareTable, kArea, Replacement()));
    EXPECT_EQ(reinterpret_cast<void*>(originalArea), original);
    EXPECT_EQ(AreaOf(&square, 3), 1012);
    // The other slot and the base class keep theirs.
    EXPECT_EQ(SidesOf(&square), 4);
    EXPECT_EQ(AreaOf(&shape, 3), 3);

    EXPECT_TRUE(UnhookVirtualMethod(squareTable, kArea));
    EXPECT_EQ(SlotOf(squareTable, kArea), original);
    EXPECT_EQ(AreaOf(&square, 3), 12);
    // The record was dropped by the first unhook, so a second one finds nothing; slot kSides was
    // never hooked.
    EXPECT_FALSE(UnhookVirtualMethod(squareTable, kArea));
    EXPECT_FALSE(UnhookVirtualMethod(squareTable, kSides));
}

TEST_F(TVirtualMethodHook, ASlotThatHoldsTheReplacementGivesTheRecordedOriginal) {
    void* original = SlotOf(squareTable, kArea);
    originalArea = reinterpret_cast<TArea>(HookVirtualMethod(squareTable, kArea, Replacement()));
    // The slot already holds the replacement, yet the call returns the recorded original;
    // returning the slot's value would send HookedArea back into itself.
    EXPECT_EQ(HookVirtualMethod(squareTable, kArea, Replacement()), original);
    EXPECT_EQ(SlotOf(squareTable, kArea), Replacement());
    // One record only: one unhook restores, a second finds nothing.
    EXPECT_TRUE(UnhookVirtualMethod(squareTable, kArea));
    EXPECT_EQ(SlotOf(squareTable, kArea), original);
    EXPECT_FALSE(UnhookVirtualMethod(squareTable, kArea));
}

TEST_F(TVirtualMethodHook, ATableOutsideEveryModuleIsNotWritten) {
    auto table = std::make_unique<void*[]>(2);
    table[0] = SlotOf(squareTable, kArea);
    table[1] = SlotOf(squareTable, kSides);
    // A heap table lies in no module image: the slot is left as it is and its current value is
    // returned.
    EXPECT_EQ(HookVirtualMethod(table.get(), kArea, Replacement()), SlotOf(squareTable, kArea));
    EXPECT_EQ(table[0], SlotOf(squareTable, kArea));
    EXPECT_FALSE(UnhookVirtualMethod(table.get(), kArea));
    // A null table and a negative index both give null.
    EXPECT_EQ(HookVirtualMethod(nullptr, 0, Replacement()), nullptr);
    EXPECT_EQ(HookVirtualMethod(squareTable, -1, Replacement()), nullptr);
}

TEST_F(TVirtualMethodHook, ThreadsHookingOneClassAtOnceAllGetTheOriginal) {
    void* original = SlotOf(squareTable, kArea);
    // Set before any thread runs, because HookedArea may be reached before every hooking thread
    // has returned.
    originalArea = reinterpret_cast<TArea>(original);
    for (int round = 0; round < 20; ++round) {
        std::vector<void*> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = HookVirtualMethod(squareTable, kArea, Replacement()); });
        for (auto& t : threads) t.join();
        for (void* p : seen) EXPECT_EQ(p, original) << round;
        // With a single record the hook gives 4 * 1 + 1000.
        EXPECT_EQ(AreaOf(&square, 1), 1004);
        ASSERT_TRUE(UnhookVirtualMethod(squareTable, kArea));
        ASSERT_EQ(SlotOf(squareTable, kArea), original);
    }
}
