/*
 * Ties the options to the running Windows process. The module containing this code is found by
 * address; its options object is registered in an atomic pointer, and changes of Active or
 * FreezeActivate on that object switch the freeze watchdog. Its options are published in a named
 * shared-memory block per process and module, holding a 32-bit total size, a marker byte (1 when
 * an options stream follows, 0 when not) and the stream. Other modules' options come from their
 * BBDATA resource or the block at the end of their file, then from their publication if one
 * exists.
 */
#include "crash/report/options_win.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "rt/files_win.h"
#include "rt/handle_win.h"

namespace {
// The object whose changes drive the watchdog: set once its options are loaded, cleared by its
// destructor.
std::atomic<TBeaconModuleOptionsEx*> runningOptions{nullptr};
std::atomic<TFreezeWatchdogSwitch> watchdogSwitch{nullptr};


// The handle is cut to its low 32 bits before it goes into the name.
std::string BlockName(DWORD processId, HMODULE module) {
    return SharedOptionsBlockName(processId, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module)));
}

// How many bytes of a mapped view may be touched.
std::size_t ViewSize(const void* view) {
    // RegionSize reaches to the end of the page-rounded region, so it may exceed the size the
    // block was created with; 0 when the query fails.
    MEMORY_BASIC_INFORMATION info{};
    if (!VirtualQuery(view, &info, sizeof info)) return 0;
    return info.RegionSize;
}

std::uint32_t SizeWord(const void* view) {
    std::uint32_t size;
    // memcpy reads the first four bytes without depending on their alignment.
    std::memcpy(&size, view, sizeof size);
    return size;
}

// The running module's block, held for the life of the reporter.
struct TSharedBlock {
    // Lock serialises publishing and deleting; Mapping and View are replaced together under it.
    std::mutex Lock;
    TScopedHandle Mapping;
    TScopedView View;

    void Close() {
        View.Reset();
        Mapping.Reset();
    }
};

TSharedBlock& RunningBlock() {
    static TSharedBlock block;
    return block;
}

bool ReadFileAt(HANDLE file, std::uint64_t offset, std::string& bytes) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB fit a DWORD count; a read that returns 0 bytes means the file
        // ended early and fails the whole read.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20)), got = 0;
        if (!ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

TBeaconDataStatus ReadTrailingBlock(HMODULE module, TBeaconData& data) {
    std::string path = ModuleFileName(module);
    if (path.empty()) return TBeaconDataStatus::Missing;
    TScopedHandle file{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) return TBeaconDataStatus::Missing;
    TBeaconDataStatus status = TBeaconDataStatus::Missing;
    LARGE_INTEGER size{};
    std::string last8(8, '\0');
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 8 &&
        ReadFileAt(file.Get(), static_cast<std::uint64_t>(size.QuadPart) - 8, last8)) {
        if (std::optional<std::uint32_t> extent = TrailingBlockExtent(last8)) {
            // Once the magic is found, an extent beyond the file or a failed read gives Damaged
            // rather than Missing.
            status = TBeaconDataStatus::Damaged;
            if (*extent <= static_cast<std::uint64_t>(size.QuadPart)) {
                std::string tail(*extent, '\0');
                if (ReadFileAt(file.Get(), static_cast<std::uint64_t>(size.QuadPart) - *extent, tail))
                    status = ParseTrailingBlock(tail, data);
            }
        }
    }
    return status;
}
}  // namespace

HMODULE BeaconRunningModule() {
    HMODULE self = nullptr;
    // UNCHANGED_REFCOUNT means the handle needs no release; null when the call fails.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&BeaconRunningModule), &self);
    return self;
}

TBeaconModuleOptionsEx* RunningBeaconOptions() { return runningOptions.load(); }
void SetRunningBeaconOptions(TBeaconModuleOptionsEx* options) { runningOptions.store(options); }
void SetFreezeWatchdogSwitch(TFreezeWatchdogSwitch sw) { watchdogSwitch.store(sw); }

TBeaconModuleOptionsEx::~TBeaconModuleOptionsEx() {
    TBeaconModuleOptionsEx* self = this;
    // Clears the registration only while it still points to this object, so destroying another
    // object leaves the running one registered.
    runningOptions.compare_exchange_strong(self, nullptr);
}

void TBeaconModuleOptionsEx::StoreSharedData() {
    try {
        // An empty name would give the executable's handle.
        if (ModuleName().empty()) return;
        // Only an object whose ModuleName resolves to the module holding this code publishes;
        // options of other modules never write the block.
        HMODULE module = GetModuleHandleA(ModuleName().c_str());
        if (!module || module != BeaconRunningModule()) return;
        // Marker 1 tells LoadModuleOptions that an options stream follows; it skips this byte
        // before reading.
        std::string content(1, '\1');
        SaveToStream(content);
        PublishSharedOptions(content);
    } catch (...) {
        // Publishing must never disturb the option change itself.
    }
}

void TBeaconModuleOptionsEx::SetActive(bool value) {
    // Compared before the base setter stores the new value; the watchdog switches only on a real
    // change of the registered object.
    bool changed = value != Active();
    TBeaconModuleOptions::SetActive(value);
    if (changed && this == RunningBeaconOptions()) SwitchWatchdog();
}

void TBeaconModuleOptionsEx::SetFreezeActivate(bool value) {
    bool changed = value != FreezeActivate();
    TBeaconModuleOptions::SetFreezeActivate(value);
    if (changed && this == RunningBeaconOptions()) SwitchWatchdog();
}

