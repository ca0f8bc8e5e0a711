#pragma once
// The kit's three registries, created at start-up and emptied at shut-down.
// Each lives beside the hooks it records; this header lets the start-up and
// shut-down steps reach them.

namespace hook {

void CreateProcedureHooks();
// Unhooks every procedure, latest first, and drops the registry.
void UnhookAllProcedures();

void CreateImportPatches();
// Writes every recorded import slot back, latest first, and drops the registry.
void RestoreAllImportPatches();

void CreateHookedMethods();
// Restores every virtual-method slot and drops the registry with its lock.
void FreeHookedMethods();

}  // namespace hook
