// Other threads as a report reads them: stacks taken while each is held
// still for a moment, titled with what the registry knows, and the threads
// that may be paused kept paused while the report is on screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/threads/registry_thread_facts_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_inspection_win.h"
#include "rt/string_list.h"
#include "tests/crash/capture/threads/thread_fixtures_win.h"

using fixtures::TParkedWorker;
using fixtures::TParking;

#define KEEP_FRAME() __asm__ volatile("" ::: "memory")

namespace {

// The suspend count of a thread, left as it was (resumed past the hooks).
DWORD SuspendCount(HANDLE thread) {
    static const auto resume = reinterpret_cast<decltype(&ResumeThread)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ResumeThread")));
    const DWORD previous = SuspendThread(thread);
    resume(thread);
    return previous;
}

// The procedures named in the entries of one thread's block.
std::vector<std::string> Procedures(const TBeaconStackList& list, DWORD threadId, bool callerFlag) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].ThreadId == threadId && list[i].CallerFlag == callerFlag && IsNamedDetail(list[i].Detail))
            names.push_back(list[i].ProcedureName);
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool HasLine(const TStringList& lines, const std::string& text) {
    for (int i = 0; i < lines.Count(); ++i)
        if (lines[i].find(text) != std::string::npos) return true;
    return false;
}

// Entries of the thread's own stack (not of a copy it resumed another from).
bool AnyEntryOf(const TBeaconStackList& list, DWORD threadId) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].ThreadId == threadId && list[i].CallerFlag) return true;
    return false;
}

const TThreadRecord* RecordOf(const TBeaconThreadsList& threads, DWORD threadId) {
    const int i = threads.FindByThreadId(threadId);
    return i < 0 ? nullptr : &threads.GetItem(i);
}

}  // namespace

// Links of the inspected thread's stack and of the stack that resumed it;
// static rather than in the unnamed namespace, whose name would stand as
// their class.
static __attribute__((noipa)) void ParkInside(TParking& parking) {
    parking.Arrive();
    parking.WaitForRelease();
    KEEP_FRAME();
}

class TInspectedWorker : public TThread {
public:
    explicit TInspectedWorker(TParking& parking) : parking_(parking) {}
    ~TInspectedWorker() override {
        parking_.Release();
        WaitFor();
    }

protected:
    void Execute() override {
        ParkInside(parking_);
        KEEP_FRAME();
    }

private:
    TParking& parking_;
};

static __attribute__((noipa)) void StartInspected(TThread& thread) {
    thread.Start();
    KEEP_FRAME();
}

TEST(ThreadInspection, AnotherThreadsStackComesWithItsIdItsResumerAndTheirTitles) {
    TParking parking;
    TInspectedWorker worker(parking);
    ASSERT_TRUE(SetThreadPriority(worker.Handle(), THREAD_PRIORITY_BELOW_NORMAL));
    StartInspected(worker);
    ASSERT_TRUE(parking.WaitForArrival());

    TBeaconThreadsList threads(BeaconThreadsList());
    const TThreadRecord* record = RecordOf(threads, worker.ThreadID());
    ASSERT_TRUE(record);
    // The failing thread's stack first, as in a report.
    TBeaconStackList list;
    auto own = GetCurrentCallStack();
    for (int i = 0; i < own->Count(); ++i) list.Add((*own)[i]);
    ASSERT_TRUE(AddThreadStack(*record, list));

    const auto running = Procedures(list, worker.ThreadID(), true);
    EXPECT_TRUE(Has(running, "ParkInside"));
    EXPECT_TRUE(Has(running, "Execute"));
    const auto calling = Procedures(list, GetCurrentThreadId(), false);
    EXPECT_TRUE(Has(calling, "StartInspected"));
    // Held for the reading only.
    EXPECT_EQ(SuspendCount(worker.Handle()), 0u);

    TBeaconModuleOptions options("x.exe", false);
    TRegistryThreadFacts facts(threads);
    TStringList lines;
    CallStackToStringsWithTitles(&list, &options, facts, lines);
    const std::string main = std::to_string(GetCurrentThreadId());
    EXPECT_TRUE(HasLine(lines, "Exception Thread: ID=" + main + "; Priority=0; Class=; [Main]")) << lines.Text();
    EXPECT_TRUE(HasLine(lines, "Running Thread: ID=" + std::to_string(worker.ThreadID()) +
                                   "; Priority=-1; Class=TInspectedWorker"))
        << lines.Text();
    EXPECT_TRUE(HasLine(lines, "Calling Thread: ID=" + main + "; Priority=0; Class=; [Main]")) << lines.Text();
}

