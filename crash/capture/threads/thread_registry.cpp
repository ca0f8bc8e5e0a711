/*
 * Implements the thread registry and the tests that decide which registered threads a report scans
 * or pauses. Records are held as an ordered list of heap-allocated records. Lookups search from
 * the newest record back, so when several records match, the latest one wins. Add, Delete and the
 * lookups take no lock themselves: callers hold TThreadsReadLock or TThreadsWriteLock around them,
 * while RemoveThread and Purge take the write lock on their own. The copy constructor reads the
 * source under its read lock and copies each record.
 */
#include "crash/capture/threads/thread_registry.h"

#include "rt/strings.h"

TBeaconThreadsList::TBeaconThreadsList() : lock_(std::make_unique<std::shared_mutex>()) {}

TBeaconThreadsList::TBeaconThreadsList(TBeaconThreadsList& source) {
    TThreadsReadLock read(source);
    records_.reserve(source.records_.size());
    // Each record is copied on its own, so later changes to the source list do not reach this
    // list. The owned handles inside the records are shared, not duplicated.
    for (const auto& r : source.records_) records_.push_back(std::make_unique<TThreadRecord>(*r));
}

TThreadRecord& TBeaconThreadsList::GetItem(int index) {
    // An index out of range throws instead of reading past the vector, and Delete relies on this
    // check.
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *records_[static_cast<std::size_t>(index)];
}

const TThreadRecord& TBeaconThreadsList::GetItem(int index) const {
    // Uses the bounds check of the non-const overload.
    return const_cast<TBeaconThreadsList*>(this)->GetItem(index);
}

TThreadRecord& TBeaconThreadsList::Add(TThreadRecord record) {
    records_.push_back(std::make_unique<TThreadRecord>(std::move(record)));
    // Records are held by unique_ptr, so the returned reference stays valid through later Adds
    // until its own record is deleted.
    return *records_.back();
}

namespace {
template <typename Records, typename Match>
int FindLast(const Records& records, Match match) {
    // Counts down from the size so that the newest match is found first. An empty list gives -1.
    for (std::size_t i = records.size(); i-- > 0;)
        if (match(*records[i])) return static_cast<int>(i);
    return -1;
}
}  // namespace

int TBeaconThreadsList::FindByHandle(std::uintptr_t handle) const {
    return FindLast(records_, [&](const TThreadRecord& r) { return r.Handle == handle; });
}

int TBeaconThreadsList::FindByThreadObject(const void* object) const {
    return FindLast(records_, [&](const TThreadRecord& r) { return r.ThreadObject == object; });
}

int TBeaconThreadsList::FindByThreadId(std::uint32_t threadId) const {
    return FindLast(records_, [&](const TThreadRecord& r) { return r.ThreadId == threadId; });
}

void TBeaconThreadsList::Delete(int index) {
    // Called only for its bounds check: an invalid index throws before the erase.
    GetItem(index);
    records_.erase(records_.begin() + index);
}

void TBeaconThreadsList::RemoveThread(std::uint32_t threadId) {
    TThreadsWriteLock write(*this);
    const int i = FindByThreadId(threadId);
    // An unknown ID is ignored.
    if (i >= 0) Delete(i);
}

void TBeaconThreadsList::Purge(const std::function<bool(const TThreadRecord&)>& running) {
    TThreadsWriteLock write(*this);
    // Walks backwards so that deleting index i leaves the indexes still to be visited unchanged.
    for (int i = Count(); i-- > 0;)
        if (!running(*records_[static_cast<std::size_t>(i)])) Delete(i);
}

bool IsExcludedThreadClass(std::string_view className) {
    for (std::string_view excluded : {"TExceptionThread", "TFreezeThread", "TSendDialogThread", "TSendThread"})
        if (SameText(className, excluded)) return true;
    return false;
}

bool IsMainThread(const TThreadRecord& record, std::uint32_t mainThreadId) { return record.ThreadId == mainThreadId; }

bool IsRuntimeThread(const TThreadRecord& record, std::uint32_t mainThreadId) {
    // The main thread counts as a runtime thread even when it has no thread object.
    return IsMainThread(record, mainThreadId) || record.ThreadObject != nullptr;
}

bool ThreadStackWanted(const TThreadRecord& record, std::uint32_t mainThreadId, const TBeaconModuleOptions& options) {
    // Example: a record with a thread object is scanned only with csoShowBorlandThreads; a record
    // with neither an object nor the main thread's ID is scanned only with csoShowWindowsThreads.
    return IsRuntimeThread(record, mainThreadId) ? options.CallStackOptions().Contains(csoShowBorlandThreads)
                                                 : options.CallStackOptions().Contains(csoShowWindowsThreads);
}

bool ThreadMayBePaused(const TThreadRecord& record, std::uint32_t mainThreadId, const TBeaconModuleOptions& options) {
    const TBehaviourOptions& b = options.BehaviourOptions();
    if (!IsRuntimeThread(record, mainThreadId)) return b.Contains(boPauseWindowsThreads);
    // For the main thread only, boDoNotPauseMainThread outweighs boPauseBorlandThreads.
    if (IsMainThread(record, mainThreadId) && b.Contains(boDoNotPauseMainThread)) return false;
    return b.Contains(boPauseBorlandThreads);
}
