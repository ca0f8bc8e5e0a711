// Hooking and unhooking while other threads run through the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/hook/thread_freeze_win.h"
#include "rt/handle_win.h"
#include "tests/crash/capture/hook/hook_fixtures_win.h"

using fixtures::Code;
using fixtures::Snapshot;

namespace {

// CONTEXT holds 32-bit registers, so addresses are narrowed to a DWORD before they are stored in
// Eip or Esp or pushed onto the stack.
DWORD Address(const void* p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

// Each case starts from kFlags. kZero or kSign is ORed in where the case needs jz or js to take
// its branch.
constexpr DWORD kFlags = 0x202, kZero = 0x40, kSign = 0x80;

// A thread that spins in its own code until the test makes it run some
// routine from a chosen instruction on, returning to ParkedReturn.
class TParkedThread {
public:
    // The constructor waits until Spin has committed its stack and set spinning_. Park writes 1024
    // bytes below the thread's Esp, and that memory must already be committed.
    TParkedThread() {
        thread_.Reset(CreateThread(nullptr, 0, &Spin, this, 0, &id_));
        while (!spinning_) Sleep(0);
    }
    // A thread still running, one that was never parked and finished, is terminated. A thread that
    // Finish let run to its end is left alone.
    ~TParkedThread() {
        if (WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT) TerminateThread(thread_.Get(), 1);
    }
    TParkedThread(const TParkedThread&) = delete;

    DWORD Id() const { return id_; }

    // Suspends the thread and sets it to continue at `eip` with ECX and the
    // flags given, as if that code had been called from ParkedReturn.
    void Park(void* eip, int ecx, DWORD flags) {
        // The thread stays suspended after Park returns, so hooking and unhooking see it stopped
        // exactly at eip. Finish is what resumes it.
        ASSERT_NE(SuspendThread(thread_.Get()), static_cast<DWORD>(-1));
        CONTEXT c{};
        c.ContextFlags = CONTEXT_FULL;
        ASSERT_TRUE(GetThreadContext(thread_.Get(), &c));
        // Well inside the stack Spin has committed.
        auto* top = reinterpret_cast<DWORD*>((c.Esp - 1024) & ~15u);
        *--top = Address(reinterpret_cast<void*>(&ParkedReturn));
        // ParkedReturn's address is pushed below the new Esp. The parked code's ret therefore
        // lands there, as if ParkedReturn had called it.
        c.Esp = Address(top);
        c.Eip = Address(eip);
        c.Ecx = static_cast<DWORD>(ecx);
        c.EFlags = flags;
        c.SegCs &= 0xFFFF;
        c.SegSs &= 0xFFFF;
        ASSERT_TRUE(SetThreadContext(thread_.Get(), &c));
    }

    // This returns the thread's current instruction address, or nullptr if the context cannot be
    // read. The tests use it to see where a hook or unhook moved the thread.
    void* Eip() const {
        CONTEXT c{};
        c.ContextFlags = CONTEXT_CONTROL;
        if (!GetThreadContext(thread_.Get(), &c)) return nullptr;
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(c.Eip));
    }

    // Lets the parked thread run to its end; what the code returned.
    int Finish() {
        // ParkedResult is set to a marker before the resume, so a value left by an earlier case
        // cannot pass as this run's result.
        ParkedResult = 0x7EADBEEF;
        ResumeThread(thread_.Get());
        EXPECT_EQ(WaitForSingleObject(thread_.Get(), 10000), WAIT_OBJECT_0);
        return ParkedResult;
    }

private:
    // Touching 16 KiB every 512 bytes commits the stack pages below the frame, and noinline keeps
    // that frame real. This is what makes the area Park writes into, 1024 bytes down, usable.
    static __attribute__((noinline)) void CommitStack() {
        volatile char room[16 * 1024];
        for (std::size_t i = 0; i < sizeof room; i += 512) room[i] = 0;
    }
    // Spin never returns by itself. The thread ends only after Park redirects it, or when the
    // destructor terminates it.
    static DWORD WINAPI Spin(void* self) {
        CommitStack();
        auto* parked = static_cast<TParkedThread*>(self);
        parked->spinning_ = true;
        for (;;) YieldProcessor();
    }

    TScopedHandle thread_;
    DWORD id_ = 0;
    std::atomic<bool> spinning_{false};
};

decltype(&ShortBranchTarget) originalShort;
int __attribute__((fastcall)) ShortReplacement(int x) { return originalShort(x) + 1000; }

class TRunningThreads : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BeaconHookInit()); }
    void TearDown() override { EXPECT_TRUE(BeaconHookDone()); }
};

