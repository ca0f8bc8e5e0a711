#pragma once
// The wrappers through which the threads created by the hooks start. A
// wrapper stores its thread's stack base (and its runtime object's class)
// in the thread's record, runs what the thread was created to run, and
// drops the record when that returns, since the thread ends then. What the
// wrapper runs travels in a block of its own, so that a thread runs its
// routine whatever became of its record.
#include <windows.h>

#include <cstdint>

enum class TWrapKind : std::uint8_t {
    StartAddress,  // a thread created with CreateThread
    Routine,       // a routine that the runtime's BeginThread runs
    ThreadObject,  // the runtime's TThread procedure, with its object
};

struct TWrapBlock {
    TWrapKind Kind;
    void* Original;  // an LPTHREAD_START_ROUTINE, or a TThreadRoutine
    void* Parameter;
};

// Start address of a thread created with CreateThread: its parameter is a
// TWrapBlock made with new, which it deletes.
DWORD WINAPI ThreadStartWrapper(void* block);
// Routine of the runtime's thread block in place of the routine that
// BeginThread was given: its argument is a TWrapBlock made with new.
int ThreadRoutineWrapper(void* block);

// The slot of TThread::Execute in the virtual-method table of a TThread
// class.
int ExecuteSlotIndex();
