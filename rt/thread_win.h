#pragma once
// The runtime's threads. BeginThread runs a routine through the runtime's
// thread wrapper, and TThread runs its virtual Execute through BeginThread.
// Both create their threads through the process's import of CreateThread and
// resume them through that of ResumeThread, where a crash reporter sees them.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <exception>

#include "rt/object.h"

using TThreadRoutine = int (*)(void* argument);

// What the runtime's thread wrapper receives: the routine and its argument.
// The wrapper frees the block before it calls the routine.
struct TRuntimeThreadBlock {
    TThreadRoutine Routine;
    void* Argument;
};

// The start address that BeginThread gives CreateThread.
DWORD WINAPI RuntimeThreadWrapper(void* block);

// Starts `routine(argument)` in a new thread; null (with the last error set)
// when the thread cannot be created.
HANDLE BeginThread(TThreadRoutine routine, void* argument, DWORD creationFlags, DWORD* threadId,
                   std::size_t stackSize = 0);

class TThread : public TObject {
public:
    // The thread is created suspended: Execute may run only once the derived
    // object is complete, so the owner calls Start after construction.
    TThread();
    // Terminates and waits for a thread that still runs. A thread that was
    // never started ends without running Execute.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() { terminated_ = true; }
    // Waits for the thread's end and returns its ReturnValue.
    int WaitFor();

    HANDLE Handle() const { return handle_; }
    DWORD ThreadID() const { return threadId_; }
    bool Finished() const { return finished_; }
    // What escaped Execute, caught by the thread procedure; null when nothing.
    std::exception_ptr FatalException() const { return fatal_; }

    // The routine that BeginThread runs for every TThread: Execute inside a
    // handler that keeps what escapes it.
    static int ThreadProc(void* thread);

protected:
    virtual void Execute() = 0;
    bool Terminated() const { return terminated_; }
    int ReturnValue = 0;

private:
    HANDLE handle_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    // Set for a thread never started: it ends without Execute (the derived
    // object is already gone when the destructor lets it run).
    std::atomic<bool> abandoned_{false};
    bool started_ = false;
    std::exception_ptr fatal_;
};
