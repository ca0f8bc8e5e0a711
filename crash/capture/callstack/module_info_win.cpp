/*
 * Builds and keeps records describing each loaded 32-bit module: its file data, version strings,
 * type, options and debug data. Records live in one process-wide list, guarded by a recursive
 * mutex that TModulesListLock holds for its lifetime. FindModuleInfo creates a record or rebuilds
 * one in place. ForgetChangedModules marks records whose file has changed as mtUnknown, so a later
 * FindModuleInfo rebuilds them. LoadExportedFunctions fills a function list from the export
 * directory and leaves most sizes to be computed later. Image headers are read only after their
 * memory tests readable.
 */
#include "crash/capture/callstack/module_info_win.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crash/capture/callstack/export_directory.h"
#include "crash/capture/fault_guard_win.h"
#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/report/options_win.h"
#include "rt/files_win.h"
#include "rt/strings.h"

namespace {

// Recursive, because a holder of the lock calls FindModuleInfo and others that take it again. As a
// function-local static it is built once, on first use.
std::recursive_mutex& ListMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::uintptr_t Base(HMODULE module) { return reinterpret_cast<std::uintptr_t>(module); }

template <typename T>
const T* At(std::uintptr_t address) {
    // Returns a pointer only when all sizeof(T) bytes at the address test readable, and null
    // otherwise.
    return IsReadableMemory(reinterpret_cast<const void*>(address), sizeof(T)) ? reinterpret_cast<const T*>(address)
                                                                               : nullptr;
}

// A loaded image, read with readability tested first and faults caught: a
// library may be unloaded by another thread while it is read.
class TLoadedImage : public TImageBytes {
public:
    TLoadedImage(std::uintptr_t base, std::uint32_t size) : base_(base), size_(size) {}
    std::uint32_t Size() const override { return size_; }
    bool Read(std::uint32_t offset, void* to, std::uint32_t size) override {
        const void* from = reinterpret_cast<const void*>(base_ + offset);
        // The guarded copy still covers memory that goes away between the readability test and the
        // copy.
        return IsReadableMemory(from, size) && GuardedCopy(to, from, size);
    }

private:
    std::uintptr_t base_;
    std::uint32_t size_;
};

const IMAGE_NT_HEADERS32* ImageHeaders(HMODULE module) {
    const auto* dos = At<IMAGE_DOS_HEADER>(Base(module));
    // e_lfanew must be positive; zero or less would point at or before the DOS header itself.
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0) return nullptr;
    const auto* nt = At<IMAGE_NT_HEADERS32>(Base(module) + static_cast<std::uintptr_t>(dos->e_lfanew));
    // Only PE32 headers are accepted; a module with any other optional header gets null here and
    // so gets no record.
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return nullptr;
    return nt;
}


