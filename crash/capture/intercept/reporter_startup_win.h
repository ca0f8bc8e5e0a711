#pragma once
// The reporter's start-up and shut-down, in their fixed order, each step
// a guarded run (SafeExec): "BeaconHook.Init" (the hooking kit), then
// "BeaconCore.Init" (options, main thread, capture fields, every hook);
// at the end "BeaconCore.Done", then "BeaconHook.Done" (every patch undone).
// A program that carries the reporter runs start-up during its static
// initialisation and shut-down at exit (link it with crash_reporter).
#include <string>

// The guarded steps of the reporter's core.
bool BeaconCoreInit();
bool BeaconCoreDone();

// Both steps of start-up, and of shut-down; true when every step ended
// normally. Start-up runs once until shut-down.
bool StartBugbeacon();
bool StopBugbeacon();

// The text the internal-error handler received last: the step that failed
// ("BeaconCore.Init (Address: 00401000)"); empty when none failed.
std::string LastInternalError();
