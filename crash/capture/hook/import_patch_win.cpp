// Import-address-table patches.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/hook/code_memory_win.h"
#include "crash/capture/hook/hook_registries_win.h"
#include "crash/capture/process_memory_win.h"
#include "rt/strings.h"

namespace hook {
namespace {

// One record per slot written; restoring swaps Original and Replacement so that it finds the slots
// that now hold the replacement.
struct TImportPatch {
    HMODULE Module = nullptr;
    std::string DisplayName;
    void* Original = nullptr;
    void* Replacement = nullptr;
    std::string DllName;  // the descriptor to search when restoring
};

// Guards the registry; the two public patch calls, creation and restoring all take it.
std::mutex lock;
// Created by Patches() on first use and deleted by RestoreAllImportPatches, after which it is null
// until Patches() runs again.
std::vector<TImportPatch>* importPatches = nullptr;

std::vector<TImportPatch>& Patches() {
    if (!importPatches) importPatches = new std::vector<TImportPatch>;
    return *importPatches;
}

std::uint32_t ReadLE32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Windows 9x hands out, for a system DLL's export, a debug thunk
// (push <real address>; jmp ...) instead of the address itself; every such
// thunk for one procedure pushes the same value.
bool IsDebugThunk(const void* code) {
    const auto* p = static_cast<const std::uint8_t*>(code);
    // Ten readable bytes: push imm32 (0x68) in bytes 0 to 4, then jmp rel32 (0xE9) starting at
    // byte 5.
    return IsReadableMemory(p, 10) && p[0] == 0x68 && p[5] == 0xE9;
}

// Decides whether a slot value stands for the original: the same address, or on the 9x family
// another debug thunk that pushes the same value.
class TSlotMatcher {
public:
    explicit TSlotMatcher(void* original) : original_(original) {
        if (IsWin9xPlatform() && IsDebugThunk(original)) {
            debugThunk_ = true;
            // The pushed value occupies bytes 1 to 4 of the thunk.
            pushed_ = ReadLE32(static_cast<const std::uint8_t*>(original) + 1);
        }
    }
    bool operator()(void* slotValue) const {
        if (slotValue == original_) return true;
        return debugThunk_ && IsDebugThunk(slotValue) &&
               ReadLE32(static_cast<const std::uint8_t*>(slotValue) + 1) == pushed_;
    }

private:
    void* original_;
    bool debugThunk_ = false;
    std::uint32_t pushed_ = 0;
};

// Walks the DOS header to the 32-bit NT headers and their import directory; null when the module
// is not a PE image or has no imports.
const IMAGE_IMPORT_DESCRIPTOR* FirstImportDescriptor(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    if (!IsReadableMemory(base, 64)) return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew == 0) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + static_cast<std::uint32_t>(dos->e_lfanew));
    if (!IsReadableMemory(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) return nullptr;
    const DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (rva == 0) return nullptr;
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + rva);
}

// Overwrites every slot of `module`'s imports from `dllName` that holds
// `original` with `replacement`. Records each patch unless restoring.
bool PatchSlots(HMODULE module, std::string_view dllName, void* original, void* replacement,
                const std::string& displayName, bool quiet, bool restoring) {
    const IMAGE_IMPORT_DESCRIPTOR* descriptor = FirstImportDescriptor(module);
    if (!descriptor) {
        if (quiet) return false;
        throw EHookingError(CannotHookText(displayName));
    }
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const TSlotMatcher matches(original);
    bool patched = false;
    // The descriptor list ends with one whose Name is 0; the loop goes on after a match, since one
    // DLL may be listed in several descriptors.
    for (; IsReadableMemory(descriptor, sizeof *descriptor) && descriptor->Name != 0; ++descriptor) {
        std::string name;
        if (!ReadCString(base + descriptor->Name, MAX_PATH, name) || !SameText(name, dllName)) continue;
        if (descriptor->FirstThunk == 0) continue;
        auto* slots = reinterpret_cast<void**>(base + descriptor->FirstThunk);
        // Slots are read only as far as memory is readable, at most 1 MB, and end at the first
        // null slot.
        const std::size_t count = ReadableExtent(slots, 0x100000) / sizeof(void*);
        for (std::size_t i = 0; i < count && slots[i]; ++i) {
            if (!matches(slots[i])) continue;
            // Reserving first moves the growth of the vector's storage ahead of the write.
            if (!restoring) Patches().reserve(Patches().size() + 1);
            // A slot that cannot be written is skipped and not recorded; the remaining slots are
            // still tried.
            if (!WriteMem(&slots[i], &replacement, sizeof replacement)) continue;
            patched = true;
            if (!restoring) Patches().push_back({module, displayName, original, replacement, std::string(dllName)});
        }
    }
    // Not quiet: a module where no slot was patched raises EHookingError; quiet, the caller gets
    // false.
    if (!patched && !quiet) throw EHookingError(CannotHookText(displayName));
    return patched;
}