// Places in and around ShortBranchTarget (test ecx,ecx; jz; js: 6 bytes
// displaced) and its trampoline (the copy, the jump back at 6, the stubs of
// jz at 11 and of js at 16).
enum class TBase { Code, Trampoline, ZeroLabel, NegativeLabel };
// A place is an offset from one of four bases. A trampoline base is resolved only for a thread
// parked or moved into the trampoline.
struct TPlace {
    TBase Base;
    DWORD Offset;
};

void* Resolve(TPlace p, void* trampoline) {
    void* base = nullptr;
    switch (p.Base) {
        case TBase::Code: base = Code(&ShortBranchTarget); break;
        case TBase::Trampoline: base = trampoline; break;
        case TBase::ZeroLabel: base = Code(&ShortBranchZero); break;
        case TBase::NegativeLabel: base = Code(&ShortBranchNegative); break;
    }
    return static_cast<std::uint8_t*>(base) + p.Offset;
}

}  // namespace

// Cases marked as hooking park the thread in the entry's displaced bytes, and the hook must move
// it to the same offset in the trampoline: Code+2 becomes Trampoline+2. The other cases park it in
// the trampoline, and unhooking must move it back. The jump back at 6 returns to Code+6, and the
// stubs at 11 and 16 go to the jz and js labels. The thread returns from the original alone, so no
// 1000 is added: 5 gives 6, 0 gives 100 and -3 gives -1.
TEST_F(TRunningThreads, AThreadStoppedInsideTheDisplacedBytesIsMovedAndRunsOn) {
    struct TCase {
        const char* What;
        bool Hooking;  // parked before hooking; else parked in the trampoline before unhooking
        TPlace Parked;
        int Ecx;
        DWORD Flags;  // as `test ecx,ecx` left them
        TPlace Moved;
        int Result;
    } cases[] = {
        {"at the entry", true, {TBase::Code, 0}, 5, kFlags, {TBase::Trampoline, 0}, 6},
        {"at jz, taken", true, {TBase::Code, 2}, 0, kFlags | kZero, {TBase::Trampoline, 2}, 100},
        {"at js, taken", true, {TBase::Code, 4}, -3, kFlags | kSign, {TBase::Trampoline, 4}, -1},
        {"at js, not taken", true, {TBase::Code, 4}, 5, kFlags, {TBase::Trampoline, 4}, 6},
        {"trampoline entry", false, {TBase::Trampoline, 0}, 5, kFlags, {TBase::Code, 0}, 6},
        {"trampoline jz, taken", false, {TBase::Trampoline, 2}, 0, kFlags | kZero, {TBase::Code, 2}, 100},
        {"trampoline js, taken", false, {TBase::Trampoline, 4}, -3, kFlags | kSign, {TBase::Code, 4}, -1},
        {"jump back", false, {TBase::Trampoline, 6}, 5, kFlags, {TBase::Code, 6}, 6},
        {"jz's stub", false, {TBase::Trampoline, 11}, 0, kFlags | kZero, {TBase::ZeroLabel, 0}, 100},
        {"js's stub", false, {TBase::Trampoline, 16}, -3, kFlags | kSign, {TBase::NegativeLabel, 0}, -1},
    };
    const auto entry = Snapshot(Code(&ShortBranchTarget), 16);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new thread is used for every case, because Finish runs each thread to its end.
        TParkedThread thread;
        void* trampoline = nullptr;
        if (c.Hooking) {
            thread.Park(Resolve(c.Parked, nullptr), c.Ecx, c.Flags);
            trampoline = Code(HookProcedure(&ShortBranchTarget, &ShortReplacement, "ShortBranchTarget", originalShort));
            ASSERT_NE(trampoline, nullptr);
        } else {
            trampoline = Code(HookProcedure(&ShortBranchTarget, &ShortReplacement, "ShortBranchTarget", originalShort));
            ASSERT_NE(trampoline, nullptr);
            thread.Park(Resolve(c.Parked, trampoline), c.Ecx, c.Flags);
            ASSERT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
        }
        EXPECT_EQ(thread.Eip(), Resolve(c.Moved, trampoline));
        EXPECT_EQ(thread.Finish(), c.Result);
        // In hooking cases, the hook must still work after moving the thread (5 gives 1006) before
        // it is removed. Every case must leave the entry bytes as they were snapshotted.
        if (c.Hooking) {
            EXPECT_EQ(ShortBranchTarget(5), 1006);
            ASSERT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
        }
        EXPECT_EQ(Snapshot(Code(&ShortBranchTarget), 16), entry);
        EXPECT_EQ(ShortBranchTarget(5), 6);
    }
}

