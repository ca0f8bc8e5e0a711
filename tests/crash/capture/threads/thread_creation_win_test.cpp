// Threads created, resumed and ended through the patched imports, as the
// registry sees them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "tests/crash/capture/threads/thread_fixtures_win.h"

using fixtures::FindRecord;
using fixtures::Listed;
using fixtures::TParkedWorker;
using fixtures::TParking;

namespace {

// Records keep Handle and Parameter as integers, so pointers are compared in that form.
std::uintptr_t Value(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// kernel32's own procedures, past the patched imports: what the application
// would get without the reporter.
template <typename F>
F* Kernel(const char* name) {
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// The suspend count of a thread, left as it was.
DWORD SuspendCount(HANDLE thread) {
    // SuspendThread returns the count before its own increment. The kernel's ResumeThread, called
    // directly, takes that increment back without the hooks recording a resumption.
    const DWORD previous = SuspendThread(thread);
    Kernel<decltype(ResumeThread)>("ResumeThread")(thread);
    return previous;
}

HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT only looks the module up and does not hold it. On failure, module stays
    // null.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

bool Contains(const TStackCopy& copy, const void* bytes, std::size_t size) {
    if (!copy) return false;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    // The bytes are matched at any offset in the copy, not only at aligned ones.
    return std::search(copy->begin(), copy->end(), b, b + size) != copy->end();
}

// Adjacent records: the second right after the first.
bool Adjacent(DWORD first, DWORD second) {
    TBeaconThreadsList& list = BeaconThreadsList();
    // The read lock keeps the list from changing between the two lookups. For example, if first is
    // at index 4, second must be at index 5. If first is missing, the result is false.
    TThreadsReadLock read(list);
    const int i = list.FindByThreadId(first);
    return i >= 0 && list.FindByThreadId(second) == i + 1;
}

DWORD WINAPI Nothing(void*) { return 0; }

// Creates a thread that ends at once and waits for it: a creation, and so a
// purge.
void CreateAnotherThread() {
    // An ASSERT failure here returns only from this function, not from the calling test.
    TScopedHandle h(CreateThread(nullptr, 0, &Nothing, nullptr, 0, nullptr));
    ASSERT_TRUE(h);
    // Waiting for the end means the new thread has gone by the time the caller checks the
    // registry. The purge came with the creation itself.
    WaitForSingleObject(h.Get(), INFINITE);
}

}  // namespace

TEST(ThreadCreation, ACreateThreadThreadIsRecordedWithItsStartAddressCreatorAndStackBase) {
    TParking parking;
    DWORD id = 0;
    TScopedHandle h(CreateThread(nullptr, 0, &fixtures::ParkedStart, &parking, 0, &id));
    ASSERT_TRUE(h);
    ASSERT_TRUE(parking.WaitForArrival());
    EXPECT_EQ(parking.ThreadId(), id);

    TThreadRecord r;
    ASSERT_TRUE(FindRecord(id, r));
    EXPECT_EQ(r.Handle, Value(h.Get()));
    EXPECT_TRUE(r.OwnHandle);
    // A CreateThread thread has a start address but no runtime routine and no thread object. The
    // BeginThread test below checks the reverse.
    EXPECT_EQ(r.OriginalStartAddress, reinterpret_cast<void*>(&fixtures::ParkedStart));
    EXPECT_EQ(r.Parameter, Value(&parking));
    EXPECT_EQ(r.OriginalRoutine, nullptr);
    EXPECT_EQ(r.ThreadObject, nullptr);
    // The record's base must equal the one the thread read for itself on arrival.
    EXPECT_EQ(r.StackBase, parking.StackBase());
    // Resumed on this thread's behalf: this thread started it.
    EXPECT_EQ(r.CallingThreadId, GetCurrentThreadId());
    ASSERT_TRUE(r.StackCopy);
    EXPECT_FALSE(r.StackCopy->empty());

    parking.Release();
    WaitForSingleObject(h.Get(), INFINITE);
    // Its routine returned: the thread ends there, and so does its record.
    EXPECT_FALSE(Listed(id));
}

TEST(ThreadCreation, ABeginThreadThreadIsRecordedWithItsRoutineAndArgument) {
    TParking parking;
    DWORD id = 0;
    TScopedHandle h(BeginThread(&fixtures::ParkedRoutine, &parking, 0, &id));
    ASSERT_TRUE(h);
    ASSERT_TRUE(parking.WaitForArrival());

    TThreadRecord r;
    ASSERT_TRUE(FindRecord(id, r));
    EXPECT_EQ(r.OriginalRoutine, reinterpret_cast<void*>(&fixtures::ParkedRoutine));
    EXPECT_EQ(r.Parameter, Value(&parking));
    EXPECT_EQ(r.OriginalStartAddress, nullptr);
    EXPECT_EQ(r.ThreadObject, nullptr);
    EXPECT_EQ(r.StackBase, parking.StackBase());

    parking.Release();
    WaitForSingleObject(h.Get(), INFINITE);
    DWORD code = 0;
    GetExitCodeThread(h.Get(), &code);
    // Checks that the routine's result still reaches GetExitCodeThread through the recorded start.
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(Listed(id));
}

// A class of its own, so that no thread of it has started before the test.
class TSlotWatchedWorker : public TParkedWorker {
public:
    using TParkedWorker::TParkedWorker;
};

TEST(ThreadCreation, ATThreadIsRecordedWithItsObjectAndClassAndItsExecuteIsWrapped) {
    TParking parking;
    TSlotWatchedWorker worker(parking);
    // The table's slots before any thread of the class ran: the destructors
    // and Execute.
    void** table = *reinterpret_cast<void***>(static_cast<TThread*>(&worker));
    std::array<void*, 3> before;
    std::copy(table, table + before.size(), before.begin());

    worker.Go();
    ASSERT_TRUE(parking.WaitForArrival());
    // If the wrapper is already in a slot, the table was patched earlier in this process. The
    // before-and-after comparison would then find no change.
    if (std::count(before.begin(), before.end(), ExecuteWrapperEntry()))
        GTEST_SKIP() << "a thread of the class ran before (a repeated run)";
    TThreadRecord r;
    ASSERT_TRUE(FindRecord(worker.ThreadID(), r));
    EXPECT_EQ(r.ThreadObject, static_cast<const void*>(static_cast<TThread*>(&worker)));
    // A TThread thread starts in TThread::ThreadProc, with the object as its argument.
    EXPECT_EQ(r.OriginalRoutine, reinterpret_cast<void*>(&TThread::ThreadProc));
    EXPECT_EQ(r.Parameter, Value(static_cast<TThread*>(&worker)));
    // The name is that of the dynamic class, not of TThread or TParkedWorker.
    EXPECT_EQ(r.ClassName, "TSlotWatchedWorker");
    EXPECT_EQ(r.StackBase, parking.StackBase());

    // Exactly one slot changed: to the wrapper, from what the record keeps.
    int changed = -1;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (table[i] != before[i]) {
            // A second changed slot fails here and names the slot.
            EXPECT_EQ(changed, -1) << "slot " << i;
            changed = static_cast<int>(i);
        }
    ASSERT_GE(changed, 0);
    EXPECT_EQ(table[changed], ExecuteWrapperEntry());
    // OriginalExecute must hold the value the wrapper replaced in that slot.
    EXPECT_EQ(r.OriginalExecute, before[static_cast<std::size_t>(changed)]);
}

TEST(ThreadCreation, AThreadCreatedSuspendedWaitsForItsCreatorAndAnyOtherRuns) {
    struct Case {
        DWORD flags;
        bool runs;
    };
    // Each reservation case pairs with a plain case, so that CREATE_SUSPENDED is still honoured
    // when another flag is set beside it.
    const Case cases[] = {
        {0, true},
        {CREATE_SUSPENDED, false},
        {STACK_SIZE_PARAM_IS_A_RESERVATION, true},
        {CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TParking parking;
        DWORD id = 0;
        // 0x20000 is a real stack size, so the reservation flag has a value to act on.
        TScopedHandle h(CreateThread(nullptr, 0x20000, &fixtures::ParkedStart, &parking, c.flags, &id));
        ASSERT_TRUE(h);
        // The thread is listed as soon as CreateThread returns, before it has run or been resumed.
        EXPECT_TRUE(Listed(id));
        if (c.runs) {
            ASSERT_TRUE(parking.WaitForArrival());
            EXPECT_EQ(SuspendCount(h.Get()), 0u);
        } else {
            // The creator's one suspension and no more. The count of 0 in the running cases shows
            // the hooks add none of their own.
            EXPECT_EQ(SuspendCount(h.Get()), 1u);
            EXPECT_FALSE(parking.Arrived());
            // This resumption goes through the hooks, which record this thread as the one that
            // resumed it.
            ResumeThread(h.Get());
            ASSERT_TRUE(parking.WaitForArrival());
        }
        parking.Release();
        WaitForSingleObject(h.Get(), INFINITE);
    }

    // A runtime thread object is created suspended until it is started.
    TParking parking;
    TParkedWorker worker(parking);
    // The count of 1 shows the object's thread has not run yet. Go is what lets it start.
    EXPECT_EQ(SuspendCount(worker.Handle()), 1u);
    worker.Go();
    ASSERT_TRUE(parking.WaitForArrival());
}

namespace {

// What a resuming thread tells about itself.
struct TResumer {
    HANDLE Target = nullptr;
    // Stack below the resuming frame, to make the copy longer than a scan.
    std::size_t Depth = 0;
    // Written by the resuming thread and read by the test only after that thread has ended.
    std::uint32_t StackBase = 0;
    // The last bytes below its stack's base.
    std::array<std::uint8_t, 16> Top{};
};

constexpr std::uint32_t kMarker[4] = {0x5EC0DE01, 0x5EC0DE02, 0x5EC0DE03, 0x5EC0DE04};

// noipa and the asm that takes marker keep the four words in a real frame on the stack while
// ResumeThread is called.
__attribute__((noipa)) void ResumeWithMarker(TResumer& r) {
    volatile std::uint32_t marker[4];
    for (int i = 0; i < 4; ++i) marker[i] = kMarker[i];
    ResumeThread(r.Target);
    __asm__ volatile("" ::"r"(marker) : "memory");
}

// Each level keeps a 4096-byte array and writes one byte, so the frame really takes that room.
// Depth 40 puts at least 40 × 4096 = 163840 bytes between the resuming call and the base.
__attribute__((noipa)) void ResumeFromDepth(TResumer& r, std::size_t depth) {
    if (depth == 0) return ResumeWithMarker(r);
    volatile std::uint8_t room[4096];
    room[0] = 1;
    ResumeFromDepth(r, depth - 1);
    __asm__ volatile("" ::"r"(room) : "memory");
}

DWORD WINAPI Resume(void* resumer) {
    auto* r = static_cast<TResumer*>(resumer);
    r->StackBase = fixtures::OwnStackBase();
    // Copies the 16 bytes just below the base before resuming. A copy that runs up to the base
    // must end with these same bytes.
    std::memcpy(r->Top.data(), reinterpret_cast<const void*>(r->StackBase - r->Top.size()), r->Top.size());
    ResumeFromDepth(*r, r->Depth);
    return 0;
}

}  // namespace

TEST(ThreadCreation, AResumptionRecordsTheResumingThreadAndACopyOfItsStackThatEndsAtItsBase) {
    for (std::size_t depth : {std::size_t{0}, std::size_t{40}}) {
        SCOPED_TRACE(depth);
        TParking parking;
        DWORD id = 0;
        // While the thread is still suspended, nobody has resumed it. So the record has no calling
        // thread (0) and no stack copy yet.
        TScopedHandle target(CreateThread(nullptr, 0, &fixtures::ParkedStart, &parking, CREATE_SUSPENDED, &id));
        ASSERT_TRUE(target);
        TThreadRecord r;
        ASSERT_TRUE(FindRecord(id, r));
        EXPECT_EQ(r.CallingThreadId, 0u);
        EXPECT_FALSE(r.StackCopy);

        TResumer resumer;
        resumer.Target = target.Get();
        resumer.Depth = depth;
        DWORD resumerId = 0;
        // 1 MB of stack for the resuming thread leaves room for the 40 frames of over 4 KB each.
        TScopedHandle h(CreateThread(nullptr, 0x100000, &Resume, &resumer, 0, &resumerId));
        ASSERT_TRUE(h);
        // Once the resumer has ended, its ResumeThread call has returned and the target is free to
        // run.
        WaitForSingleObject(h.Get(), INFINITE);
        ASSERT_TRUE(parking.WaitForArrival());

        ASSERT_TRUE(FindRecord(id, r));
        EXPECT_EQ(r.CallingThreadId, resumerId);
        ASSERT_TRUE(r.StackCopy);
        EXPECT_TRUE(Contains(r.StackCopy, kMarker, sizeof kMarker));
        if (depth == 0) {
            // The whole stack from the call on, and not a byte past its base.
            ASSERT_GE(r.StackCopy->size(), resumer.Top.size());
            // The copy's last 16 bytes match those read below the base, so the copy reaches the
            // base and stops there.
            EXPECT_TRUE(std::equal(resumer.Top.begin(), resumer.Top.end(), r.StackCopy->end() - resumer.Top.size()));
        } else {
            // A deep one is cut to what a scan covers, nearest the call kept.
            EXPECT_EQ(r.StackCopy->size(), kMaxStackScanBytes);
        }
        parking.Release();
        WaitForSingleObject(target.Get(), INFINITE);
    }
}

namespace {
DWORD WINAPI ParkThenExitThread(void* parking) {
    auto* p = static_cast<TParking*>(parking);
    p->Arrive();
    p->WaitForRelease();
    // The thread ends by ExitThread, without returning from its start routine, so only the hooked
    // ExitThread can tell the registry.
    ExitThread(5);
}
}  // namespace

TEST(ThreadCreation, ExitThreadDropsTheRecord) {
    TParking parking;
    DWORD id = 0;
    TScopedHandle h(CreateThread(nullptr, 0, &ParkThenExitThread, &parking, 0, &id));
    ASSERT_TRUE(h);
    ASSERT_TRUE(parking.WaitForArrival());
    EXPECT_TRUE(Listed(id));
    parking.Release();
    WaitForSingleObject(h.Get(), INFINITE);
    DWORD code = 0;
    GetExitCodeThread(h.Get(), &code);
    EXPECT_EQ(code, 5u);
    EXPECT_FALSE(Listed(id));
}

TEST(ThreadCreation, ThreadsKilledWithoutNoticeGoAtTheNextCreationNeighboursIncluded) {
    TParking live, first, second;
    DWORD liveId = 0, firstId = 0, secondId = 0;
    TScopedHandle liveThread(CreateThread(nullptr, 0, &fixtures::ParkedStart, &live, 0, &liveId));
    TScopedHandle a(CreateThread(nullptr, 0, &fixtures::ParkedStart, &first, 0, &firstId));
    TScopedHandle b(CreateThread(nullptr, 0, &fixtures::ParkedStart, &second, 0, &secondId));
    ASSERT_TRUE(liveThread && a && b);
    ASSERT_TRUE(live.WaitForArrival() && first.WaitForArrival() && second.WaitForArrival());
    // The two threads to be killed must sit next to each other, so the purge has to drop two
    // records in a row.
    ASSERT_TRUE(Adjacent(firstId, secondId));

    // TerminateThread runs none of the thread's code, so neither ExitThread nor a routine's return
    // tells the registry of the end.
    TerminateThread(a.Get(), 1);
    TerminateThread(b.Get(), 1);
    WaitForSingleObject(a.Get(), INFINITE);
    WaitForSingleObject(b.Get(), INFINITE);
    // Nothing told the registry.
    EXPECT_TRUE(Listed(firstId));
    EXPECT_TRUE(Listed(secondId));

    CreateAnotherThread();
    EXPECT_FALSE(Listed(firstId));
    EXPECT_FALSE(Listed(secondId));
    // The purge drops only threads that have ended. The live one stays.
    EXPECT_TRUE(Listed(liveId));
    live.Release();
    WaitForSingleObject(liveThread.Get(), INFINITE);
}

TEST(ThreadCreation, AThreadWhoseCreatorClosedItsHandleStaysListedWhileItRuns) {
    TParking parking;
    DWORD id = 0;
    // The test opens a SYNCHRONIZE handle of its own, so it can still wait for the thread after
    // closing the one CreateThread gave.
    HANDLE h = CreateThread(nullptr, 0, &fixtures::ParkedStart, &parking, 0, &id);
    ASSERT_TRUE(h);
    TScopedHandle waitable(OpenThread(SYNCHRONIZE, FALSE, id));
    CloseHandle(h);
    ASSERT_TRUE(parking.WaitForArrival());
    // A creation purges, yet this thread stays listed. A closed creator handle is not taken as a
    // sign of an ended thread.
    CreateAnotherThread();
    EXPECT_TRUE(Listed(id));
    parking.Release();
    WaitForSingleObject(waitable.Get(), INFINITE);
    EXPECT_FALSE(Listed(id));
}

// std::thread starts through msvcrt's _beginthreadex, which calls
// CreateThread, ResumeThread and ExitThread through msvcrt.dll's imports.
TEST(ThreadCreation, AStdThreadIsListedFromItsStartToItsEnd) {
    TParking parking;
    std::thread t([&] {
        parking.Arrive();
        parking.WaitForRelease();
    });
    ASSERT_TRUE(parking.WaitForArrival());
    const DWORD id = parking.ThreadId();
    TThreadRecord r;
    ASSERT_TRUE(FindRecord(id, r));
    // The recorded start address lies in msvcrt.dll, not in the lambda. The thread has no TThread
    // object.
    EXPECT_EQ(ModuleOf(r.OriginalStartAddress), GetModuleHandleA("msvcrt.dll"));
    EXPECT_EQ(r.StackBase, parking.StackBase());
    EXPECT_EQ(r.ThreadObject, nullptr);
    parking.Release();
    t.join();
    EXPECT_FALSE(Listed(id));
}

TEST(ThreadCreation, TheHooksLeaveTheLastErrorAsTheKernelWould) {
    const auto kernelCreate = Kernel<decltype(CreateThread)>("CreateThread");
    const auto kernelResume = Kernel<decltype(ResumeThread)>("ResumeThread");

    // A failed creation: no address room for such a stack.
    const SIZE_T huge = 0x7FFF0000;
    // The kernel is called first, without the hooks, to learn the error it sets itself for this
    // failure.
    SetLastError(0);
    // 0x7FFF0000 bytes of reserved stack is just under 2 GB, which the creation is expected to
    // refuse.
    HANDLE unexpected = kernelCreate(nullptr, huge, &Nothing, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    const DWORD kernelError = GetLastError();
    if (unexpected) {
        WaitForSingleObject(unexpected, INFINITE);
        CloseHandle(unexpected);
        GTEST_SKIP() << "the system made a 2 GB stack";
    }
    int before;
    {
        TThreadsReadLock read(BeaconThreadsList());
        before = BeaconThreadsList().Count();
    }
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, huge, &Nothing, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), kernelError);
    {
        TThreadsReadLock read(BeaconThreadsList());
        // A failed creation adds no record. A purge during the call may remove some, so the count
        // may only stay the same or fall.
        EXPECT_LE(BeaconThreadsList().Count(), before);
    }

    // Successful creations and resumptions, and a failed resumption.
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked ? "through the hooks" : "the kernel");
        // static keeps the kernel pass's values for the hooked pass, because the array is declared
        // inside the loop body.
        static DWORD expected[3];
        DWORD seen[3];
        // 4321 is set before each call. A call that leaves the last error alone then shows 4321,
        // and one that sets it shows its own value.
        SetLastError(4321);
        HANDLE h = (hooked ? CreateThread : kernelCreate)(nullptr, 0, &Nothing, nullptr, CREATE_SUSPENDED, nullptr);
        ASSERT_TRUE(h);
        seen[0] = GetLastError();
        SetLastError(4321);
        (hooked ? ResumeThread : kernelResume)(h);
        seen[1] = GetLastError();
        SetLastError(4321);
        (hooked ? ResumeThread : kernelResume)(nullptr);
        seen[2] = GetLastError();
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
        // The kernel pass runs first and stores its three values. The hooked pass must match each
        // one, and a mismatch prints its index.
        if (!hooked)
            std::copy(seen, seen + 3, expected);
        else
            for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i], expected[i]) << i;
    }
}
