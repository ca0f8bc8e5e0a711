/*
 * Reads the stacks of other registered threads and holds threads suspended while a report is
 * produced. AddThreadStack suspends one thread and copies its context and stack into a buffer
 * allocated beforehand. It then resumes the thread through kernel32's own ResumeThread, and only
 * after that scans the copy with BuildCallStack. AddOtherThreadStacks applies this to every thread
 * the options want. TPausedThreads suspends the pausable threads in its constructor, keeps each
 * one's owned handle, and resumes them in ResumeAll or its destructor. The failing thread and the
 * calling thread are always skipped.
 */
#include "crash/capture/threads/thread_inspection_win.h"

#include <algorithm>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/fault_guard_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_os_win.h"

namespace {

constexpr DWORD kFullContext = 0x10007;

std::uint32_t AddressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void ScanCopy(const std::uint8_t* bytes, std::size_t size, std::uint32_t threadId, bool callerFlag,
              TBeaconDebugDetails accepted, TBeaconStackList& list) {
    TScanRequest r;
    // The scan request covers the copy's own addresses, not the thread's real stack range.
    r.StackStart = AddressOf(bytes);
    r.StackEnd = r.StackStart + static_cast<std::uint32_t>(size);
    r.AcceptedDetails = accepted;
    r.CallerFlag = callerFlag;
    r.ThreadId = threadId;
    BuildCallStack(r, list);
}

bool IsOtherThread(const TThreadRecord& r, DWORD failingThreadId) {
    // The calling thread is skipped because suspending itself would leave nothing to resume it.
    return r.ThreadId != failingThreadId && r.ThreadId != GetCurrentThreadId();
}

}  // namespace

bool AddResumptionStack(const TThreadRecord& record, TBeaconStackList& list, TBeaconDebugDetails accepted) {
    if (!record.StackCopy || record.StackCopy->empty()) return false;
    ScanCopy(record.StackCopy->data(), record.StackCopy->size(), record.CallingThreadId, false, accepted, list);
    return true;
}

bool AddThreadStack(const TThreadRecord& record, TBeaconStackList& list, TBeaconDebugDetails accepted) {
    if (record.ThreadId == GetCurrentThreadId()) return false;
    HANDLE thread = ThreadHandleOf(record);
    // When the record has no base and the lookup also yields 0, the `Esp < base` test below fails,
    // so no bytes are copied.
    const std::uint32_t base = record.StackBase ? record.StackBase : StackBaseOfThread(thread);
    // Everything the copy needs is made before the thread stops.
    std::vector<std::uint8_t> stack(kMaxStackScanBytes);
    std::uint8_t probe = 0, target = 0;
    // Calls GuardedCopy once before any thread is suspended, keeping to the rule that nothing is
    // first set up while a thread is held.
    GuardedCopy(&target, &probe, 1);
    CONTEXT context{};
    context.ContextFlags = kFullContext;
    std::size_t size = 0;

    if (SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
    const bool read = GetThreadContext(thread, &context) && context.Eip != 0;
    if (read && context.Esp < base) {
        // Example: base 0x130000 and Esp 0x12F000 give 0x1000 bytes; a larger span is cut to
        // kMaxStackScanBytes.
        size = std::min<std::size_t>(base - context.Esp, kMaxStackScanBytes);
        if (!GuardedCopy(stack.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(context.Esp)), size))
            size = 0;
    }
    // Calls kernel32's own ResumeThread, which passes by the patched import, so no resumption
    // record is taken. The thread is resumed before the `read` test, so a failed context read
    // never leaves it suspended.
    KernelResumeThread()(thread);
    if (!read) return false;

    ScanCopy(stack.data(), size, record.ThreadId, true, accepted, list);
    // The result of this call does not change the return value, because the thread's own stack has
    // already been added.
    AddResumptionStack(record, list, accepted);
    return true;
}

int AddOtherThreadStacks(const TBeaconThreadsList& threads, DWORD failingThreadId, const TBeaconModuleOptions& options,
                         TBeaconStackList& list) {
    int added = 0;
    const DWORD mainThread = BeaconMainThreadId();
    for (int i = 0; i < threads.Count(); ++i) {
        const TThreadRecord& r = threads.GetItem(i);
        if (IsOtherThread(r, failingThreadId) && ThreadStackWanted(r, mainThread, options) && AddThreadStack(r, list))
            ++added;
    }
    return added;
}

TPausedThreads::TPausedThreads(const TBeaconThreadsList& threads, DWORD failingThreadId,
                               const TBeaconModuleOptions& options) {
    const DWORD mainThread = BeaconMainThreadId();
    paused_.reserve(static_cast<std::size_t>(threads.Count()));
    for (int i = 0; i < threads.Count(); ++i) {
        const TThreadRecord& r = threads.GetItem(i);
        if (!IsOtherThread(r, failingThreadId) || !ThreadMayBePaused(r, mainThread, options)) continue;
        HANDLE thread = ThreadHandleOf(r);
        // Only threads that were actually suspended are held. The copied owned handle keeps the
        // handle open for as long as the thread is held.
        if (SuspendThread(thread) != static_cast<DWORD>(-1)) paused_.push_back({r.ThreadId, thread, r.OwnHandle});
    }
}

std::vector<DWORD> TPausedThreads::Threads() const {
    std::vector<DWORD> ids;
    for (const TPaused& p : paused_) ids.push_back(p.ThreadId);
    return ids;
}

void TPausedThreads::ResumeAll() {
    // Each held thread gets one resume for its one suspend. Clearing the list makes a second call,
    // such as the destructor's, do nothing.
    for (const TPaused& p : paused_) KernelResumeThread()(p.Handle);
    paused_.clear();
}
