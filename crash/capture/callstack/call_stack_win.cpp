/*
 * Builds call stacks for the calling thread, or for the copy of the stack taken at the last
 * exception. Each entry point fills a TScanRequest with a stack range, the accepted details and a
 * thread id. Build then hands the request to BuildCallStack, which pairs process-memory reads with
 * a TModuleNamer and runs ScanCallStack. The namer names each candidate address fully through
 * LookupDebugInfo, or by its module alone, and counts every call in the shared TScanStatistics.
 * The text helpers forward to the overloads that take options, passing the running options.
 */
#include "crash/capture/callstack/call_stack_win.h"

#include <windows.h>

#include "crash/capture/callstack/debug_lookup.h"
#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/callstack/scan_memory_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/thread_facts_win.h"
#include "crash/report/options_win.h"

namespace {

// Namer handed to ScanCallStack; the statistics it counts into belong to the caller and must
// outlive it.
class TModuleNamer : public TScanNamer {
public:
    explicit TModuleNamer(TScanStatistics& statistics) : statistics_(statistics) {}

    // ThreadId and CallerFlag are passed by value, so they survive LookupDebugInfo's reset of
    // info.
    void Lookup(std::uint32_t address, TBeaconDebugInfo& info) override {
        ++statistics_.Lookups;
        LookupDebugInfo(address, info.ThreadId, info.CallerFlag, info);
    }

    // Cheaper naming with no debug data or export search: ddModule when a module holds the
    // address, ddNone otherwise.
    void ModuleOnly(std::uint32_t address, TBeaconDebugInfo& info) override {
        ++statistics_.Lookups;
        info.Module = BareModuleInfoOfAddress(address);
        info.Detail = info.Module ? ddModule : ddNone;
    }

private:
    TScanStatistics& statistics_;
};

// Stacks grow down, so the base is the highest address and ends the scan.
std::uint32_t StackBase() { return CurrentThreadStack().Base; }

// BuildCallStack appends, so a fresh list holds only this scan.
std::unique_ptr<TBeaconStackList> Build(const TScanRequest& request) {
    auto list = std::make_unique<TBeaconStackList>();
    BuildCallStack(request, *list);
    return list;
}

}  // namespace

void LookupDebugInfo(std::uint32_t address, std::uint32_t threadId, bool callerFlag, TBeaconDebugInfo& info) {
    // Resetting first means a lookup that finds no module leaves only thread, caller flag and
    // address set.
    info = TBeaconDebugInfo();
    info.ThreadId = threadId;
    info.CallerFlag = callerFlag;
    info.Address = address;
    // The record is used under the lock: another thread may be building or
    // rebuilding records meanwhile.
    TModulesListLock lock;
    // Null when no loaded module holds the address; info then keeps its default detail.
    TBeaconModuleInfo* module = ModuleInfoOfAddress(address);
    if (!module) return;
    info.Module = module;
    // Loads the exports so that LookupInModule can fall back on module.Functions when debug data
    // gives nothing.
    EnsureExportedFunctions(*module);
    LookupInModule(*module, address, info);
}

void BuildCallStack(const TScanRequest& request, TBeaconStackList& list, TScanStatistics* statistics) {
    // Statistics are always counted, into the caller's record when given, else into a local one
    // that is dropped.
    TScanStatistics local;
    TScanStatistics& s = statistics ? *statistics : local;
    TProcessScanMemory memory;
    TModuleNamer namer(s);
    // Copied so the caller's request stays const; the development-environment flag is always
    // overridden.
    TScanRequest r = request;
    r.InsideDevelopmentEnvironment = kInsideDevelopmentEnvironment;
    ScanCallStack(r, memory, namer, list);
    // Memory queries are added after the scan, while lookups were counted during it by the namer.
    s.MemoryQueries += memory.Queries();
}

// Not inlined: the scan starts at this function's return address, the
// caller's call.
__attribute__((noinline)) std::unique_ptr<TBeaconStackList> GetCurrentCallStack() {
    TScanRequest r;
    // In a standard 32-bit frame the saved frame pointer sits at the frame address and the return
    // address 4 bytes above it, so the scan begins at the return address into the caller.
    r.StackStart = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))) + 4;
    r.StackEnd = StackBase();
    r.AcceptedDetails = kAllDebugDetails;
    r.AddCalledRoutine = true;
    r.ThreadId = GetCurrentThreadId();
    return Build(r);
}

__attribute__((noinline)) std::unique_ptr<TBeaconStackList> GetCallStackByLevels(int firstLevel, int levels) {
    const TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    // Without options there is no accepted detail set, so the result is null rather than an empty
    // list.
    if (!options) return nullptr;
    TScanRequest r;
    r.StackStart = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))) + 4;
    r.StackEnd = StackBase();
    r.AcceptedDetails = AcceptedDetails(options->CallStackOptions());
    // The levels are passed through unchanged; AddCalledRoutine is not set here.
    r.FirstLevel = firstLevel;
    r.Levels = levels;
    r.ThreadId = GetCurrentThreadId();
    return Build(r);
}

std::unique_ptr<TBeaconStackList> GetLastExceptionCallStack() {
    // The lock stays held until return, so the snapshot is read and scanned under it.
    TStackSnapshotLock lock;
    const TStackSnapshot* snapshot = lock.Snapshot();
    if (!snapshot || !snapshot->Taken) return nullptr;
    TScanRequest r;
    // The faulting address is no return address on the stack, so it is given to the scan
    // separately.
    r.FirstAddress = snapshot->ExceptionAddress;
    // The scanned range is the buffer holding the copy, Size bytes long.
    r.StackStart = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(snapshot->Buffer));
    r.StackEnd = r.StackStart + snapshot->Size;
    r.AcceptedDetails = kAllDebugDetails;
    r.AddCalledRoutine = true;
    r.ThreadId = snapshot->ThreadId;
    return Build(r);
}

void CallStackToStrings(const TBeaconStackList* list, TStringList& strings) {
    CallStackToStrings(list, RunningBeaconOptions(), strings);
}

void CallStackToStringsWithTitles(const TBeaconStackList* list, TStringList& strings) {
    CallStackToStringsWithTitles(list, RunningBeaconOptions(), CurrentThreadFacts(), strings);
}
