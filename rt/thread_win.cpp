/*
 * BeginThread hands the routine and argument to RuntimeThreadWrapper in a heap block. TThread runs
 * ThreadProc on itself this way, held suspended until Start, with atomic flags for its state.
 */
#include "rt/thread_win.h"

#include <new>

DWORD WINAPI RuntimeThreadWrapper(void* block) {
    // Copies the block to the stack so it can be freed before the routine runs, however long that
    // takes.
    const TRuntimeThreadBlock b = *static_cast<TRuntimeThreadBlock*>(block);
    delete static_cast<TRuntimeThreadBlock*>(block);
    return static_cast<DWORD>(b.Routine(b.Argument));
}

HANDLE BeginThread(TThreadRoutine routine, void* argument, DWORD creationFlags, DWORD* threadId,
                   std::size_t stackSize) {
    auto* block = new (std::nothrow) TRuntimeThreadBlock{routine, argument};
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE h = CreateThread(nullptr, stackSize, RuntimeThreadWrapper, block, creationFlags, threadId);
    if (!h) {
        // Saves the error so that the delete cannot overwrite what the caller reads.
        const DWORD error = GetLastError();
        delete block;
        SetLastError(error);
    }
    return h;
}

TThread::TThread() { handle_ = BeginThread(&TThread::ThreadProc, this, CREATE_SUSPENDED, &threadId_); }

TThread::~TThread() {
    if (!handle_) return;
    if (!finished_) {
        Terminate();
        if (!started_) {
            abandoned_ = true;
            // The thread is resumed only so it can end: ThreadProc sees abandoned_ and returns 0
            // without calling Execute.
            started_ = true;
            ResumeThread(handle_);
        }
        WaitForSingleObject(handle_, INFINITE);
    }
    CloseHandle(handle_);
}

void TThread::Start() {
    // A second Start, or a Start after creation failed, does nothing.
    if (started_ || !handle_) return;
    started_ = true;
    ResumeThread(handle_);
}

int TThread::WaitFor() {
    if (handle_) WaitForSingleObject(handle_, INFINITE);
    return ReturnValue;
}

int TThread::ThreadProc(void* thread) {
    auto* self = static_cast<TThread*>(thread);
    if (self->abandoned_) return 0;
    try {
        self->Execute();
    } catch (...) {
        self->fatal_ = std::current_exception();
    }
    const int result = self->ReturnValue;
    self->finished_ = true;
    return result;
}
