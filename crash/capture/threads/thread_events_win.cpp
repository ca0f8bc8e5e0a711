/*
 * Applies each thread event to the process's registry. Local events change a record under the
 * write lock, take a copy, and forward that copy after the lock is left. Received events arrive as
 * exchange records from another module, are turned back into records, and are not forwarded again.
 * Guarded wraps every event, so exceptions stop there and the last-error value survives.
 */
#include "crash/capture/threads/thread_events_win.h"

#include <utility>

#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/threads/thread_exchange_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_os_win.h"

namespace {

// The events run inside the application's calls: whatever fails here stays
// here, and the application's last-error value is what it was.
template <typename F>
void Guarded(F work) noexcept {
    // Saved before the work, since registry calls and forwarding can overwrite it, and restored
    // even when the work threw.
    const DWORD error = GetLastError();
    try {
        work();
    } catch (...) {
    }
    SetLastError(error);
}

// Done before each add, with ThreadStillRuns as the test passed to Purge, so the list does not
// fill with threads that have gone.
void PurgeEnded(TBeaconThreadsList& list) { list.Purge(&ThreadStillRuns); }

}  // namespace

void ThreadCreated(TThreadRecord record) {
    Guarded([&] {
        TBeaconThreadsList& list = BeaconThreadsList();
        PurgeEnded(list);
        {
            TThreadsWriteLock write(list);
            // The lock's scope ends before forwarding, so the forward call never runs while the
            // registry is locked.
            list.Add(record);
        }
        ForwardCreatedThread(record);
    });
}

void ThreadResumed(HANDLE handle, TStackCopy stack) {
    Guarded([&] {
        TBeaconThreadsList& list = BeaconThreadsList();
        // Declared first, so that the earlier copy is freed after the lock
        // is left.
        TStackCopy previous;
        TThreadRecord resumed;
        {
            TThreadsWriteLock write(list);
            const int i = list.FindByHandle(reinterpret_cast<std::uintptr_t>(handle));
            // A handle the registry does not know ends the event without forwarding.
            if (i < 0) return;
            TThreadRecord& r = list.GetItem(i);
            r.CallingThreadId = GetCurrentThreadId();
            // The new copy takes the old one's place; the old one moves to `previous` and is
            // released when the lambda returns.
            previous = std::exchange(r.StackCopy, std::move(stack));
            resumed = r;
        }
        ForwardResumedThread(handle, resumed);
    });
}

void ThreadStarted(std::uint32_t stackBase, const std::string& className, void* originalExecute) {
    Guarded([&] {
        TBeaconThreadsList& list = BeaconThreadsList();
        TThreadRecord started;
        {
            TThreadsWriteLock write(list);
            const int i = list.FindByThreadId(GetCurrentThreadId());
            if (i < 0) return;
            TThreadRecord& r = list.GetItem(i);
            r.StackBase = stackBase;
            // An empty class name or a null Execute leaves what an earlier event stored.
            if (!className.empty()) r.ClassName = className;
            if (originalExecute) r.OriginalExecute = originalExecute;
            started = r;
        }
        ForwardCreatedThread(started);
    });
}

void ThreadEnded() {
    Guarded([] {
        BeaconThreadsList().RemoveThread(GetCurrentThreadId());
        ForwardEndedThread();
    });
}

void ReceiveCreatedThread(const TThreadRecordExchange* exchanged) {
    Guarded([&] {
        TThreadRecord received;
        if (!FromExchange(exchanged, kMaxStackScanBytes, received)) return;
        // This module's own handle is opened before the lock is taken.
        received.OwnHandle = OwnThreadHandle(reinterpret_cast<HANDLE>(received.Handle));
        TBeaconThreadsList& list = BeaconThreadsList();
        PurgeEnded(list);
        // Declared before the lock, so the replaced record is destroyed after the lock is
        // released.
        TThreadRecord previous;
        TThreadsWriteLock write(list);
        const int i = list.FindByThreadId(received.ThreadId);
        if (i < 0) {
            list.Add(std::move(received));
            return;
        }
        TThreadRecord& r = list.GetItem(i);
        // The handle taken when the thread was first told of names it for
        // sure; the sender may have closed its own since.
        if (r.OwnHandle) received.OwnHandle = r.OwnHandle;
        // A sender that does not know the priority leaves the one already read here.
        if (received.Priority == kPriorityUnknown) received.Priority = r.Priority;
        previous = std::exchange(r, std::move(received));
    });
}

void ReceiveResumedThread(HANDLE handle, const TThreadRecordExchange* exchanged) {
    Guarded([&] {
        TThreadRecord received;
        if (!FromExchange(exchanged, kMaxStackScanBytes, received)) return;
        TBeaconThreadsList& list = BeaconThreadsList();
        TStackCopy previous;
        TThreadsWriteLock write(list);
        int i = list.FindByHandle(reinterpret_cast<std::uintptr_t>(handle));
        // When no record holds that handle value, the thread ID carried in the received record is
        // tried.
        if (i < 0) i = list.FindByThreadId(received.ThreadId);
        if (i < 0) return;
        TThreadRecord& r = list.GetItem(i);
        r.CallingThreadId = received.CallingThreadId;
        previous = std::exchange(r.StackCopy, std::move(received.StackCopy));
        // Marks the record as filled from another module.
        r.Shared = true;
    });
}

void ReceiveEndedThread() {
    // Removes the calling thread's record without forwarding it.
    Guarded([] { BeaconThreadsList().RemoveThread(GetCurrentThreadId()); });
}
