// Start-up and shut-down of the hooking kit.
#include "crash/capture/hook/beacon_hook_win.h"

#include "crash/capture/hook/hook_registries_win.h"
#include "crash/capture/safe_exec.h"

namespace {

void InitStep() {
    hook::CreateProcedureHooks();
    hook::CreateImportPatches();
    hook::CreateHookedMethods();
}

// Imports first, then virtual slots, then procedure entries latest first:
// the procedure hooks' replacements may still be reached through the others
// until those are gone.
void DoneStep() {
    hook::RestoreAllImportPatches();
    hook::FreeHookedMethods();
    hook::UnhookAllProcedures();
}

}  // namespace

bool BeaconHookInit() { return SafeExec(&InitStep, "BeaconHook.Init"); }

bool BeaconHookDone() { return SafeExec(&DoneStep, "BeaconHook.Done"); }
