/*
 * Implements the thread freeze. The constructor lists the process's other threads, preferring the
 * NtGetNextThread walk and falling back to a Toolhelp snapshot, and opens them. It then suspends
 * each one and reads its control context. MoveInstructionPointers edits the saved Eip values, and
 * the destructor writes back only the edited contexts before resuming every thread it suspended.
 * The exclusion list has its own mutex and is read while listing, so a thread excluded before a
 * freeze starts is left running.
 */
#include "crash/capture/hook/thread_freeze_win.h"

// Needs the types of windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "crash/capture/hook/beacon_hook_win.h"

namespace hook {
namespace {

std::mutex excludedLock;
// Created on the first exclusion and never deleted; null means no thread is excluded.
std::vector<DWORD>* excluded = nullptr;  // kept to the end of the process

bool IsExcluded(DWORD threadId) {
    std::lock_guard guard(excludedLock);
    return excluded && std::find(excluded->begin(), excluded->end(), threadId) != excluded->end();
}

// Counts only the contexts that SetThreadContext accepted, summed over every freeze.
std::atomic<std::uint32_t> movedThreads{0};

constexpr DWORD kAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_QUERY_INFORMATION;
// The status the walk returns once it is past the last thread; every other nonzero status counts
// as failure.
constexpr LONG kNoMoreEntries = static_cast<LONG>(0x8000001A);

using TNtGetNextThread = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access, ULONG attributes,
                                      ULONG flags, HANDLE* next);
using TGetThreadId = DWORD(WINAPI*)(HANDLE thread);

// Both from Vista on (and in Wine); resolved at run time, since the program
// also starts on older systems.
struct TThreadWalk {
    TNtGetNextThread Next = nullptr;
    TGetThreadId Id = nullptr;
};

const TThreadWalk& ThreadWalk() {
    // Looked up once, on first use, by the function-local static; a missing export leaves its
    // pointer null, and then ListThreadsByWalk declines.
    static const TThreadWalk walk = [] {
        TThreadWalk w;
        if (HMODULE ntdll = GetModuleHandleA("ntdll.dll"))
            w.Next = reinterpret_cast<TNtGetNextThread>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtGetNextThread")));
        if (HMODULE kernel = GetModuleHandleA("kernel32.dll"))
            w.Id = reinterpret_cast<TGetThreadId>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetThreadId")));
        return w;
    }();
    return walk;
}

// The calling thread is always left out: suspended, it could never resume the others.
bool Listed(DWORD threadId) { return threadId != GetCurrentThreadId() && !IsExcluded(threadId); }

}  // namespace

bool ListThreadsByWalk(std::vector<TScopedHandle>& threads) {
    const TThreadWalk& walk = ThreadWalk();
    if (!walk.Next || !walk.Id) return false;
    threads.clear();
    HANDLE cursor = nullptr;
    TScopedHandle skipped;  // a thread left out, open while it is the cursor
    for (;;) {
        HANDLE next = nullptr;
        // Each call starts from the previous handle, so that handle must stay open until the next
        // call.
        const LONG status = walk.Next(GetCurrentProcess(), cursor, kAccess, 0, 0, &next);
        // Success even when no thread was listed.
        if (status == kNoMoreEntries) return true;
        if (status != 0) {
            // A partial list is dropped, so the caller's fallback starts from nothing.
            threads.clear();
            return false;
        }
        TScopedHandle thread(next);
        cursor = next;
        // A left-out thread's handle goes into skipped, which keeps it open while it is the cursor
        // and closes the one it held before.
        if (Listed(walk.Id(next)))
            threads.push_back(std::move(thread));
        else
            skipped = std::move(thread);
    }
}

void ListThreadsBySnapshot(std::vector<TScopedHandle>& threads) {
    threads.clear();
    TScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        // The snapshot covers the threads of every process, hence the owner check.
        if (entry.th32OwnerProcessID != process || !Listed(entry.th32ThreadID)) continue;
        if (TScopedHandle thread{OpenThread(kAccess, FALSE, entry.th32ThreadID)})  // else ended meanwhile
            threads.push_back(std::move(thread));
    }
}

TThreadFreeze::TThreadFreeze() {
    std::vector<TScopedHandle> handles;
    if (!ListThreadsByWalk(handles)) ListThreadsBySnapshot(handles);
    // Sized now, because nothing may allocate once threads are suspended.
    threads_.resize(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) threads_[i].Thread = std::move(handles[i]);
    // From here on: no allocation, no lock.
    for (TFrozenThread& t : threads_) t.Suspended = SuspendThread(t.Thread.Get()) != static_cast<DWORD>(-1);
    // A suspension takes effect when the thread next leaves the kernel; the
    // context is read only once it has.
    for (TFrozenThread& t : threads_) {
        if (!t.Suspended) continue;
        t.Context.ContextFlags = CONTEXT_CONTROL;
        // Without a context the thread is never moved, but it is still resumed.
        t.HasContext = GetThreadContext(t.Thread.Get(), &t.Context) != FALSE;
    }
}

TThreadFreeze::~TThreadFreeze() {
    for (TFrozenThread& t : threads_) {
        // Only edited contexts are written back, so untouched threads keep their registers exactly
        // as the system holds them.
        if (t.Moved) {
            t.Context.ContextFlags = CONTEXT_CONTROL;
            // Wine may hand out selectors with garbage in their upper half.
            t.Context.SegCs &= 0xFFFF;
            t.Context.SegSs &= 0xFFFF;
            if (SetThreadContext(t.Thread.Get(), &t.Context)) ++movedThreads;
        }
        if (t.Suspended) ResumeThread(t.Thread.Get());
    }
}

std::uint32_t MovedThreadCount() { return movedThreads.load(); }

}  // namespace hook

void ExcludeThreadFromSuspension(unsigned long threadId) {
    std::lock_guard guard(hook::excludedLock);
    if (!hook::excluded) hook::excluded = new std::vector<DWORD>;
    // Duplicates are ignored, so a single IncludeThreadInSuspension call removes the thread.
    if (std::find(hook::excluded->begin(), hook::excluded->end(), threadId) == hook::excluded->end())
        hook::excluded->push_back(threadId);
}

void IncludeThreadInSuspension(unsigned long threadId) {
    std::lock_guard guard(hook::excludedLock);
    // Nothing has been excluded yet, so there is nothing to remove.
    if (!hook::excluded) return;
    hook::excluded->erase(std::remove(hook::excluded->begin(), hook::excluded->end(), threadId),
                          hook::excluded->end());
}