// The thread is parked at jz with the zero flag set. Because it is excluded, the hook neither
// moves it nor increases MovedThreadCount.
TEST_F(TRunningThreads, AnExcludedThreadIsLeftWhereItIs) {
    TParkedThread thread;
    thread.Park(static_cast<std::uint8_t*>(Code(&ShortBranchTarget)) + 2, 0, kFlags | kZero);
    ExcludeThreadFromSuspension(thread.Id());
    ExcludeThreadFromSuspension(thread.Id());  // once is enough, twice does no harm
    const DWORD moves = hook::MovedThreadCount();
    void* trampoline = Code(HookProcedure(&ShortBranchTarget, &ShortReplacement, "ShortBranchTarget", originalShort));
    ASSERT_NE(trampoline, nullptr);
    EXPECT_EQ(thread.Eip(), static_cast<std::uint8_t*>(Code(&ShortBranchTarget)) + 2);
    EXPECT_EQ(hook::MovedThreadCount(), moves);
    IncludeThreadInSuspension(thread.Id());
    // Once the entry is whole again, where it stopped is a good place.
    ASSERT_TRUE(UnhookProcedure(Code(&ShortBranchTarget)));
    EXPECT_EQ(thread.Finish(), 100);
}

namespace {

// This counts the calls that reached the replacement. The test compares it with the callers' own
// tallies.
std::atomic<long long> replaced{0};
decltype(&CountedTarget) countedOriginal;
int __attribute__((fastcall)) CountingReplacement(int x) {
    ++replaced;
    return countedOriginal(x) + 1000;
}

// noinline keeps a real function between the caller threads and CountedTarget, so each loop step
// calls CountedTarget.
__attribute__((noinline)) int CallCounted(int x) { return CountedTarget(x); }

}  // namespace

