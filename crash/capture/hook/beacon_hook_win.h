#pragma once
// The code-hooking kit: procedure entry hooks with a callable original (a
// trampoline), import-table slot patches and virtual-method slot patches,
// all registered so that shut-down undoes them. IA-32 code, PE modules.
//
// Start-up runs BeaconHookInit() before the rest of the crash reporter and
// shut-down runs BeaconHookDone() after it; both are guarded steps (SafeExec).
// Hooking errors raise EProcNull, ESharedArea or EHookingError.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "crash/capture/hook/hook_errors.h"

// The guarded step "BeaconHook.Init": creates the registries of procedure
// hooks, import patches and virtual-method patches.
bool BeaconHookInit();
// The guarded step "BeaconHook.Done": restores every import patch, every
// virtual-method slot, then unhooks every procedure, latest first.
bool BeaconHookDone();

// Replaces the entry of `target` by a jump to `replacement` and returns the
// trampoline, through which the original procedure is called. Both addresses
// are first followed through an import thunk (jmp [pointer]). Hooking a
// target twice returns the first trampoline and writes nothing.
void* HookProcedureEx(void* target, void* replacement, std::string_view displayName);
// Writes the displaced bytes back and frees the trampoline. False when the
// target was not hooked or its bytes could not be written back (the hook
// then stays in place, trampoline included).
bool UnhookProcedure(void* target);

template <class F>
F* HookProcedure(F* target, F* replacement, std::string_view displayName) {
    return reinterpret_cast<F*>(
        HookProcedureEx(reinterpret_cast<void*>(target), reinterpret_cast<void*>(replacement), displayName));
}

// Patches the import slots of the module `importingModule` (empty: the
// process's main module) that hold `procedureName` of `dllName`, and returns
// the original address.
void* HookDllProcedureEx(std::string_view importingModule, std::string_view dllName, std::string_view procedureName,
                         void* replacement);
// The same for each listed module that is loaded (empty name: the main
// module). True when any slot was patched. `original` receives the original
// address in any case. With `quiet`, a module without such an import, or not
// a PE image, is skipped silently.
bool TryHookDllProcedureEx(const std::vector<std::string>& importingModules, std::string_view dllName,
                           std::string_view procedureName, void* replacement, void*& original, bool quiet);

// Replaces slot `index` of a virtual-method table and returns the address
// that was there. When the slot already holds `replacement`, returns the
// recorded original and writes nothing. A table outside every loaded module
// is left as it is (the current address is returned, nothing recorded).
// Null when the slot cannot be read.
void* HookVirtualMethod(void* vtable, int index, void* replacement);
// Writes the recorded original back; false when the slot was not hooked.
bool UnhookVirtualMethod(void* vtable, int index);

// Writes a 5-byte relative jump at `at` that lands on `destination`.
bool JumpToMem(void* at, void* destination);

// Length of the routine at `address` up to and including its first return
// instruction; 1 when none starts within `maxLength`; 0 for a zero length or
// when the code cannot be read that far.
std::size_t GetFunctionSize(const void* address, std::size_t maxLength);

// Writes into memory whatever its protection: each page is made
// PAGE_EXECUTE_READWRITE, written, given its previous protection back, and
// the instruction cache is flushed. False, with nothing written, when the
// protection cannot be changed.
bool WriteMem(void* address, const void* data, std::size_t size);

// Follows an import thunk: when `address` starts with jmp [pointer] (0xFF
// 0x25) and the pointer is readable, the address it holds; else `address`.
void* ResolveImportThunk(void* address);