// A runtime thread and a system thread, both parked until the end.
struct TTwoParkedThreads {
    TParking RuntimeParking, SystemParking;
    TParkedWorker Runtime{RuntimeParking};
    DWORD SystemId = 0;
    TScopedHandle System;

    TTwoParkedThreads() {
        Runtime.Go();
        System.Reset(CreateThread(nullptr, 0, &fixtures::ParkedStart, &SystemParking, 0, &SystemId));
    }
    ~TTwoParkedThreads() {
        SystemParking.Release();
        if (System) WaitForSingleObject(System.Get(), INFINITE);
    }
    bool Arrived() { return System && RuntimeParking.WaitForArrival() && SystemParking.WaitForArrival(); }
};

TEST(ThreadInspection, TheOptionsChooseWhoseStacksAReportReads) {
    TTwoParkedThreads parked;
    ASSERT_TRUE(parked.Arrived());
    TParkedWorker& runtime = parked.Runtime;
    const DWORD systemId = parked.SystemId;

    struct Case {
        TCallStackOptions stacks;
        DWORD failing;
        bool runtimeRead, systemRead;
    };
    const Case cases[] = {
        {{csoShowBorlandThreads}, 0, true, false},
        {{csoShowWindowsThreads}, 0, false, true},
        {{csoShowBorlandThreads, csoShowWindowsThreads}, 0, true, true},
        {{csoShowBorlandThreads, csoShowWindowsThreads}, systemId, true, false},
        {{}, 0, false, false},
    };
    for (const Case& c : cases) {
        TBeaconModuleOptions options("x.exe", false);
        options.SetCallStackOptions(c.stacks);
        TBeaconThreadsList threads(BeaconThreadsList());
        TBeaconStackList list;
        AddOtherThreadStacks(threads, c.failing, options, list);
        EXPECT_EQ(AnyEntryOf(list, runtime.ThreadID()), c.runtimeRead);
        EXPECT_EQ(AnyEntryOf(list, systemId), c.systemRead);
        // Never its own (this thread started both: their resumption copies
        // are in its ID).
        EXPECT_FALSE(AnyEntryOf(list, GetCurrentThreadId()));
    }
}

TEST(ThreadInspection, ThreadsThatMayBePausedStayPausedUntilTheEndAndNoLonger) {
    TTwoParkedThreads parked;
    ASSERT_TRUE(parked.Arrived());
    TParkedWorker& runtime = parked.Runtime;
    HANDLE system = parked.System.Get();

    struct Case {
        TBehaviourOptions behaviour;
        DWORD failing;
        bool runtimePaused, systemPaused;
    };
    const Case cases[] = {
        {{boPauseBorlandThreads}, 0, true, false},
        {{boPauseWindowsThreads}, 0, false, true},
        {{boPauseBorlandThreads, boPauseWindowsThreads}, 0, true, true},
        {{boPauseBorlandThreads, boPauseWindowsThreads}, runtime.ThreadID(), false, true},
        {{}, 0, false, false},
    };
    for (const Case& c : cases) {
        TBeaconModuleOptions options("x.exe", false);
        options.SetBehaviourOptions(c.behaviour);
        TBeaconThreadsList threads(BeaconThreadsList());
        {
            TPausedThreads paused(threads, c.failing, options);
            EXPECT_EQ(SuspendCount(runtime.Handle()), c.runtimePaused ? 1u : 0u);
            EXPECT_EQ(SuspendCount(system), c.systemPaused ? 1u : 0u);
            const auto held = paused.Threads();
            EXPECT_EQ(std::count(held.begin(), held.end(), GetCurrentThreadId()), 0);
        }
        EXPECT_EQ(SuspendCount(runtime.Handle()), 0u);
        EXPECT_EQ(SuspendCount(system), 0u);
    }
}