void TBeaconModuleOptionsEx::SwitchWatchdog() {
    // The watchdog runs only while both Active and FreezeActivate are on; without a switch set,
    // nothing happens.
    if (TFreezeWatchdogSwitch sw = watchdogSwitch.load()) sw(Active() && FreezeActivate());
}

std::string TBeaconModuleOptionsEx::ComputerName() const {
    char name[16];
    // On success size holds the length without the terminator; a name needing more than 16 bytes
    // fails the call and gives an empty name.
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) return {};
    return std::string(name, size);
}

// Marker 0: the block exists but carries no options stream, which LoadModuleOptions ignores.
void CreateSharedOptionsBlock() { PublishSharedOptions(std::string_view("\0", 1)); }

bool PublishSharedOptions(std::string_view content) {
    if (content.size() > 0x7FFFFFF0) return false;
    TSharedBlock& block = RunningBlock();
    std::lock_guard<std::mutex> guard(block.Lock);
    // The old block is closed first so one of the new size can be created; if another process
    // still has it open, the name yields the old block.
    block.Close();
    std::string name = BlockName(GetCurrentProcessId(), BeaconRunningModule());
    DWORD size = static_cast<DWORD>(content.size() + 4);
    TScopedHandle mapping{CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str())};
    if (!mapping) return false;
    // Read right after CreateFileMappingA, before any other call can overwrite the last error.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (!view) return false;
    block.Mapping = std::move(mapping);
    block.View.Reset(view);
    auto* bytes = static_cast<char*>(view);
    if (existed) {
        // Someone still holds the old block open, so it came back with its
        // old size: write only what fits.
        std::size_t capacity = std::min<std::size_t>(SizeWord(view), ViewSize(view));
        // The size word is left as it was; a refusal still keeps the block open.
        if (size > capacity) return false;
    } else {
        // A new block records content size + 4: 10 bytes of content give a size word of 14.
        std::memcpy(bytes, &size, sizeof size);
    }
    std::memcpy(bytes + 4, content.data(), content.size());
    return true;
}

void DeleteSharedOptionsBlock() {
    TSharedBlock& block = RunningBlock();
    std::lock_guard<std::mutex> guard(block.Lock);
    block.Close();
}

bool ReadSharedOptionsBlock(DWORD processId, HMODULE module, std::string& content) {
    TScopedHandle mapping{OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName(processId, module).c_str())};
    if (!mapping) return false;
    TScopedView view{MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0)};
    if (!view) return false;
    const std::size_t mapped = ViewSize(view.Get());
    if (mapped < 4) return false;
    // The size word counts only up to what is mapped; a word below 4 gives empty content.
    const std::size_t size = std::min<std::size_t>(SizeWord(view.Get()), mapped);
    content.assign(static_cast<const char*>(view.Get()) + 4, size >= 4 ? size - 4 : 0);
    return true;
}

TBeaconDataStatus ReadModuleBeaconData(HMODULE module, TBeaconData& data) {
    try {
        // Type 10 is RT_RCDATA. A resource with the magic is used even when it is damaged or
        // newer; only a missing resource or one without the magic falls back to the trailing
        // block.
        if (HRSRC found = FindResourceA(module, "BBDATA", MAKEINTRESOURCEA(10))) {
            HGLOBAL loaded = LoadResource(module, found);
            const void* bytes = loaded ? LockResource(loaded) : nullptr;
            std::string_view resource(static_cast<const char*>(bytes), bytes ? SizeofResource(module, found) : 0);
            if (HasBeaconMagic(resource)) return ParseBeaconResource(resource, data);
        }
        return ReadTrailingBlock(module, data);
    } catch (...) {
        return TBeaconDataStatus::Damaged;
    }
}

bool LoadModuleOptions(HMODULE module, TBeaconModuleOptions& options, TBeaconData* out) {
    try {
        TBeaconData data;
        if (ReadModuleBeaconData(module, data) != TBeaconDataStatus::Ok) return false;
        if (!LoadOptionsFromBeaconData(data, options)) return false;
        std::string published;
        // The running module's own publication is skipped; for another module, one with a non-zero
        // marker replaces the stored options, read with the stored data's version.
        if (module != BeaconRunningModule() && ReadSharedOptionsBlock(GetCurrentProcessId(), module, published) &&
            !published.empty() && published[0] != 0) {
            try {
                options.LoadFromStream(std::string_view(published).substr(1), data.Version);
            } catch (...) {
                // A damaged publication leaves the stored options in place.
            }
        }
        if (out) *out = std::move(data);
        return true;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<TBeaconModuleOptionsEx> StartRunningModuleOptions(TBeaconData* out) {
    try {
        HMODULE self = BeaconRunningModule();
        TBeaconData data;
        if (ReadModuleBeaconData(self, data) != TBeaconDataStatus::Ok) return nullptr;
        // The block exists with marker 0 before the options load, so readers see no stream until a
        // real one is published.
        CreateSharedOptionsBlock();
        auto options = std::make_unique<TBeaconModuleOptionsEx>(ModuleFileName(self), true);
        if (!LoadOptionsFromBeaconData(data, *options)) {
            DeleteSharedOptionsBlock();
            return nullptr;
        }
        // Registered only after loading, so Active and FreezeActivate set during the load do not
        // switch the watchdog.
        SetRunningBeaconOptions(options.get());
        if (out) *out = std::move(data);
        return options;
    } catch (...) {
        DeleteSharedOptionsBlock();
        return nullptr;
    }
}
