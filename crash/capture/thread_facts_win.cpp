/*
 * Chooses the thread-facts source: an installed one held in an atomic pointer, or else a
 * function-local TProcessThreadFacts. The default takes a fresh toolhelp snapshot at each
 * question, keeps this process's threads, and picks the main thread once, as the earliest created.
 * Priorities are remembered per thread ID in a static map guarded by a mutex.
 */
#include "crash/capture/thread_facts_win.h"

#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "rt/handle_win.h"

namespace {

std::atomic<TThreadFactsSource*> installed{nullptr};

// The threads of this process with their creation times.
std::vector<std::pair<DWORD, ULONGLONG>> ProcessThreads() {
    std::vector<std::pair<DWORD, ULONGLONG>> threads;
    TScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD process = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        // A thread snapshot lists the threads of every process, whatever process ID is passed, so
        // other processes' threads are skipped here.
        if (entry.th32OwnerProcessID != process) continue;
        // A thread whose times cannot be read keeps the largest value, so it is never taken for
        // the oldest.
        ULONGLONG created = ~0ull;
        if (TScopedHandle thread{OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID)}) {
            FILETIME creation, exit, kernel, user;
            if (GetThreadTimes(thread.Get(), &creation, &exit, &kernel, &user))
                created = static_cast<ULONGLONG>(creation.dwHighDateTime) << 32 | creation.dwLowDateTime;
        }
        threads.emplace_back(entry.th32ThreadID, created);
    }
    return threads;
}

}  // namespace

TThreadFactsSource& CurrentThreadFacts() {
    static TProcessThreadFacts fallback;
    TThreadFactsSource* source = installed.load();
    return source ? *source : fallback;
}

void SetThreadFactsSource(TThreadFactsSource* source) { installed.store(source); }

TThreadFacts TProcessThreadFacts::ThreadFacts(std::uint32_t threadId) {
    static std::mutex lock;
    static std::map<std::uint32_t, std::int32_t> priorities;
    static DWORD mainThread = 0;
    // The lock covers the static map and the main-thread ID that all calls share.
    std::lock_guard<std::mutex> guard(lock);

    TThreadFacts facts;
    const auto threads = ProcessThreads();
    ULONGLONG oldest = ~0ull;
    for (const auto& [id, created] : threads) {
        if (id == threadId) facts.Registered = true;
        if (!mainThread && created < oldest) oldest = created;
    }
    // The main thread stays the main thread: found once, by age.
    for (const auto& [id, created] : threads)
        if (!mainThread && oldest != ~0ull && created == oldest) mainThread = id;
    facts.MainThread = mainThread && mainThread == threadId;
    if (!facts.Registered) return facts;
    auto known = priorities.find(threadId);
    if (known == priorities.end()) {
        int priority = THREAD_PRIORITY_ERROR_RETURN;
        if (TScopedHandle thread{OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId)})
            priority = GetThreadPriority(thread.Get());
        // A failed read stores nothing, so the next question tries again; this time the thread is
        // reported as unregistered.
        if (priority == THREAD_PRIORITY_ERROR_RETURN) {
            facts.Registered = false;
            return facts;
        }
        known = priorities.emplace(threadId, priority).first;
    }
    facts.Priority = known->second;
    return facts;
}