// Two caller threads keep calling while the main thread hooks and unhooks 400 times. A thread
// caught inside the displaced bytes has to be moved for its call to stay correct.
TEST_F(TRunningThreads, CallsWhileHookingAndUnhookingReachTheOriginalOrTheReplacement) {
    constexpr int kCallers = 2, kCycles = 400;
    const auto entry = Snapshot(Code(&CountedTarget), 16);
    const long countedBefore = CountedCalls;
    const long long replacedBefore = replaced;
    const DWORD movesBefore = hook::MovedThreadCount();

    struct TTally {
        long long Calls = 0, Replaced = 0, Wrong = 0;
    };
    std::vector<TTally> tallies(kCallers);
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            TTally t;
            ++running;
            for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                // Both ways through the displaced bytes: js taken and not.
                const int x = (n & 1) ? (n & 0xFFFF) : -1 - (n & 0xFF);
                // Odd n gives a non-negative x and even n a negative one. For example, n=3 gives
                // x=3 with a plain result of 4, and n=4 gives x=-5 with a plain result of -1. A
                // result of plain+1000 counts as replaced, and anything else counts as wrong.
                const int plain = x < 0 ? -1 : x + 1;
                const int r = CallCounted(x);
                if (r == plain + 1000)
                    ++t.Replaced;
                else if (r != plain)
                    ++t.Wrong;
                ++t.Calls;
            }
            tallies[i] = t;
        });
    }
    while (running < kCallers) Sleep(0);

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_NE(HookProcedure(&CountedTarget, &CountingReplacement, "CountedTarget", countedOriginal), nullptr);
        // Some calls through the hook before it goes.
        for (int i = 0; i < 1000; ++i) YieldProcessor();
        ASSERT_TRUE(UnhookProcedure(Code(&CountedTarget))) << cycle;
    }
    // Each caller writes its tally only as it leaves the loop, so the sums are read only after
    // every thread has joined.
    stop = true;
    for (auto& t : callers) t.join();

    TTally sum;
    for (const TTally& t : tallies) {
        sum.Calls += t.Calls;
        sum.Replaced += t.Replaced;
        sum.Wrong += t.Wrong;
    }
    EXPECT_EQ(sum.Wrong, 0);
    // Every call ran the original once, through the trampoline or not; those
    // that came back from the replacement went through it once.
    EXPECT_EQ(static_cast<std::uint32_t>(CountedCalls - countedBefore), static_cast<std::uint32_t>(sum.Calls));
    EXPECT_EQ(replaced - replacedBefore, sum.Replaced);
    // Both outcomes must occur, so that calls both through the hook and around it were actually
    // exercised.
    EXPECT_GT(sum.Replaced, 0);
    EXPECT_GT(sum.Calls - sum.Replaced, 0);
    EXPECT_EQ(Snapshot(Code(&CountedTarget), 16), entry);
    std::printf("%d hook/unhook cycles, %lld calls, %lld through the replacement, %lu threads moved\n", kCycles,
                sum.Calls, sum.Replaced, static_cast<unsigned long>(hook::MovedThreadCount() - movesBefore));
}

// Four threads block on one event after each reports its id. ids[3] is excluded, so both listings
// must leave it out. They must also leave out the calling thread while including the other three.
TEST(ThreadListing, TheWalkAndTheSnapshotFindTheSameThreads) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<DWORD> ids(4);
    std::vector<std::thread> waiting;
    for (DWORD& id : ids)
        waiting.emplace_back([&id, go] {
            id = GetCurrentThreadId();
            WaitForSingleObject(go, INFINITE);
        });
    while (std::count(ids.begin(), ids.end(), 0u) != 0) Sleep(1);
    ExcludeThreadFromSuspension(ids[3]);

    // Thread ids as the kernel reports them for a handle.
    using TGetThreadId = DWORD(WINAPI*)(HANDLE);
    // GetThreadId is looked up at run time from kernel32, and the test stops if it is not found.
    const auto idOf = reinterpret_cast<TGetThreadId>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetThreadId")));
    ASSERT_NE(idOf, nullptr);
    auto idsOf = [&](const std::vector<TScopedHandle>& handles) {
        std::vector<DWORD> out;
        for (const TScopedHandle& h : handles) out.push_back(idOf(h.Get()));
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<TScopedHandle> walked, snapped;
    ASSERT_TRUE(hook::ListThreadsByWalk(walked));
    hook::ListThreadsBySnapshot(snapped);
    const auto byWalk = idsOf(walked), bySnapshot = idsOf(snapped);
    EXPECT_EQ(byWalk, bySnapshot);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::binary_search(byWalk.begin(), byWalk.end(), ids[i])) << i;
    EXPECT_FALSE(std::binary_search(byWalk.begin(), byWalk.end(), ids[3]));
    EXPECT_FALSE(std::binary_search(byWalk.begin(), byWalk.end(), GetCurrentThreadId()));

    // Once ids[3] is included again, the walk lists it too. The event then releases all four
    // threads so they can be joined.
    IncludeThreadInSuspension(ids[3]);
    ASSERT_TRUE(hook::ListThreadsByWalk(walked));
    const auto again = idsOf(walked);
    EXPECT_TRUE(std::binary_search(again.begin(), again.end(), ids[3]));
    SetEvent(go);
    for (auto& t : waiting) t.join();
    CloseHandle(go);
}