// Days since 30 December 1899 of a file time, in local time.
double LocalDateTime(const FILETIME& utc) {
    FILETIME local;
    // If the conversion fails, the UTC time is used unchanged.
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    // FILETIME counts 100 ns ticks from 1601, so a day is 864e9 ticks: exactly 109205 days of
    // ticks gives 0.0, and 109206.5 days gives 1.5.
    const std::uint64_t ticks = static_cast<std::uint64_t>(local.dwHighDateTime) << 32 | local.dwLowDateTime;
    constexpr double kTicksPerDay = 864e9;
    constexpr double kDaysFrom1601To1899 = 109205;  // 1 January 1601 to 30 December 1899
    return static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

// The version library, loaded when first needed: most call stacks never
// ask for a version.
struct TVersionApi {
    using TGetSize = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using TGetInfo = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using TQuery = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    TGetSize GetSize = nullptr;
    TGetInfo GetInfo = nullptr;
    TQuery Query = nullptr;

    static const TVersionApi& Get() {
        // Built once, on first use; if the library or any of the functions is missing, the
        // pointers stay null and ReadVersionInfo returns at once. The library is never freed.
        static const TVersionApi api = [] {
            TVersionApi a;
            if (HMODULE lib = LoadLibraryA("version.dll")) {
                a.GetSize =
                    reinterpret_cast<TGetSize>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoSizeA")));
                a.GetInfo =
                    reinterpret_cast<TGetInfo>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoA")));
                a.Query = reinterpret_cast<TQuery>(reinterpret_cast<void*>(GetProcAddress(lib, "VerQueryValueA")));
            }
            return a;
        }();
        return api;
    }
};

void ReadVersionInfo(const std::string& file, std::string& description, std::string& version) {
    const TVersionApi& api = TVersionApi::Get();
    if (!api.GetSize || !api.GetInfo || !api.Query) return;
    DWORD ignored = 0;
    // A size of zero means the file has no version resource, and both outputs are left as they
    // were.
    const DWORD size = api.GetSize(file.c_str(), &ignored);
    if (size == 0) return;
    std::vector<char> block(size);
    if (!api.GetInfo(file.c_str(), 0, size, block.data())) return;
    void* value = nullptr;
    UINT length = 0;
    if (api.Query(block.data(), "\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                  std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                  std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    // The first language and code page pair names the string table from which FileDescription is
    // read; fewer than 4 bytes cannot hold that pair.
    if (!api.Query(block.data(), "\\VarFileInfo\\Translation", &value, &length) || !value || length < 4) return;
    const auto* translation = static_cast<const WORD*>(value);
    const std::string key =
        "\\StringFileInfo\\" + IntToHex(translation[0], 4) + IntToHex(translation[1], 4) + "\\FileDescription";
    if (api.Query(block.data(), key.c_str(), &value, &length) && value && length > 0)
        description.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
}

TBeaconModuleType ModuleTypeOf(HMODULE module, const IMAGE_NT_HEADERS32& nt) {
    // A non-DLL image is taken as the main module; a DLL counts as a package only when it has both
    // named resources.
    if (!(nt.FileHeader.Characteristics & IMAGE_FILE_DLL)) return mtMainModule;
    const bool package = FindResourceA(module, "PACKAGEINFO", MAKEINTRESOURCEA(10)) &&
                         FindResourceA(module, "PACKAGEOPTIONS", MAKEINTRESOURCEA(10));
    return package ? mtBorlandPackage : mtOSLibrary;
}

bool BuildModuleInfo(HMODULE module, TBeaconModuleInfo& record) {
    const std::string fileName = ModuleFileName(module);
    // Headers are read only when the file name is known; an empty name gives no record.
    const IMAGE_NT_HEADERS32* nt = fileName.empty() ? nullptr : ImageHeaders(module);
    if (!nt) return false;
    TBeaconModuleInfo m;
    // The base address is kept as 32 bits, like every address in these records.
    m.Handle = static_cast<std::uint32_t>(Base(module));
    m.FileName = fileName;
    m.ImageSize = nt->OptionalHeader.SizeOfImage;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &attributes)) {
        // Only the low 32 bits of the file size are kept.
        m.FileSize = attributes.nFileSizeLow;
        m.LastModified = LocalDateTime(attributes.ftLastWriteTime);
    }
    ReadVersionInfo(fileName, m.FileDescription, m.FileVersion);
    m.ModuleType = ModuleTypeOf(module, *nt);
    m.Options = std::make_unique<TBeaconModuleOptions>(fileName, false);
    TBeaconData data;
    // When no module data loads, DataVersion falls back to BeaconDataVersion and DebugData stays
    // empty.
    if (LoadModuleOptions(module, *m.Options, &data)) {
        m.DataVersion = static_cast<std::uint16_t>(data.Version);
        m.CompilationDate = data.CompilationDate;
        m.DebugData = std::move(data.Remainder);
    } else {
        m.DataVersion = BeaconDataVersion;
    }
    m.KeyAccepted = true;
    // The record is built in a local copy and moved in only at the end, so a failed rebuild leaves
    // an existing record unchanged.
    record = std::move(m);
    return true;
}

}  // namespace

TBeaconModulesList& BeaconModulesList() {
    static TBeaconModulesList list;
    return list;
}

void ClearBeaconModulesList() {
    TModulesListLock lock;
    BeaconModulesList().Clear();
}

TModulesListLock::TModulesListLock() : lock_(ListMutex()) {}
TModulesListLock::~TModulesListLock() = default;

TBeaconModuleInfo* FindModuleInfo(HMODULE module) {
    if (!module) return nullptr;
    try {
        TModulesListLock lock;
        TBeaconModulesList& list = BeaconModulesList();
        // Records are found by the module's base address.
        const int index = list.IndexOf(static_cast<std::uint32_t>(Base(module)));
        if (index >= 0) {
            TBeaconModuleInfo& existing = list.GetItem(index);
            // A record marked mtUnknown is rebuilt in its own slot, so the same object is
            // refreshed rather than replaced.
            if (existing.ModuleType != mtUnknown) return &existing;
            return BuildModuleInfo(module, existing) ? &existing : nullptr;
        }
        auto fresh = std::make_unique<TBeaconModuleInfo>();
        // A module whose record cannot be built is not added, so the next call tries again.
        if (!BuildModuleInfo(module, *fresh)) return nullptr;
        return &list.Add(std::move(fresh));
    } catch (...) {
        // A module that cannot be described gives entries without names.
        return nullptr;
    }
}

