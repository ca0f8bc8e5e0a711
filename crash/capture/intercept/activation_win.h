#pragma once
// Whether the reporter is installed and active, in the process and per
// thread, and whether this copy of it forwards its events to the main
// module's copy.
#include <windows.h>

// Set by a successful start-up, cleared by shut-down.
bool IsBugbeaconInstalled();
void SetBugbeaconInstalled(bool installed);

// While inactive every hook lets exceptions pass unreported (they are still
// recorded).
extern "C" __declspec(dllexport) void SetBugbeaconState(bool active);
extern "C" __declspec(dllexport) bool IsBugbeaconActive();
// A thread can be left out (active = false) and taken back.
extern "C" __declspec(dllexport) void SetBugbeaconInThread(DWORD threadId, bool active);
extern "C" __declspec(dllexport) bool IsBugbeaconActiveInThread(DWORD threadId);

// The module that holds this copy of the reporter, and the process's main
// module when that one carries the reporter too (null otherwise).
HMODULE MainBeaconModule();
// True in a library that carries the reporter while the main module carries
// it as well: every hook then forwards its event to the main module's
// exported entry of the same role. Computed at start-up.
bool IsDeferringToMainModule();
void ComputeDeferral();

// An entry point the main module exports by name (the address of a function
// of the given type); null when it has none.
void* MainModuleEntryAddress(const char* name);
template <class F>
F* MainModuleEntry(const char* name) {
    return reinterpret_cast<F*>(MainModuleEntryAddress(name));
}
