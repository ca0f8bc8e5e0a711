/*
 * Keeps the process's thread registry and installs the thread import patches. RegisterMainThread
 * runs first: it puts the main thread's record into the registry, publishes its ID in mainThreadId
 * and makes a registry-backed facts source current. BeaconMainThread later copies that record's
 * fields under the read lock. InstallThreadHooks patches the three kernel32 imports one after
 * another, storing each original so that the hooks can call past the patch. FreeThreadRegistry
 * empties the registry and clears that ID at shut-down.
 */
#include "crash/capture/threads/thread_hooks_win.h"

#include <atomic>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/thread_facts_win.h"
#include "crash/capture/threads/registry_thread_facts_win.h"
#include "crash/capture/threads/thread_import_hooks_win.h"
#include "crash/capture/threads/thread_os_win.h"
#include "crash/report/options_win.h"
#include "rt/handle_win.h"

namespace {

// Zero means no main thread is registered. The value is atomic so that BeaconMainThreadId can read
// it without the registry's lock.
std::atomic<DWORD> mainThreadId{0};

TRegistryThreadFacts& RegistryFacts() {
    // Never deleted, so the facts source stays valid while a hook still runs late in shut-down.
    static auto* facts = new TRegistryThreadFacts(BeaconThreadsList());
    return *facts;
}

// The main thread's record: a handle of its own, and its stack's base.
TThreadRecord MainThreadRecord() {
    TThreadRecord r;
    HMODULE running = BeaconRunningModule();
    // The calling thread is taken as the main thread when no running module is known, when the
    // running module is the executable, or when the caller is the process's oldest thread.
    // Otherwise the oldest thread is opened by its ID.
    if (!running || running == GetModuleHandleA(nullptr) || ProcessMainThreadId() == GetCurrentThreadId()) {
        r.ThreadId = GetCurrentThreadId();
        r.OwnHandle = OwnThreadHandle(GetCurrentThread());
        r.StackBase = CurrentThreadStack().Base;
    } else {
        r.ThreadId = ProcessMainThreadId();
        TScopedHandle thread(OpenThread(THREAD_ALL_ACCESS, FALSE, r.ThreadId));
        r.OwnHandle = OwnThreadHandle(thread.Get());
        // If OpenThread fails, both the owned handle and the stack base stay empty.
        r.StackBase = thread ? StackBaseOfThread(thread.Get()) : 0;
    }
    r.Handle = reinterpret_cast<std::uintptr_t>(r.OwnHandle.get());
    return r;
}

}  // namespace

TBeaconThreadsList& BeaconThreadsList() {
    static auto* list = new TBeaconThreadsList;
    return *list;
}

DWORD BeaconMainThreadId() { return mainThreadId.load(); }

TMainThreadRegistration BeaconMainThread() {
    TMainThreadRegistration main;
    TBeaconThreadsList& list = BeaconThreadsList();
    TThreadsReadLock read(list);
    const DWORD id = mainThreadId.load();
    const int i = id ? list.FindByThreadId(id) : -1;
    if (i < 0) return main;
    const TThreadRecord& r = list.GetItem(i);
    main.ThreadId = r.ThreadId;
    main.Handle = r.OwnHandle;
    main.StackBase = r.StackBase;
    return main;
}

void RegisterMainThread() {
    TThreadRecord r = MainThreadRecord();
    TBeaconThreadsList& list = BeaconThreadsList();
    {
        TThreadsWriteLock write(list);
        // Deletes every earlier record with this ID, so a repeated registration leaves exactly
        // one.
        for (int i; (i = list.FindByThreadId(r.ThreadId)) >= 0;) list.Delete(i);
        list.Add(std::move(r));
        // The ID is read back from the stored record because `r` has been moved from.
        mainThreadId.store(list.GetItem(list.Count() - 1).ThreadId);
    }
    SetThreadFactsSource(&RegistryFacts());
}

std::vector<std::string> ThreadHookImportingModules() {
    const std::string own = ModuleFileNameOf(reinterpret_cast<const void*>(&ThreadHookImportingModules));
    if (IsDeferringToMainModule()) return {own};
    std::vector<std::string> modules{""};
    if (GetModuleHandleA(nullptr) != BeaconRunningModule()) modules.push_back(own);
    modules.push_back("msvcrt.dll");
    return modules;
}

void InstallThreadHooks() {
    const std::vector<std::string> modules = ThreadHookImportingModules();
    void *create = nullptr, *resume = nullptr, *exit = nullptr;
    TryHookDllProcedureEx(modules, "kernel32.dll", "CreateThread", reinterpret_cast<void*>(&HookedCreateThread),
                          create, true);
    // Each original is stored right after its own patch. Null is passed for the other two slots so
    // that their earlier values are kept.
    SetKernelThreadProcedures(create, nullptr, nullptr);
    TryHookDllProcedureEx(modules, "kernel32.dll", "ResumeThread", reinterpret_cast<void*>(&HookedResumeThread),
                          resume, true);
    SetKernelThreadProcedures(nullptr, resume, nullptr);
    TryHookDllProcedureEx(modules, "kernel32.dll", "ExitThread", reinterpret_cast<void*>(&HookedExitThread), exit,
                          true);
    SetKernelThreadProcedures(nullptr, nullptr, exit);
}

void FreeThreadRegistry() {
    // Resets the facts source only while it is still the registry's, so another installed source
    // is left alone.
    if (&CurrentThreadFacts() == &RegistryFacts()) SetThreadFactsSource(nullptr);
    TBeaconThreadsList& list = BeaconThreadsList();
    TThreadsWriteLock write(list);
    // Dropping the records closes the main thread's duplicate handle. The write lock keeps readers
    // from seeing a half-emptied list.
    list.Clear();
    mainThreadId.store(0);
}
