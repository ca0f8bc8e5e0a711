#pragma once
// Call-stack entries, the modules they lie in, and the lists that own them.
// Addresses are 32-bit: the program is an IA-32 one, and the platform-free
// code that works on them is also exercised natively on simulated memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crash/capture/callstack/debug_units.h"
#include "crash/delivery/cipher.h"
#include "crash/report/options.h"
#include "rt/exception.h"


// How much is known of a call-stack entry.
enum TBeaconDebugDetail : std::uint8_t {
    ddNone,              // hidden
    ddModule,            // only the module
    ddProcedure,         // a procedure name from an export table
    ddUnitAndProcedure,  // unit and procedure from a package's export names
    ddSourceCode,        // everything, from the module's debug data
};

// A set of details: bit n stands for detail n.
using TBeaconDebugDetails = std::uint8_t;
constexpr TBeaconDebugDetails DetailBit(TBeaconDebugDetail d) { return static_cast<TBeaconDebugDetails>(1u << d); }
inline constexpr TBeaconDebugDetails kAllDebugDetails = 31;
// Entries of these details carry names and are shown in tables.
constexpr bool IsNamedDetail(TBeaconDebugDetail d) { return d >= ddProcedure && d <= ddSourceCode; }
// What the call-stack options let into a stack: the module's own source
// always, exported names of libraries and of packages when asked for.
TBeaconDebugDetails AcceptedDetails(const TCallStackOptions& options);

struct TBeaconModuleInfo;

// One call-stack entry.
struct TBeaconDebugInfo {
    TBeaconDebugDetail Detail = ddNone;
    const TBeaconModuleInfo* Module = nullptr;  // not owned
    std::uint32_t ThreadId = 0;
    // Set for a thread's own stack, clear for the copy of the stack of the
    // thread that resumed it.
    bool CallerFlag = false;
    // The call instruction (or the exception, or a called routine's entry).
    std::uint32_t Address = 0;
    std::string UnitName;
    std::string ClassName;
    std::string ProcedureName;
    std::uint32_t Line = 0;  // 0: unknown
    std::uint32_t Offset = 0;
};

// An ordered list of entries. Entries keep their place in memory while the
// list grows, so that a view may point at them.
class TBeaconStackList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError when the index is out of range.
    const TBeaconDebugInfo& GetItem(int index) const;
    TBeaconDebugInfo& GetItem(int index);
    const TBeaconDebugInfo& operator[](int index) const { return GetItem(index); }
    TBeaconDebugInfo& operator[](int index) { return GetItem(index); }
    // Appends a copy of an entry, every field included.
    void AddFrom(const TBeaconDebugInfo& item);
    void Add(TBeaconDebugInfo item);
    void Delete(int index);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TBeaconDebugInfo>> items_;
};

// An exported function of a module.
struct TBeaconFunctionInfo {
    std::string Name;
    std::uint32_t Start = 0;
    std::uint32_t Size = 0;
};

// A function whose size is measured only when a lookup needs it.
inline constexpr std::uint32_t kFunctionSizeUnknown = 0xFFFFFFFF;

class TBeaconFunctionsList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const TBeaconFunctionInfo& GetItem(int index) const;
    // Appends; Sort puts the list back in order of start address.
    void Add(TBeaconFunctionInfo item) { items_.push_back(std::move(item)); }
    void Sort();
    void Delete(int index);
    void Clear() { items_.clear(); }
    // The function whose range [Start, Start + Size] holds the address; of
    // two that touch there, the one that starts later. Null when none does.
    // The list must be sorted. A size still unknown is measured now.
    const TBeaconFunctionInfo* Find(std::uint32_t address) const;

    // Measures a function from its start (decoding its code is costly, so
    // only the functions lookups land in are measured).
    using TSizeOf = std::uint32_t (*)(std::uint32_t start);
    void SetSizeOf(TSizeOf sizeOf) { sizeOf_ = sizeOf; }

private:
    mutable std::vector<TBeaconFunctionInfo> items_;
    TSizeOf sizeOf_ = nullptr;
};

enum TBeaconModuleType : std::uint8_t {
    mtUnknown,
    mtMainModule,      // the image is not a library
    mtBorlandPackage,  // a library with "PACKAGEINFO" and "PACKAGEOPTIONS" resources
    mtOSLibrary,       // any other library
};

// What is known of one loaded module.
struct TBeaconModuleInfo {
    std::uint32_t Handle = 0;
    std::string FileName;
    std::string FileDescription;
    std::string FileVersion = "0.0.0.0";
    std::uint32_t FileSize = 0;
    // Only for modules other than the main module; read at the first lookup
    // that needs them (a module table needs none).
    TBeaconFunctionsList Functions;
    bool FunctionsLoaded = false;
    TBeaconModuleType ModuleType = mtUnknown;
    std::uint16_t DataVersion = 0;
    // Days since 30 December 1899.
    double CompilationDate = 0;
    std::unique_ptr<TBeaconModuleOptions> Options;
    // As stored (debug_data_format.h): from data version 500 on the key's
    // check value first, then the unit records; empty when the module
    // carries none.
    std::string DebugData;
    // Days since 30 December 1899, local time.
    double LastModified = 0;
    // The password that deciphers the debug data's names, once asked for.
    std::string DebugDataKey;
    bool KeyAccepted = true;

    // Extent of the loaded image, to find the module of an address.
    std::uint32_t ImageSize = 0;
    // The password is asked for once, at the first lookup that needs it.
    bool KeyRequested = false;
    TCipherKey Key;
    // Where the debug data's unit records lie, made at the first lookup.
    TDebugUnitIndex DebugIndex;

    bool HasDebugData() const { return !SplitDebugData(DebugData, DataVersion).Units.empty(); }
    bool Holds(std::uint32_t address) const { return address >= Handle && address - Handle < ImageSize; }
};

// The process's modules. Records keep their place in memory for the list's
// life: call-stack entries point at them.
class TBeaconModulesList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TBeaconModuleInfo& GetItem(int index);
    TBeaconModuleInfo& Add(std::unique_ptr<TBeaconModuleInfo> item);
    // The caller makes sure that no call stack still points at the record.
    void Delete(int index);
    void Clear();
    // Index of the record of a module handle; -1 when none.
    int IndexOf(std::uint32_t handle) const;
    // The record whose loaded image holds the address; null when none.
    TBeaconModuleInfo* ModuleOfAddress(std::uint32_t address);
    // A record that carries only the handle and the file name, for stacks
    // built without names. Kept apart from the full records (so that it is
    // never taken for one) and for the list's life.
    const TBeaconModuleInfo& BareRecord(std::uint32_t handle, std::string fileName, std::uint32_t imageSize);

private:
    std::vector<std::unique_ptr<TBeaconModuleInfo>> items_;
    std::vector<std::unique_ptr<TBeaconModuleInfo>> bare_;
};
