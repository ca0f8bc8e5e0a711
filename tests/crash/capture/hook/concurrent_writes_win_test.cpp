// Writes of the kit from several threads at once into the same pages.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"

// Outside an anonymous namespace, so that calls go through the table.
struct TDial {
    virtual int A() { return 1; }
    virtual int B() { return 2; }
    virtual int C() { return 3; }
    virtual int D() { return 4; }
};

namespace {

__attribute__((noinline)) int Dial(TDial* d, int index) {
    switch (index) {
        case 0: return d->A();
        case 1: return d->B();
        case 2: return d->C();
        default: return d->D();
    }
}

int __attribute__((thiscall)) Hooked(void*) { return 100; }

template <class Body>
void OnThreads(int count, Body body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    for (auto& t : threads) t.join();
}

}  // namespace

TEST(ConcurrentWrites, ThreadsWritingIntoOnePageLeaveItsProtectionAsItWas) {
    fixtures::TPages page(1);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(page[0], 4096, PAGE_EXECUTE_READ, &old));
    constexpr int kThreads = 4, kWrites = 3000;
    OnThreads(kThreads, [&](int id) {
        // A table slot of its own, and a few bytes of code of its own.
        auto* slot = reinterpret_cast<std::uint32_t*>(page[0] + 64 * id);
        std::uint8_t* code = page[0] + 64 * id + 9;
        for (std::uint32_t n = 1; n <= kWrites; ++n) {
            const std::uint32_t value = n * 16 + id;
            const std::uint8_t bytes[5] = {0xE9, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(id), 0, 0};
            if (!WriteMem(slot, &value, sizeof value) || !WriteMem(code, bytes, sizeof bytes)) return;
        }
    });
    for (int id = 0; id < kThreads; ++id) {
        EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(page[0] + 64 * id), kWrites * 16u + id) << id;
        EXPECT_EQ(page[0][64 * id + 10], static_cast<std::uint8_t>(kWrites)) << id;
    }
    EXPECT_EQ(fixtures::Protection(page[0]), static_cast<DWORD>(PAGE_EXECUTE_READ));
}

TEST(ConcurrentWrites, TableSlotsPatchedFromManyThreadsLeaveTheTableReadOnly) {
    ASSERT_TRUE(BeaconHookInit());
    TDial dial;
    void* table = *reinterpret_cast<void**>(&dial);
    auto** slots = static_cast<void**>(table);
    const DWORD protection = fixtures::Protection(table);
    const std::vector<void*> originals(slots, slots + 4);
    std::vector<int> wrong(4);
    // Three threads hook virtual methods; the fourth writes the last slot
    // straight, as a patch of another kind in the same page would (the
    // virtual-method registry's own lock does not cover that).
    OnThreads(4, [&](int slot) {
        void* hooked = reinterpret_cast<void*>(&Hooked);
        for (int n = 0; n < 2000; ++n) {
            if (slot < 3) {
                HookVirtualMethod(table, slot, hooked);
                if (Dial(&dial, slot) != 100) ++wrong[slot];
                UnhookVirtualMethod(table, slot);
            } else {
                WriteMem(&slots[slot], &hooked, sizeof hooked);
                if (Dial(&dial, slot) != 100) ++wrong[slot];
                WriteMem(&slots[slot], &originals[slot], sizeof(void*));
            }
            if (Dial(&dial, slot) != slot + 1) ++wrong[slot];
        }
    });
    EXPECT_EQ(wrong, std::vector<int>(4));
    EXPECT_EQ(std::vector<void*>(slots, slots + 4), originals);
    EXPECT_EQ(fixtures::Protection(table), protection);
    EXPECT_TRUE(BeaconHookDone());
}
