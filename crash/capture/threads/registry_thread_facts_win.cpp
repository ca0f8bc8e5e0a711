/*
 * Answers thread questions from the registry's records. The write lock is taken because the first
 * question about a thread stores its priority in the record. A thread that is not listed gets
 * facts with only MainThread filled in.
 */
#include "crash/capture/threads/registry_thread_facts_win.h"

#include <windows.h>

#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_os_win.h"

TThreadFacts TRegistryThreadFacts::ThreadFacts(std::uint32_t threadId) {
    TThreadFacts facts;
    facts.MainThread = threadId != 0 && threadId == BeaconMainThreadId();
    TThreadsWriteLock write(list_);
    const int i = list_.FindByThreadId(threadId);
    if (i < 0) return facts;
    TThreadRecord& r = list_.GetItem(i);
    if (r.Priority == kPriorityUnknown) {
        const int priority = GetThreadPriority(ThreadHandleOf(r));
        if (priority != THREAD_PRIORITY_ERROR_RETURN) r.Priority = priority;
    }
    // A thread whose priority cannot be read any more has gone.
    if (r.Priority == kPriorityUnknown) return facts;
    facts.Registered = true;
    facts.Priority = r.Priority;
    facts.ClassName = r.ClassName;
    return facts;
}
