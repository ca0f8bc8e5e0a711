// Benchmark of the hooking kit: what one hook and one unhook of a procedure
// entry cost now that they hold the other threads still, with no other
// thread, with threads that wait, and with threads that keep calling the
// hooked procedure; and what one table-slot write costs.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/hook/code_memory_win.h"
#include "crash/capture/hook/thread_freeze_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"
#include "tests/bench/bench_clock_win.h"

namespace {

// Has the type of &CountedTarget, so Replacement calls through it with the same signature; each
// HookProcedure call in Measure receives it.
decltype(&CountedTarget) original;
int __attribute__((fastcall)) Replacement(int x) { return original(x) + 1000; }

// noinline keeps this a separate function holding a real call to CountedTarget, which the calling
// threads run in their loop while Measure patches that entry.
__attribute__((noinline)) int Call(int x) { return CountedTarget(x); }

// Times each hook and each unhook of a cycle separately, then prints their averages in
// microseconds; for example, 500 cycles whose hooks take 0.01 s in all give 20.0 us.
void Measure(const char* what, int cycles) {
    double hooking = 0, unhooking = 0;
    // Taken before the loop, so that the printed difference counts only the threads moved during
    // this call's cycles.
    const std::uint32_t moved = hook::MovedThreadCount();
    for (int i = 0; i < cycles; ++i) {
        const double start = Now();
        HookProcedure(&CountedTarget, &Replacement, "CountedTarget", original);
        const double hooked = Now();
        // Each cycle unhooks again, so that the next HookProcedure finds CountedTarget unhooked.
        UnhookProcedure(reinterpret_cast<void*>(&CountedTarget));
        hooking += hooked - start;
        unhooking += Now() - hooked;
    }
    std::printf("%-32s hook %8.1f us  unhook %8.1f us  (%d cycles, %u threads moved)\n", what, hooking / cycles * 1e6,
                unhooking / cycles * 1e6, cycles, hook::MovedThreadCount() - moved);
}

}  // namespace

int main() {
    // Called before the first Measure; BeaconHookDone ends the run after the last measurement.
    BeaconHookInit();
    Measure("no other thread", 500);

    {
        // A manual-reset event that stays unsignalled until the measurement ends, so all eight
        // threads stay blocked in their wait; one SetEvent then releases every one of them.
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::vector<std::thread> waiting;
        for (int i = 0; i < 8; ++i) waiting.emplace_back([never] { WaitForSingleObject(never, INFINITE); });
        // Gives the new threads time to start and reach their wait or their calling loop before
        // any cycle is timed.
        Sleep(50);
        Measure("8 waiting threads", 500);
        SetEvent(never);
        for (auto& t : waiting) t.join();
        CloseHandle(never);
    }

    // Busy callers run fewer cycles, 100 instead of 500.
    for (int callers : {1, 3}) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> calling;
        for (int i = 0; i < callers; ++i)
            calling.emplace_back([&] {
                // A relaxed load is enough because the loop only has to see stop turn true at some
                // point; n & 0xFF keeps the argument within 0 to 255.
                for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) Call(n & 0xFF);
            });
        Sleep(50);
        char what[64];
        std::snprintf(what, sizeof what, "%d thread(s) calling it", callers);
        Measure(what, 100);
        stop = true;
        for (auto& t : calling) t.join();
    }

    {
        constexpr int kListings = 100;
        std::vector<TScopedHandle> threads;
        double start = Now();
        for (int i = 0; i < kListings; ++i) hook::ListThreadsByWalk(threads);
        std::printf("%-32s %8.1f us\n", "listing the threads by the walk", (Now() - start) / kListings * 1e6);
        start = Now();
        for (int i = 0; i < kListings; ++i) hook::ListThreadsBySnapshot(threads);
        std::printf("%-32s %8.1f us\n", "listing them by a snapshot", (Now() - start) / kListings * 1e6);
    }

    {
        const double start = Now();
        constexpr int kFreezes = 500;
        for (int i = 0; i < kFreezes; ++i) {
            // Each iteration takes the code-write lock and then builds a freeze; the freeze is
            // destroyed before the lock at the end of the body, in reverse order of declaration.
            const auto writing = hook::LockCodeWrites();
            hook::TThreadFreeze freeze;
        }
        std::printf("%-32s %8.1f us\n", "a freeze alone, no other thread", (Now() - start) / kFreezes * 1e6);
    }

    {
        // Each write stores the slot's own address into the slot, so every write is the same 4 or
        // 8 bytes; the cost is printed with two decimals because one write is short.
        static void* slot = nullptr;
        void* value = &slot;
        constexpr int kWrites = 10000;
        const double start = Now();
        for (int i = 0; i < kWrites; ++i) WriteMem(&slot, &value, sizeof value);
        std::printf("%-32s %8.2f us\n", "one slot write (WriteMem)", (Now() - start) / kWrites * 1e6);
    }
    BeaconHookDone();
    return 0;
}
