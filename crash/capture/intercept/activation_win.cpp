/*
 * Keeps the reporter's process-wide flags as atomics, a list of threads left out behind a mutex,
 * and, once ComputeDeferral has run, whether this copy hands its events to the main module's copy.
 * A thread counts as active unless its id is on the list, so a new thread needs no registration.
 * MainModuleEntryAddress reads the module that ComputeDeferral stored, so it returns null before
 * that call.
 */
#include "crash/capture/intercept/activation_win.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "crash/report/options_win.h"

namespace {
std::atomic<bool> installed{false};
std::atomic<bool> active{true};
std::atomic<bool> deferring{false};
std::atomic<HMODULE> mainBeaconModule{nullptr};

// The deactivated threads; outlives every thread that may ask.
struct TDeactivated {
    std::mutex Lock;
    std::vector<DWORD> Threads;
};
// Allocated once and never freed, so the list stays usable for threads that ask after static
// destruction has begun.
TDeactivated& Deactivated() {
    static TDeactivated* d = new TDeactivated;
    return *d;
}
}  // namespace

bool IsBugbeaconInstalled() { return installed.load(); }
void SetBugbeaconInstalled(bool value) { installed.store(value); }

void SetBugbeaconState(bool value) { active.store(value); }
bool IsBugbeaconActive() { return active.load(); }

void SetBugbeaconInThread(DWORD threadId, bool value) {
    TDeactivated& d = Deactivated();
    std::lock_guard guard(d.Lock);
    auto it = std::find(d.Threads.begin(), d.Threads.end(), threadId);
    // Each id is held at most once: taking a thread back removes its one entry, and leaving it out
    // adds the id only when absent.
    if (value && it != d.Threads.end()) d.Threads.erase(it);
    if (!value && it == d.Threads.end()) d.Threads.push_back(threadId);
}

bool IsBugbeaconActiveInThread(DWORD threadId) {
    TDeactivated& d = Deactivated();
    std::lock_guard guard(d.Lock);
    return std::find(d.Threads.begin(), d.Threads.end(), threadId) == d.Threads.end();
}

HMODULE MainBeaconModule() { return mainBeaconModule.load(); }
bool IsDeferringToMainModule() { return deferring.load(); }

void ComputeDeferral() {
    HMODULE main = GetModuleHandleA(nullptr);
    // The main module carries the reporter when it exports the manager.
    const bool mainCarries = main && GetProcAddress(main, "ExceptionManager") != nullptr;
    mainBeaconModule.store(mainCarries ? main : nullptr);
    // Deferral needs both the main module's export and a running module other than main, so in the
    // main module itself it stays false.
    deferring.store(mainCarries && BeaconRunningModule() != main);
}

void* MainModuleEntryAddress(const char* name) {
    HMODULE main = MainBeaconModule();
    return main ? reinterpret_cast<void*>(GetProcAddress(main, name)) : nullptr;
}
