#pragma once
// The thread side of interception: the process's registry of threads, and
// the patched imports of CreateThread, ResumeThread and ExitThread with the
// wrappers through which every new thread starts.
#include <windows.h>

#include "crash/capture/threads/thread_registry.h"

// The process's registry, created at its first use.
TBeaconThreadsList& BeaconThreadsList();
// The main thread's ID, once registered.
DWORD BeaconMainThreadId();

// Start-up, before any hook is installed: registers the main thread (its ID,
// a duplicate of its handle, its stack base) as the registry's first record.
void RegisterMainThread();
// Start-up, after the other import patches: patches CreateThread,
// ResumeThread and ExitThread (quietly) in the importing modules.
void InstallThreadHooks();
// Shut-down, before the kit undoes the patches: frees the registry and
// closes the main thread's duplicate handle.
void FreeThreadRegistry();