HMODULE ModuleByName(std::string_view name) {
    // An empty name stands for the process's main module.
    if (name.empty()) return GetModuleHandleA(nullptr);
    return GetModuleHandleA(std::string(name).c_str());
}

// The procedure's address in the loaded DLL, or null.
void* ExportedProcedure(std::string_view dllName, std::string_view procedureName) {
    HMODULE dll = dllName.empty() ? nullptr : GetModuleHandleA(std::string(dllName).c_str());
    // GetProcAddress would search the main module for a null handle.
    if (!dll) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(dll, std::string(procedureName).c_str()));
}

}  // namespace

void CreateImportPatches() {
    std::lock_guard guard(lock);
    Patches();
}

void RestoreAllImportPatches() {
    std::lock_guard guard(lock);
    if (!importPatches) return;
    // Latest first, so that a slot patched twice ends with its first value.
    for (auto it = importPatches->rbegin(); it != importPatches->rend(); ++it) {
        char name[MAX_PATH];
        // A module whose file name can no longer be read is taken as unloaded, and its record is
        // skipped.
        if (GetModuleFileNameA(it->Module, name, sizeof name) == 0) continue;  // unloaded since
        try {
            // Quiet and restoring: slots holding the replacement get the original back, nothing is
            // recorded, and a slot no longer found raises nothing.
            PatchSlots(it->Module, it->DllName, it->Replacement, it->Original, it->DisplayName, true, true);
        } catch (...) {
            // Quiet: one module's trouble must not keep the others patched.
        }
    }
    // Dropping the registry here means a later patch starts a new one.
    delete importPatches;
    importPatches = nullptr;
}

}  // namespace hook

void* HookDllProcedureEx(std::string_view importingModule, std::string_view dllName, std::string_view procedureName,
                         void* replacement) {
    const std::string displayName = hook::ImportDisplayName(procedureName, dllName);
    void* original = hook::ExportedProcedure(dllName, procedureName);
    // EProcNull covers a DLL that is not loaded, a missing export and a null replacement alike.
    if (!original || !replacement) throw EProcNull(hook::NullProcedureText(displayName));
    HMODULE module = hook::ModuleByName(importingModule);
    // On the 9x family a module loaded at or above 2 GB lies in the shared area, which is refused.
    if (hook::IsWin9xPlatform() && reinterpret_cast<std::uintptr_t>(module) >= 0x80000000u)
        throw ESharedArea(hook::SharedAreaText(ModuleFileNameOf(module)));
    // The lock is taken only after the checks; a throw from PatchSlots releases it on the way out.
    std::lock_guard guard(hook::lock);
    hook::PatchSlots(module, dllName, original, replacement, displayName, false, false);
    return original;
}

bool TryHookDllProcedureEx(const std::vector<std::string>& importingModules, std::string_view dllName,
                           std::string_view procedureName, void* replacement, void*& original, bool quiet) {
    const std::string displayName = hook::ImportDisplayName(procedureName, dllName);
    // Set before any check, so the caller receives the export's address even when nothing gets
    // patched.
    original = hook::ExportedProcedure(dllName, procedureName);
    if (!original || !replacement) {
        if (quiet) return false;
        throw EProcNull(hook::NullProcedureText(displayName));
    }
    std::lock_guard guard(hook::lock);
    bool patched = false;
    for (const std::string& name : importingModules) {
        HMODULE module = hook::ModuleByName(name);
        if (!module) continue;
        // Any module patched makes the result true; when not quiet, a module without the import
        // throws and stops the loop, and earlier patches stay recorded.
        patched |= hook::PatchSlots(module, dllName, original, replacement, displayName, quiet, false);
    }
    return patched;
}
