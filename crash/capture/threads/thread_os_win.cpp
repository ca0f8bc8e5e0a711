/*
 * Wraps the system calls the thread side needs. Three atomic slots hold kernel32's CreateThread,
 * ResumeThread and ExitThread. SetKernelThreadProcedures fills them at installation with what the
 * patched imports held; until then, the getters look each procedure up in kernel32 and cache it.
 * The other functions duplicate thread handles into shared owners, test whether a thread has
 * ended, read a thread's stack base through ntdll, find the oldest thread of the process, and copy
 * part of the calling thread's stack for later scanning.
 */
#include "crash/capture/threads/thread_os_win.h"

#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>

#include "crash/capture/callstack/stack_scan.h"
#include "crash/capture/fault_guard_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "rt/handle_win.h"

namespace {

std::atomic<void*> createThread{nullptr}, resumeThread{nullptr}, exitThread{nullptr};

void* Kernel32Procedure(std::atomic<void*>& slot, const char* name) {
    // An empty slot is looked up and cached. A failed lookup stores null again, so the next call
    // retries.
    void* p = slot.load();
    if (!p) {
        p = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
        slot.store(p);
    }
    return p;
}

}  // namespace

TCreateThreadProc KernelCreateThread() {
    return reinterpret_cast<TCreateThreadProc>(Kernel32Procedure(createThread, "CreateThread"));
}
TResumeThreadProc KernelResumeThread() {
    return reinterpret_cast<TResumeThreadProc>(Kernel32Procedure(resumeThread, "ResumeThread"));
}
TExitThreadProc KernelExitThread() {
    return reinterpret_cast<TExitThreadProc>(Kernel32Procedure(exitThread, "ExitThread"));
}

void SetKernelThreadProcedures(void* create, void* resume, void* exit) {
    // A null argument leaves its slot unchanged, which lets InstallThreadHooks set one procedure
    // per call.
    if (create) createThread.store(create);
    if (resume) resumeThread.store(resume);
    if (exit) exitThread.store(exit);
}

TOwnedThreadHandle OwnThreadHandle(HANDLE thread) {
    HANDLE own = nullptr;
    // The duplicate has the source's access and is not inheritable. A null source or a failed
    // duplication gives an empty owner.
    if (!thread || !DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
        return {};
    try {
        // The deleter closes the duplicate when the last copy of the owner goes, so records,
        // registry copies and TPausedThreads share one open handle.
        return TOwnedThreadHandle(own, [](void* h) { CloseHandle(h); });
    } catch (...) {
        // The shared_ptr closes the handle itself when it cannot be made.
        return {};
    }
}

HANDLE ThreadHandleOf(const TThreadRecord& record) {
    return record.OwnHandle ? record.OwnHandle.get() : reinterpret_cast<HANDLE>(record.Handle);
}

bool ThreadStillRuns(const TThreadRecord& record) {
    // A wait rather than the exit code: a thread may end with code 259
    // (STILL_ACTIVE) itself.
    return WaitForSingleObject(ThreadHandleOf(record), 0) == WAIT_TIMEOUT;
}

std::uint32_t StackBaseOfThread(HANDLE thread) {
    // The layout filled for information class 0; only TebBaseAddress is read.
    struct TBasicInformation {
        LONG ExitStatus;
        void* TebBaseAddress;
        void* UniqueProcess;
        void* UniqueThread;
        ULONG_PTR AffinityMask;
        LONG Priority;
        LONG BasePriority;
    };
    using TQuery = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up once; later calls reuse the static pointer, which may be null.
    static const auto query = reinterpret_cast<TQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    if (!query) return 0;
    TBasicInformation info{};
    // A negative status is a failure.
    if (query(thread, 0 /* ThreadBasicInformation */, &info, sizeof info, nullptr) < 0 || !info.TebBaseAddress)
        return 0;
    // The thread information block starts the TEB: its second word is the
    // stack's base.
    std::uint32_t base = 0;
    // The offset of 4 assumes 32-bit words, as do the uint32_t addresses here. If the read faults,
    // the function returns 0 instead.
    if (!GuardedCopy(&base, static_cast<const std::uint8_t*>(info.TebBaseAddress) + 4, sizeof base)) return 0;
    return base;
}

DWORD ProcessMainThreadId() {
    TScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    DWORD oldest = 0;
    // Starts at the largest value so that the first thread whose times can be read becomes the
    // oldest. If no thread's times can be read, 0 is returned.
    ULONGLONG oldestTime = ~0ull;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        // The snapshot lists the threads of every process, so threads of other processes are
        // skipped here.
        if (entry.th32OwnerProcessID != process) continue;
        TScopedHandle thread{OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)};
        FILETIME creation, exit, kernel, user;
        if (!thread || !GetThreadTimes(thread.Get(), &creation, &exit, &kernel, &user)) continue;
        // The creation time as one 64-bit count, with the high word shifted above the low word.
        const ULONGLONG t = static_cast<ULONGLONG>(creation.dwHighDateTime) << 32 | creation.dwLowDateTime;
        if (t < oldestTime) {
            oldestTime = t;
            oldest = entry.th32ThreadID;
        }
    }
    return oldest;
}

TStackCopy CopyCurrentStack(std::uint32_t from) {
    const TThreadStackBounds stack = CurrentThreadStack();
    // Example: with Limit 0x12D000 and Base 0x130000, `from` 0x12FF00 copies 0x100 bytes; `from`
    // at 0x130000 or above, or below the limit, gives an empty copy.
    if (from < stack.Limit || from >= stack.Base) return {};
    const std::uint32_t size = std::min(stack.Base - from, kMaxStackScanBytes);
    try {
        // A failed allocation is caught and gives an empty copy, as a faulting read does.
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
        if (!GuardedCopy(bytes->data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(from)), size))
            return {};
        return bytes;
    } catch (...) {
        return {};
    }
}
