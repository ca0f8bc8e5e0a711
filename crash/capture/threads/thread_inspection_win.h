#pragma once
// What a report does with the other threads of the process: reads their
// stacks, holding each still for a moment, and keeps the threads that may
// be paused suspended while it is on screen. It works on its private copy
// of the registry, whose records keep their threads' handles open.
//
// A thread is held still only while its context and stack are copied into
// memory taken beforehand: nothing that might wait for a lock the thread
// holds (the heap's, the registry's, the modules list's) runs meanwhile.
#include <windows.h>

#include <utility>
#include <vector>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/threads/thread_registry.h"
#include "crash/report/options.h"

// The copy of the resuming thread's stack taken when the record's thread
// was resumed, scanned into `list` in the resuming thread's ID with the
// caller flag clear. False when the record holds none.
bool AddResumptionStack(const TThreadRecord& record, TBeaconStackList& list,
                        TBeaconDebugDetails accepted = kAllDebugDetails);

// Suspends the record's thread, reads its context (0x10007), copies its
// stack from the stack pointer to the stack base and resumes it; then scans
// the copy into `list` in the thread's ID (caller flag set), followed by its
// resumption copy. False, with nothing added, for the calling thread, a
// thread that cannot be suspended, or a context without an instruction
// pointer.
bool AddThreadStack(const TThreadRecord& record, TBeaconStackList& list,
                    TBeaconDebugDetails accepted = kAllDebugDetails);

// AddThreadStack for every thread of the copy whose stack the options want,
// except the failing thread and the calling one. The number added.
int AddOtherThreadStacks(const TBeaconThreadsList& threads, DWORD failingThreadId, const TBeaconModuleOptions& options,
                         TBeaconStackList& list);

// Keeps suspended, for its life, every thread of the copy that may be
// paused, except the failing thread and the calling one; resumes every one
// of them at its end, whatever happened meanwhile.
class TPausedThreads {
public:
    TPausedThreads(const TBeaconThreadsList& threads, DWORD failingThreadId, const TBeaconModuleOptions& options);
    ~TPausedThreads() { ResumeAll(); }
    TPausedThreads(const TPausedThreads&) = delete;
    TPausedThreads& operator=(const TPausedThreads&) = delete;

    // The IDs of the threads held.
    std::vector<DWORD> Threads() const;
    void ResumeAll();

private:
    struct TPaused {
        DWORD ThreadId;
        HANDLE Handle;
        // Keeps the handle open while the thread is held.
        TOwnedThreadHandle Keep;
    };
    std::vector<TPaused> paused_;
};
