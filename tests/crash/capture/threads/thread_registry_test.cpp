/*
 * Tests the thread registry list, TBeaconThreadsList, and the helpers that classify its records.
 * It covers adding records, finding them by ID, handle or thread object, and deleting and purging
 * them. Copies share their stack buffers with the registry, and a reader-writer lock guards the
 * list. Predicates use the module options to decide which threads' stacks are read and which
 * threads may be paused. A name test leaves out the reporter's own thread classes.
 */
#include "crash/capture/threads/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

TThreadRecord Thread(std::uint32_t id, std::uintptr_t handle, const void* object = nullptr) {
    TThreadRecord r;
    r.ThreadId = id;
    r.Handle = handle;
    r.ThreadObject = object;
    return r;
}

TStackCopy Bytes(std::initializer_list<std::uint8_t> b) { return std::make_shared<std::vector<std::uint8_t>>(b); }

}  // namespace

TEST(ThreadRegistry, NewRecordHasNoPriorityYet) {
    TBeaconThreadsList list;
    // Add returns the stored record, and a list built directly is not a copy.
    EXPECT_EQ(list.Add(TThreadRecord()).Priority, kPriorityUnknown);
    EXPECT_FALSE(list.IsCopy());
}

TEST(ThreadRegistry, FindersAnswerTheLastMatchingRecord) {
    TBeaconThreadsList list;
    int object = 0;
    list.Add(Thread(10, 0x100));
    list.Add(Thread(11, 0x200, &object));
    list.Add(Thread(12, 0x100));
    // Handle 0x100 is at indices 0 and 2; the later one, 2, is answered.
    EXPECT_EQ(list.FindByHandle(0x100), 2);
    EXPECT_EQ(list.FindByThreadObject(&object), 1);
    EXPECT_EQ(list.FindByThreadId(10), 0);
    EXPECT_EQ(list.FindByThreadId(99), -1);
    EXPECT_EQ(list.FindByHandle(0x300), -1);
    // Indices out of range on either side raise EListError rather than returning anything.
    EXPECT_THROW(list.GetItem(3), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

TEST(ThreadRegistry, PurgeExaminesEachRecordOnceAndRemovesNeighbouringDeadThreads) {
    TBeaconThreadsList list;
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 5u}) list.Add(Thread(id, id));
    const std::set<std::uint32_t> dead{2, 3, 5};
    std::vector<std::uint32_t> examined;
    // The predicate answers true to keep a record and false to have it removed.
    list.Purge([&](const TThreadRecord& r) {
        examined.push_back(r.ThreadId);
        return !dead.count(r.ThreadId);
    });
    // Records are examined from last to first, each once, so a deletion never shifts one still to
    // come; the adjacent dead 2 and 3 both go, leaving 1 and 4.
    EXPECT_EQ(examined, (std::vector<std::uint32_t>{5, 4, 3, 2, 1}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0).ThreadId, 1u);
    EXPECT_EQ(list.GetItem(1).ThreadId, 4u);
}

TEST(ThreadRegistry, RemoveThreadDeletesOnlyThatThread) {
    TBeaconThreadsList list;
    list.Add(Thread(1, 1));
    list.Add(Thread(2, 2));
    list.RemoveThread(1);
    // Removing an ID that is not listed changes nothing.
    list.RemoveThread(7);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).ThreadId, 2u);
}

