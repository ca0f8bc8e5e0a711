#pragma once
// The thread side of interception: the process's registry of threads, and
// the patched imports of CreateThread, ResumeThread and ExitThread with the
// wrappers through which every new thread starts.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crash/capture/threads/thread_registry.h"

// The process's registry, created at its first use; it lives as long as the
// process, so that a hook that runs during shut-down still finds it.
TBeaconThreadsList& BeaconThreadsList();
// The main thread's ID, once registered.
DWORD BeaconMainThreadId();
// The main thread's registration: its ID, its duplicate handle (open while
// this copy holds it, whatever becomes of the registry) and its stack
// base; all empty before registration.
struct TMainThreadRegistration {
    DWORD ThreadId = 0;
    TOwnedThreadHandle Handle;
    std::uint32_t StackBase = 0;
};
TMainThreadRegistration BeaconMainThread();

// Start-up, before any hook is installed: registers the main thread (its ID,
// a duplicate of its handle, its stack base) as the registry's first record,
// and makes the registry the source of the call-stack titles' thread facts.
// In the executable that is the calling thread; in a library, the process's
// oldest thread.
void RegisterMainThread();
// The modules whose imports of CreateThread, ResumeThread and ExitThread
// are patched: the main module, the module that carries this copy of the
// runtime and of the reporter, and msvcrt.dll, whose _beginthreadex starts
// the threads of std::thread and of the C runtime. A library that defers to
// the main module patches only itself: the main module's copy covers the
// rest.
std::vector<std::string> ThreadHookImportingModules();
// Start-up, after the other import patches: patches CreateThread,
// ResumeThread and ExitThread (quietly) in the importing modules.
void InstallThreadHooks();
// Shut-down, before the kit undoes the patches: empties the registry (which
// closes the main thread's duplicate handle) and gives the call-stack
// titles their default source back. Copies that a report holds keep their
// records.
void FreeThreadRegistry();

// Whether the calling thread is producing a report: its resumptions of
// other threads are then not tracked. Installed by the interception side,
// which keeps that mark in its per-thread state; none means never.
using TReportingThreadTest = bool (*)();
void SetReportingThreadTest(TReportingThreadTest test);

// The replacement of the Execute method of the runtime's thread classes: a
// frame of the function that starts here is the thread wrapper's handler
// (it passes the exception to the manager and raises it again; the thread
// procedure behind it catches it).
const void* ExecuteWrapperEntry();
