#pragma once
// The thread registry: what the reporter knows of each thread of the
// process (who started and resumed it, its runtime thread object, its start
// routine, the stack of the thread that resumed it), so that a report can
// show every thread's stack and pause the application's threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "crash/report/options.h"
#include "rt/exception.h"

// Until a report reads it.
inline constexpr std::int32_t kPriorityUnknown = static_cast<std::int32_t>(0x80000000u);

// A copy of a stack, kept while any record (or a copy of the registry that a
// report holds) still points at it.
using TStackCopy = std::shared_ptr<const std::vector<std::uint8_t>>;

// A handle of the registry's own on the thread, closed when the last record
// (or copy) that holds it goes. Unlike the creator's handle, which the
// application may close and the system give to something else, it always
// names this thread.
using TOwnedThreadHandle = std::shared_ptr<void>;

struct TThreadRecord {
    std::uint32_t ThreadId = 0;
    std::uintptr_t Handle = 0;  // the main thread's is a duplicate
    // The thread that last resumed this one.
    std::uint32_t CallingThreadId = 0;
    std::int32_t Priority = kPriorityUnknown;
    // The runtime thread object; null for threads not created through one.
    const void* ThreadObject = nullptr;
    // Its class, learnt when the thread starts (the object is complete by
    // then), so that a report never reads an object that may be gone.
    std::string ClassName;
    std::uint32_t StackBase = 0;
    // What the thread wrappers call in place of what they replaced.
    void* OriginalExecute = nullptr;
    void* OriginalRoutine = nullptr;
    void* OriginalStartAddress = nullptr;
    std::uintptr_t Parameter = 0;
    // The resuming thread's stack at the resumption.
    TStackCopy StackCopy;
    // Received from another module of the process that carries the reporter
    // (its stack copy and class name are copies of our own all the same).
    bool Shared = false;
    TOwnedThreadHandle OwnHandle;
};

// The registry, or a private copy of it for a report. The registry's
// finders and accessors take no lock: a caller holds the read or write lock
// across a find and the use of its result. A copy has no lock at all.
class TBeaconThreadsList {
public:
    // The registry.
    TBeaconThreadsList();
    // A copy of a registry, taken under its read lock; the stack copies are
    // shared with it.
    explicit TBeaconThreadsList(TBeaconThreadsList& source);
    TBeaconThreadsList(const TBeaconThreadsList&) = delete;
    TBeaconThreadsList& operator=(const TBeaconThreadsList&) = delete;

    bool IsCopy() const { return !lock_; }
    int Count() const { return static_cast<int>(records_.size()); }
    TThreadRecord& GetItem(int index);
    const TThreadRecord& GetItem(int index) const;

    // Appends a record (a new one starts as TThreadRecord()).
    TThreadRecord& Add(TThreadRecord record);
    // Index of the last record that matches; -1 when none.
    int FindByHandle(std::uintptr_t handle) const;
    int FindByThreadObject(const void* object) const;
    int FindByThreadId(std::uint32_t threadId) const;
    void Delete(int index);
    void Clear() { records_.clear(); }

    // Under the write lock: deletes the record of that thread, if any.
    void RemoveThread(std::uint32_t threadId);
    // Under the write lock: deletes every record whose thread no longer runs,
    // from the last to the first, each examined once.
    void Purge(const std::function<bool(const TThreadRecord&)>& running);

    void BeginRead() { if (lock_) lock_->lock_shared(); }
    void EndRead() { if (lock_) lock_->unlock_shared(); }
    void BeginWrite() { if (lock_) lock_->lock(); }
    void EndWrite() { if (lock_) lock_->unlock(); }

private:
    std::unique_ptr<std::shared_mutex> lock_;
    // Records keep their place in memory while the list changes.
    std::vector<std::unique_ptr<TThreadRecord>> records_;
};

class TThreadsReadLock {
public:
    explicit TThreadsReadLock(TBeaconThreadsList& list) : list_(list) { list_.BeginRead(); }
    ~TThreadsReadLock() { list_.EndRead(); }
    TThreadsReadLock(const TThreadsReadLock&) = delete;
    TThreadsReadLock& operator=(const TThreadsReadLock&) = delete;

private:
    TBeaconThreadsList& list_;
};

class TThreadsWriteLock {
public:
    explicit TThreadsWriteLock(TBeaconThreadsList& list) : list_(list) { list_.BeginWrite(); }
    ~TThreadsWriteLock() { list_.EndWrite(); }
    TThreadsWriteLock(const TThreadsWriteLock&) = delete;
    TThreadsWriteLock& operator=(const TThreadsWriteLock&) = delete;

private:
    TBeaconThreadsList& list_;
};

// The reporter's own thread classes (TExceptionThread, TFreezeThread,
// TSendDialogThread, TSendThread): never registered, never wrapped.
bool IsExcludedThreadClass(std::string_view className);

// Main thread: the process's main thread. Runtime thread: the main thread or
// one with a runtime thread object. System thread: any other.
bool IsMainThread(const TThreadRecord& record, std::uint32_t mainThreadId);
bool IsRuntimeThread(const TThreadRecord& record, std::uint32_t mainThreadId);

// Whether a report shows the thread's stack.
bool ThreadStackWanted(const TThreadRecord& record, std::uint32_t mainThreadId, const TBeaconModuleOptions& options);
// Whether a report may keep the thread paused while it is on screen.
bool ThreadMayBePaused(const TThreadRecord& record, std::uint32_t mainThreadId, const TBeaconModuleOptions& options);
