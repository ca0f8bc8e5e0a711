#pragma once
// The process's modules as call stacks and reports describe them: built on
// first demand, kept in one process-wide list.
#include <windows.h>

#include <cstdint>
#include <mutex>

#include "crash/capture/callstack/call_stack.h"

// This program never runs inside a development environment.
inline constexpr bool kInsideDevelopmentEnvironment = false;

// The process-wide list, created at its first use.
TBeaconModulesList& BeaconModulesList();
// Frees every record (shut-down). No call stack may point at them any more.
void ClearBeaconModulesList();

// Serialises lookups in and changes of the modules list between threads.
// Recursive: a lookup may find a module that has to be built.
class TModulesListLock {
public:
    TModulesListLock();
    ~TModulesListLock();
    TModulesListLock(const TModulesListLock&) = delete;
    TModulesListLock& operator=(const TModulesListLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// The record of a loaded module, built on first demand and appended to the
// list; a record left unbuilt (type mtUnknown) is rebuilt in place, so that
// entries that point at it stay valid. Null when the handle is not a loaded
// module. Takes the list's lock.
TBeaconModuleInfo* FindModuleInfo(HMODULE module);

// Marks for rebuilding every record whose file was written since it was
// built (another file now behind the module), in place, so that entries
// that point at it stay valid. The number marked. Takes the list's lock.
int ForgetChangedModules();

// Reads the functions a module's record lacks until a lookup needs them.
// Takes the list's lock.
void EnsureExportedFunctions(TBeaconModuleInfo& module);

// The loaded module that holds an address; null when none does.
HMODULE ModuleHandleOfAddress(std::uint32_t address);

// The record of the module that holds an address (FindModuleInfo of it);
// null when none does. The caller holds the list's lock while it uses it.
TBeaconModuleInfo* ModuleInfoOfAddress(std::uint32_t address);

// For stacks built without names: the full record of the module that holds
// an address when there is one, else a record with only its handle and file
// name (kept in the list). Null when no module holds it.
const TBeaconModuleInfo* BareModuleInfoOfAddress(std::uint32_t address);

// The functions a module exports by name, sorted by address. Forwarded
// exports (code of another module) are left out.
void LoadExportedFunctions(HMODULE module, TBeaconFunctionsList& functions);