// A report works on a copy; the registry may drop the thread meanwhile, and
// the copy's stack copy must stay readable until the report lets it go.
TEST(ThreadRegistry, CopySharesStackCopiesAndOutlivesTheirRecords) {
    TBeaconThreadsList registry;
    TThreadRecord r = Thread(7, 0x70);
    r.StackCopy = Bytes({1, 2, 3});
    registry.Add(r);
    {
        TBeaconThreadsList copy(registry);
        EXPECT_TRUE(copy.IsCopy());
        ASSERT_EQ(copy.Count(), 1);
        // The same pointer shows the copy shares the buffer rather than duplicating it.
        EXPECT_EQ(copy.GetItem(0).StackCopy.get(), registry.GetItem(0).StackCopy.get());
        registry.RemoveThread(7);
        // The shared buffer stays readable through the copy after the registry has dropped its
        // record.
        EXPECT_EQ(*copy.GetItem(0).StackCopy, (std::vector<std::uint8_t>{1, 2, 3}));
    }
    TThreadRecord again = Thread(8, 0x80);
    again.StackCopy = Bytes({9});
    registry.Add(again);
    { TBeaconThreadsList copy(registry); }
    EXPECT_EQ(*registry.GetItem(0).StackCopy, (std::vector<std::uint8_t>{9}));
}

TEST(ThreadRegistry, ReadersShareTheLockAWriterWaitsForThem) {
    TBeaconThreadsList list;
    // The read lock stays held until the EndRead below, across both the second reader and the
    // waiting writer.
    list.BeginRead();
    // A second reader gets in while the first holds the lock (a broken lock
    // would hang here).
    std::thread([&] { TThreadsReadLock read(list); }).join();
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        TThreadsWriteLock write(list);
        wrote = true;
    });
    // 50 ms gives the writer time to get in if the lock wrongly let it; wrote must still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(wrote);
    list.EndRead();
    writer.join();
    EXPECT_TRUE(wrote);
}

TEST(ThreadRegistry, ClassificationAndTheTwoPredicates) {
    const std::uint32_t main = 1;
    int object = 0;
    const TThreadRecord mainThread = Thread(main, 1), runtime = Thread(2, 2, &object), system = Thread(3, 3);
    EXPECT_TRUE(IsMainThread(mainThread, main));
    // The main thread counts as a runtime thread, while a thread with no ThreadObject that is not
    // the main one does not.
    EXPECT_TRUE(IsRuntimeThread(mainThread, main));
    EXPECT_TRUE(IsRuntimeThread(runtime, main));
    EXPECT_FALSE(IsRuntimeThread(system, main));

    struct Case {
        TCallStackOptions stacks;
        TBehaviourOptions behaviour;
        bool stackMain, stackRuntime, stackSystem, pauseMain, pauseRuntime, pauseSystem;
    };
    const Case cases[] = {
        {{}, {}, false, false, false, false, false, false},
        {{csoShowBorlandThreads}, {boPauseBorlandThreads}, true, true, false, true, true, false},
        {{csoShowWindowsThreads}, {boPauseWindowsThreads}, false, false, true, false, false, true},
        {{}, {boPauseBorlandThreads, boDoNotPauseMainThread}, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        TBeaconModuleOptions options("x.exe", false);
        options.SetCallStackOptions(c.stacks);
        options.SetBehaviourOptions(c.behaviour);
        EXPECT_EQ(ThreadStackWanted(mainThread, main, options), c.stackMain);
        EXPECT_EQ(ThreadStackWanted(runtime, main, options), c.stackRuntime);
        EXPECT_EQ(ThreadStackWanted(system, main, options), c.stackSystem);
        EXPECT_EQ(ThreadMayBePaused(mainThread, main, options), c.pauseMain);
        EXPECT_EQ(ThreadMayBePaused(runtime, main, options), c.pauseRuntime);
        EXPECT_EQ(ThreadMayBePaused(system, main, options), c.pauseSystem);
    }
}

TEST(ThreadRegistry, TheReportersOwnThreadClassesAreExcludedByName) {
    for (const char* name : {"TExceptionThread", "TFreezeThread", "TSendDialogThread", "TSendThread", "tsendthread"})
        EXPECT_TRUE(IsExcludedThreadClass(name)) << name;
    for (const char* name : {"", "TThread", "TSendThreads", "TMySendThread", "TExceptionThreadEx"})
        EXPECT_FALSE(IsExcludedThreadClass(name)) << name;
}
