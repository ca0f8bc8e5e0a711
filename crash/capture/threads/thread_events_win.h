#pragma once
// The events of a thread's life as the process's registry takes them in.
// Each runs under the registry's write lock; in a library that defers to
// the main module, each is then passed on to the main module's exported
// entry of the same role. None lets a failure of its own escape.
#include <windows.h>

#include <cstdint>
#include <string>

#include "crash/capture/threads/thread_exchange.h"
#include "crash/capture/threads/thread_registry.h"

// A new thread, created suspended: the threads that have ended are purged,
// then its record is added.
void ThreadCreated(TThreadRecord record);
// The calling thread resumed the thread behind `handle`; `stack` is a copy
// of its own stack at that moment.
void ThreadResumed(HANDLE handle, TStackCopy stack);
// The calling thread started to run its routine: its stack base, and for a
// runtime thread object the class and the Execute method that the wrapper
// replaced (null: none).
void ThreadStarted(std::uint32_t stackBase, const std::string& className, void* originalExecute);
// The calling thread ends, or turned out to be one the registry does not
// keep: its record goes.
void ThreadEnded();

// The same events received from another module of the process. A created
// thread whose ID is already listed updates its record (the other module
// tells again when the thread starts).
void ReceiveCreatedThread(const TThreadRecordExchange* record);
void ReceiveResumedThread(HANDLE handle, const TThreadRecordExchange* record);
void ReceiveEndedThread();
