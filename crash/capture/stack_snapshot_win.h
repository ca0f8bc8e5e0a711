#pragma once
// The stack snapshot: a copy of the failing thread's stack taken when an
// exception is captured, so that its call stack can be built later from the
// stack as it was, whatever the thread has done since.
#include <windows.h>

#include <cstdint>

struct TStackSnapshot {
    // kMaxStackScanBytes bytes, allocated at start-up.
    std::uint8_t* Buffer = nullptr;
    // How many bytes the last copy holds; 0 when it failed.
    std::uint32_t Size = 0;
    DWORD ThreadId = 0;
    std::uint32_t ExceptionAddress = 0;
    // Whether a copy was ever taken.
    bool Taken = false;
};

// Start-up: allocates the buffer and creates the lock. False when the
// memory is not there. Calling it again keeps the existing snapshot.
bool CreateStackSnapshot();
// Shut-down: frees the buffer and deletes the lock.
void FreeStackSnapshot();

// Holds the snapshot's lock for its life; Snapshot() is null when no
// snapshot was created.
class TStackSnapshotLock {
public:
    TStackSnapshotLock();
    ~TStackSnapshotLock();
    TStackSnapshotLock(const TStackSnapshotLock&) = delete;
    TStackSnapshotLock& operator=(const TStackSnapshotLock&) = delete;
    TStackSnapshot* Snapshot() const { return snapshot_; }

private:
    TStackSnapshot* snapshot_ = nullptr;
};

// Copies the calling thread's stack, under the lock, from `stackPointer` (the
// ESP of the exception's context) or, when that lies outside the thread's
// stack, from the current stack pointer, up to the stack's base and at most
// kMaxStackScanBytes. Stores the thread ID and the exception address, less 5
// when it is a return address (so that it names the call). A fault while
// copying leaves a snapshot of size 0. False without a snapshot; `copied`,
// when given, receives the size of the copy.
bool TakeStackSnapshot(std::uint32_t stackPointer, std::uint32_t exceptionAddress, bool isReturnAddress,
                       std::uint32_t* copied = nullptr);

// The calling thread's stack: [Limit, Base) is what is committed now.
struct TThreadStackBounds {
    std::uint32_t Limit = 0;
    std::uint32_t Base = 0;
};
TThreadStackBounds CurrentThreadStack();

// The same copy of another thread's stack, whose bounds that thread read
// (a thread that cannot copy its own stack: one that ran out of it). A
// stack pointer outside the bounds gives an empty copy.
bool TakeStackSnapshotOf(DWORD threadId, const TThreadStackBounds& stack, std::uint32_t stackPointer,
                         std::uint32_t exceptionAddress, bool isReturnAddress, std::uint32_t* copied = nullptr);
