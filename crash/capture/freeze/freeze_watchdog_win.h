#pragma once
// The freeze watchdog: a thread of the reporter that probes the
// application's main window and, when it has not answered for FreezeTimeout
// seconds, stops the main thread, reads where it is and hands an
// EFrozenApplication to the exception manager as if the main thread had
// raised it.
#include <windows.h>

// Starts the watchdog when FreezeActivate is on, none runs, and this copy of
// the reporter does not defer to a main module whose options it uses.
void StartFreezeWatchdog();
// Ends the watchdog and frees it: a library that carries the reporter kills
// it (it may be unloading), a program waits for it.
void StopFreezeWatchdog();
// Start-up: the running options switch the watchdog on and off from now on.
// Shut-down: they no longer do.
void InstallFreezeWatchdogSwitch();
void RemoveFreezeWatchdogSwitch();

// The watchdog's thread; 0 when none runs. The exception flow treats a
// report made in it as the main thread's.
DWORD FreezeWatchdogThreadId();
bool IsFreezeWatchdogThread();

