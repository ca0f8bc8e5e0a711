#pragma once
// The code-hooking kit: procedure entry hooks with a callable original (a
// trampoline), import-table slot patches and virtual-method slot patches,
// all registered so that shut-down undoes them. IA-32 code, PE modules.
//
// Start-up runs BeaconHookInit() before the rest of the crash reporter and
// shut-down runs BeaconHookDone() after it; both are guarded steps (SafeExec).
// Hooking errors raise EProcNull, ESharedArea or EHookingError.
//
// Other threads may run through the code being patched, and any thread may
// patch: every write of the kit goes under one process-wide lock; entry
// hooks, unhooks and JumpToMem suspend the process's other threads while
// they write, and move a thread caught inside the displaced instructions to
// the matching place; trampolines are never freed, since a thread may still
// be inside one, or inside a replacement that calls it later.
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
// `original`, when given, receives the trampoline before any other thread
// can reach the replacement: a replacement that calls the original through
// it never finds it unset, whereas the result comes back only after the
// jump is live.
void* HookProcedureEx(void* target, void* replacement, std::string_view displayName, void** original = nullptr);
// Writes the displaced bytes back. The trampoline stays where it is, for
// good, and serves again when the same code is hooked anew. False when the
// target was not hooked or its bytes could not be written back (the hook
// then stays in place).
bool UnhookProcedure(void* target);

template <class F>
F* HookProcedure(F* target, F* replacement, std::string_view displayName) {
    return reinterpret_cast<F*>(
        HookProcedureEx(reinterpret_cast<void*>(target), reinterpret_cast<void*>(replacement), displayName));
}
// The same, setting `original` to the trampoline before the hook goes live.
template <class F>
F* HookProcedure(F* target, F* replacement, std::string_view displayName, F*& original) {
    // The kit copies the address's bytes in: any pointer of this size will do.
    static_assert(sizeof(F*) == sizeof(void*));
    return reinterpret_cast<F*>(HookProcedureEx(reinterpret_cast<void*>(target), reinterpret_cast<void*>(replacement),
                                                displayName, reinterpret_cast<void**>(&original)));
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

// Writes a 5-byte relative jump at `at` that lands on `destination`, with
// the other threads suspended so that none runs a half-written jump.
bool JumpToMem(void* at, void* destination);

// Length of the routine at `address` up to and including its first return
// instruction; 1 when none starts within `maxLength`; 0 for a zero length or
// when the code cannot be read that far.
std::size_t GetFunctionSize(const void* address, std::size_t maxLength);

// Writes into memory whatever its protection: each page is made
// PAGE_EXECUTE_READWRITE, written, given its previous protection back, and
// the instruction cache is flushed. False, with nothing written, when the
// protection cannot be changed. Writes from different threads take turns;
// an aligned 4-byte write (a table slot) is a single atomic store.
bool WriteMem(void* address, const void* data, std::size_t size);

// Threads that patching never suspends, besides the calling thread: threads
// that must keep running whatever happens (the reporter's own). Such a
// thread must not run code that is being hooked or unhooked.
void ExcludeThreadFromSuspension(unsigned long threadId);
void IncludeThreadInSuspension(unsigned long threadId);

// Follows an import thunk: when `address` starts with jmp [pointer] (0xFF
// 0x25) and the pointer is readable, the address it holds; else `address`.
void* ResolveImportThunk(void* address);
