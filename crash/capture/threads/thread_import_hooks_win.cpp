#include "crash/capture/threads/thread_import_hooks_win.h"

#include <atomic>

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/threads/thread_events_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_os_win.h"
#include "crash/capture/threads/thread_wrappers_win.h"
#include "rt/thread_win.h"

namespace {

std::atomic<TReportingThreadTest> reportingTest{nullptr};

// How a new thread is created: what CreateThread is given, and the record
// that the registry gets once it exists.
struct TPreparedThread {
    TThreadRecord Record;
    LPTHREAD_START_ROUTINE Start = nullptr;
    void* Parameter = nullptr;
    TWrapBlock* Wrap = nullptr;
    // The runtime's thread block, when its routine was replaced, and what
    // it held before.
    TRuntimeThreadBlock* RuntimeBlock = nullptr;
    TRuntimeThreadBlock RuntimeOriginal{};
};

// False when the thread cannot be wrapped: it is then created as asked and
// not registered.
bool Prepare(LPTHREAD_START_ROUTINE start, void* parameter, TPreparedThread& p) noexcept {
    try {
        p.Record.Parameter = reinterpret_cast<std::uintptr_t>(parameter);
        p.Start = start;
        p.Parameter = parameter;
        if (start == &RuntimeThreadWrapper && parameter) {
            auto* block = static_cast<TRuntimeThreadBlock*>(parameter);
            const bool threadObject = block->Routine == &TThread::ThreadProc;
            p.Record.OriginalRoutine = reinterpret_cast<void*>(block->Routine);
            p.Record.Parameter = reinterpret_cast<std::uintptr_t>(block->Argument);
            if (threadObject) p.Record.ThreadObject = block->Argument;
            p.Wrap = new TWrapBlock{threadObject ? TWrapKind::ThreadObject : TWrapKind::Routine,
                                    reinterpret_cast<void*>(block->Routine), block->Argument};
            p.RuntimeBlock = block;
            p.RuntimeOriginal = *block;
            block->Routine = &ThreadRoutineWrapper;
            block->Argument = p.Wrap;
        } else {
            p.Record.OriginalStartAddress = reinterpret_cast<void*>(start);
            p.Wrap = new TWrapBlock{TWrapKind::StartAddress, reinterpret_cast<void*>(start), parameter};
            p.Start = &ThreadStartWrapper;
            p.Parameter = p.Wrap;
        }
        return true;
    } catch (...) {
        delete p.Wrap;
        p.Wrap = nullptr;
        return false;
    }
}

// The thread was not created: the runtime's block gets its routine back
// (its owner frees it) and the wrapper's block goes.
void Unprepare(TPreparedThread& p) noexcept {
    if (p.RuntimeBlock) *p.RuntimeBlock = p.RuntimeOriginal;
    delete p.Wrap;
}

// Where a copy of the caller's stack starts: at the return address into
// the caller of the hook whose frame is `frame`.
std::uint32_t CallerStackStart(void* frame) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(frame)) + 4;
}

}  // namespace

bool CallerProducesReport() {
    const TReportingThreadTest test = reportingTest.load();
    return test && test();
}

void SetReportingThreadTest(TReportingThreadTest test) { reportingTest.store(test); }

HANDLE WINAPI HookedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId) {
    const TCreateThreadProc original = KernelCreateThread();
    TPreparedThread p;
    if (!IsBugbeaconInstalled() || !Prepare(start, parameter, p))
        return original(attributes, stackSize, start, parameter, flags, threadId);

    DWORD id = 0;
    HANDLE thread = original(attributes, stackSize, p.Start, p.Parameter, flags | CREATE_SUSPENDED, &id);
    const DWORD error = GetLastError();
    if (!thread) {
        Unprepare(p);
        SetLastError(error);
        return nullptr;
    }
    if (threadId) *threadId = id;
    p.Record.ThreadId = id;
    p.Record.Handle = reinterpret_cast<std::uintptr_t>(thread);
    p.Record.OwnHandle = OwnThreadHandle(thread);
    const bool resume = !(flags & CREATE_SUSPENDED);
    // Resumed on the creator's behalf: the creator is where it was started
    // from.
    if (resume) {
        p.Record.CallingThreadId = GetCurrentThreadId();
        p.Record.StackCopy = CopyCurrentStack(CallerStackStart(__builtin_frame_address(0)));
    }
    ThreadCreated(std::move(p.Record));
    if (resume) KernelResumeThread()(thread);
    SetLastError(error);
    return thread;
}

DWORD WINAPI HookedResumeThread(HANDLE thread) {
    if (IsBugbeaconInstalled() && !CallerProducesReport()) {
        const DWORD error = GetLastError();
        ThreadResumed(thread, CopyCurrentStack(CallerStackStart(__builtin_frame_address(0))));
        SetLastError(error);
    }
    return KernelResumeThread()(thread);
}

void WINAPI HookedExitThread(DWORD exitCode) {
    if (IsBugbeaconInstalled()) ThreadEnded();
    KernelExitThread()(exitCode);
}
