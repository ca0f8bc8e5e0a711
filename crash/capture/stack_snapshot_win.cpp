/*
 * Keeps one process-wide stack snapshot, a header plus a buffer allocated at start-up, behind a
 * critical section. CreateStackSnapshot and FreeStackSnapshot set and clear the pointer.
 * TStackSnapshotLock holds the section while a reader or CopyStack works on the snapshot, so the
 * snapshot cannot be freed underneath them. Both Take functions pick a start inside the thread's
 * stack and hand it to CopyStack.
 */
#include "crash/capture/stack_snapshot_win.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/fault_guard_win.h"

namespace {

// The lock lives as long as the process: a snapshot freed while another
// thread waits for it must still leave a lock to wait on.
struct TLock {
    TLock() { InitializeCriticalSection(&Section); }
    CRITICAL_SECTION Section;
};

CRITICAL_SECTION& SnapshotLock() {
    // A function-local static is built on first use, initialised exactly once even when threads
    // race, and never destroyed.
    static TLock lock;
    return lock.Section;
}

TStackSnapshot* snapshot = nullptr;

}  // namespace

TThreadStackBounds CurrentThreadStack() {
    // The thread information block: fs:[4] is the stack's base, fs:[8] its
    // limit.
    std::uint32_t base, limit;
    __asm__ volatile("movl %%fs:4, %0\n\tmovl %%fs:8, %1" : "=r"(base), "=r"(limit));
    // The brace order follows the struct: Limit first, then Base.
    return {limit, base};
}

bool CreateStackSnapshot() {
    EnterCriticalSection(&SnapshotLock());
    if (!snapshot) {
        auto* s = new (std::nothrow) TStackSnapshot;
        if (s) s->Buffer = new (std::nothrow) std::uint8_t[kMaxStackScanBytes];
        // A header without a buffer is dropped, so the pointer is either null or has a full
        // buffer.
        if (s && !s->Buffer) {
            delete s;
            s = nullptr;
        }
        snapshot = s;
    }
    const bool created = snapshot != nullptr;
    LeaveCriticalSection(&SnapshotLock());
    return created;
}

void FreeStackSnapshot() {
    EnterCriticalSection(&SnapshotLock());
    if (snapshot) {
        delete[] snapshot->Buffer;
        delete snapshot;
        snapshot = nullptr;
    }
    LeaveCriticalSection(&SnapshotLock());
}

TStackSnapshotLock::TStackSnapshotLock() {
    EnterCriticalSection(&SnapshotLock());
    // The pointer is read with the lock held and stays valid until the destructor leaves the lock.
    snapshot_ = snapshot;
}

TStackSnapshotLock::~TStackSnapshotLock() { LeaveCriticalSection(&SnapshotLock()); }

namespace {

bool CopyStack(DWORD threadId, std::uint32_t from, std::uint32_t base, std::uint32_t exceptionAddress,
               bool isReturnAddress, std::uint32_t* copied) {
    TStackSnapshotLock lock;
    TStackSnapshot* s = lock.Snapshot();
    if (!s) return false;
    // From the start up to the base: a start of 0x0012F000 and a base of 0x00130000 give 0x1000
    // bytes, or kMaxStackScanBytes if that is smaller. A start of 0, or one at or above the base,
    // copies nothing but still records the thread and the address.
    const std::uint32_t size = from && from < base ? std::min(base - from, kMaxStackScanBytes) : 0;
    s->ThreadId = threadId;
    // An address of 0 stays 0 instead of wrapping.
    s->ExceptionAddress = isReturnAddress && exceptionAddress ? exceptionAddress - 5 : exceptionAddress;
    s->Taken = true;
    s->Size = GuardedCopy(s->Buffer, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(from)), size) ? size : 0;
    if (copied) *copied = s->Size;
    return true;
}

}  // namespace

bool TakeStackSnapshot(std::uint32_t stackPointer, std::uint32_t exceptionAddress, bool isReturnAddress,
                       std::uint32_t* copied) {
    const TThreadStackBounds stack = CurrentThreadStack();
    std::uint32_t from = stackPointer;
    if (from < stack.Limit || from >= stack.Base)
        from = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    return CopyStack(GetCurrentThreadId(), from, stack.Base, exceptionAddress, isReturnAddress, copied);
}

bool TakeStackSnapshotOf(DWORD threadId, const TThreadStackBounds& stack, std::uint32_t stackPointer,
                         std::uint32_t exceptionAddress, bool isReturnAddress, std::uint32_t* copied) {
    const std::uint32_t from = stackPointer >= stack.Limit && stackPointer < stack.Base ? stackPointer : 0;
    return CopyStack(threadId, from, stack.Base, exceptionAddress, isReturnAddress, copied);
}