int ForgetChangedModules() {
    int forgotten = 0;
    try {
        TModulesListLock lock;
        TBeaconModulesList& list = BeaconModulesList();
        for (int i = 0; i < list.Count(); ++i) {
            TBeaconModuleInfo& m = list.GetItem(i);
            WIN32_FILE_ATTRIBUTE_DATA attributes;
            // Skips records already marked, those without a file name, and those whose file can no
            // longer be queried.
            if (m.ModuleType == mtUnknown || m.FileName.empty() ||
                !GetFileAttributesExA(m.FileName.c_str(), GetFileExInfoStandard, &attributes))
                continue;
            // Within a millisecond: the value just computed may carry more
            // precision than the one stored.
            if (std::fabs(LocalDateTime(attributes.ftLastWriteTime) - m.LastModified) < 1.0 / 86400000) continue;
            // Marked, not removed, so the list keeps its indexes and items; the next
            // FindModuleInfo for the module rebuilds the record.
            m.ModuleType = mtUnknown;
            ++forgotten;
        }
    } catch (...) {
        // The records stay as they were.
    }
    return forgotten;
}

HMODULE ModuleHandleOfAddress(std::uint32_t address) {
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT no reference is taken, so the module can still be unloaded after
    // this returns.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(address)), &module))
        return nullptr;
    return module;
}

void EnsureExportedFunctions(TBeaconModuleInfo& module) {
    TModulesListLock lock;
    // The flag is set before loading, so a module whose exports yield nothing is never tried
    // again.
    if (module.FunctionsLoaded) return;
    module.FunctionsLoaded = true;
    HMODULE handle = ModuleHandleOfAddress(module.Handle);
    // The process's main image and records typed mtMainModule get no export list.
    if (handle && handle != GetModuleHandleA(nullptr) && module.ModuleType != mtMainModule)
        LoadExportedFunctions(handle, module.Functions);
}

TBeaconModuleInfo* ModuleInfoOfAddress(std::uint32_t address) {
    TModulesListLock lock;
    // A known record that covers the address answers without asking the system.
    if (TBeaconModuleInfo* known = BeaconModulesList().ModuleOfAddress(address)) return known;
    HMODULE module = ModuleHandleOfAddress(address);
    return module ? FindModuleInfo(module) : nullptr;
}

const TBeaconModuleInfo* BareModuleInfoOfAddress(std::uint32_t address) {
    TModulesListLock lock;
    TBeaconModulesList& list = BeaconModulesList();
    if (const TBeaconModuleInfo* known = list.ModuleOfAddress(address)) return known;
    HMODULE module = ModuleHandleOfAddress(address);
    const IMAGE_NT_HEADERS32* nt = module ? ImageHeaders(module) : nullptr;
    if (!nt) return nullptr;
    // BareRecord is given only the base, the file name and the image size; no file attributes,
    // version or debug data are read here.
    return &list.BareRecord(static_cast<std::uint32_t>(Base(module)), ModuleFileName(module),
                            nt->OptionalHeader.SizeOfImage);
}

namespace {

// An exported function's code runs up to its return; it lies in its module's
// code section, which bounds the decoding.
std::uint32_t ExportedFunctionSize(std::uint32_t start) {
    HMODULE module = ModuleHandleOfAddress(start);
    const IMAGE_NT_HEADERS32* nt = module ? ImageHeaders(module) : nullptr;
    // Gives 1 when the address has no readable image headers.
    if (!nt) return 1;
    return static_cast<std::uint32_t>(GetFunctionSize(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(start)),
                                                      nt->OptionalHeader.SizeOfCode));
}

}  // namespace

void LoadExportedFunctions(HMODULE module, TBeaconFunctionsList& functions) {
    const IMAGE_NT_HEADERS32* nt = ImageHeaders(module);
    // A data directory table too short to include the export entry means there are no exports.
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const std::uintptr_t base = Base(module);
    TLoadedImage image(base, nt->OptionalHeader.SizeOfImage);
    const std::uintptr_t codeStart = base + nt->OptionalHeader.BaseOfCode;
    const std::uintptr_t imageEnd = base + nt->OptionalHeader.SizeOfImage;
    for (TExportedName& e : ReadExportedNames(image, dir.VirtualAddress, dir.Size)) {
        // Each name is looked up again through the loader; a name it cannot resolve is dropped.
        FARPROC proc = GetProcAddress(module, e.Name.c_str());
        if (!proc) continue;
        const auto start = reinterpret_cast<std::uintptr_t>(ResolveImportThunk(reinterpret_cast<void*>(proc)));
        // Only addresses in [base, base + SizeOfImage) are kept.
        if (start < base || start >= imageEnd) continue;
        // Inside the development environment, and for starts below BaseOfCode, the size is fixed
        // at 1; other sizes are left unknown for the size function set below.
        const std::uint32_t size = kInsideDevelopmentEnvironment || start < codeStart ? 1 : kFunctionSizeUnknown;
        functions.Add({std::move(e.Name), static_cast<std::uint32_t>(start), size});
    }
    // Sorted once, after every export has been added; the size function is set only after that.
    functions.Sort();
    functions.SetSizeOf(&ExportedFunctionSize);
}
