/*
 * Assembles a whole report for an exception that was handed off, one part at a time: general
 * facts, call stacks of the failing thread and of the other registered threads, loaded modules,
 * then CPU registers and memory. Each part marks its report step before doing its work. Each part
 * is timed with MillisecondsNow, and one part's end time serves as the next part's start. Optional
 * out-parameters receive the timings and the raw lists behind the tables.
 */
#include "crash/report/assembly/report_assembly_win.h"

#include <tlhelp32.h>

#include <cstring>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/process_memory_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/threads/registry_thread_facts_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_inspection_win.h"
#include "crash/report/assembly/general_section.h"
#include "crash/report/options_win.h"
#include "crash/report/assembly/report_facts_win.h"
#include "crash/report/assembly/report_step.h"
#include "rt/clock_win.h"
#include "rt/handle_win.h"

namespace {

// The current offset of local time from GMT, in minutes, which is passed to every module row.
int CurrentGmtOffset() { return NowReportDate().GmtOffsetMinutes; }

}  // namespace

// Copies only the eight 32-bit general registers the CPU section prints. A null context gives no
// value, and the section then prints '?' in place of each register.
std::optional<TCpuRegisters> RegistersOf(const CONTEXT* context) {
    if (!context) return std::nullopt;
    TCpuRegisters r;
    r.Eax = context->Eax;
    r.Ebx = context->Ebx;
    r.Ecx = context->Ecx;
    r.Edx = context->Edx;
    r.Edi = context->Edi;
    r.Esi = context->Esi;
    r.Esp = context->Esp;
    r.Eip = context->Eip;
    return r;
}

bool ReadProcessMemoryChecked(std::uint32_t address, void* buffer, std::uint32_t size) {
    const void* from = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    // Every byte's readability is checked before copying, so a bad address gives false instead of
    // a fault while the report is being built.
    if (!IsReadableMemory(from, size)) return false;
    std::memcpy(buffer, from, size);
    return true;
}

std::string CallStacksSectionFor(const TExceptionHandoff& handoff, const TBeaconModuleOptions& options,
                                 TReportLists* lists) {
    SetReportStep(rsExceptionStack);
    std::unique_ptr<TBeaconStackList> list;
    {
        // The snapshot lock is held only while checking and taking the stack. The stack is used
        // only when the snapshot was taken and belongs to the failing thread; otherwise the report
        // starts from an empty list.
        TStackSnapshotLock lock;
        const bool ours = lock.Snapshot() && lock.Snapshot()->Taken && lock.Snapshot()->ThreadId == handoff.ThreadId;
        if (ours) list = GetLastExceptionCallStack();
    }
    if (!list) list = std::make_unique<TBeaconStackList>();
    // The snapshot's stack carries every detail; the options choose which
    // the report shows.
    const TBeaconDebugDetails accepted = AcceptedDetails(options.CallStackOptions());
    // Entries whose detail the options reject keep their place but are set to ddNone, so the lists
    // handed out match the table.
    for (int i = 0; i < list->Count(); ++i)
        if (!(accepted & DetailBit((*list)[i].Detail))) (*list)[i].Detail = ddNone;

    SetReportStep(rsOtherThreads);
    // The report's own copy: a thread it holds still may hold the registry's lock.
    TBeaconThreadsList threads(BeaconThreadsList());
    // The other threads' stacks are appended to the same list, after the failing thread's entries.
    AddOtherThreadStacks(threads, handoff.ThreadId, options, *list);

    SetReportStep(rsCallStackTable);
    // Thread facts are read from the report's own copy of the registry, not from the shared list.
    TRegistryThreadFacts facts(threads);
    std::string section = CallStackSection(list.get(), options, facts);
    if (lists) {
        for (int i = 0; i < list->Count(); ++i) {
            // Each thread id is looked up once, however many entries name it. Facts already in the
            // map from an earlier report are kept as they are.
            const std::uint32_t id = (*list)[i].ThreadId;
            if (!lists->Threads.count(id)) lists->Threads[id] = facts.ThreadFacts(id);
        }
        // Ownership moves to the lists only after the section has been built through the raw
        // pointer.
        lists->CallStack = std::move(list);
    }
    return section;
}

std::vector<TModuleRow> LoadedModuleRows() {
    std::vector<TModuleRow> rows;
    const int offset = CurrentGmtOffset();
    std::vector<HMODULE> modules;
    {
        // The snapshot handle closes at the end of this block, before the modules-list lock is
        // taken, so this function never holds both at once.
        TScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
        MODULEENTRY32 entry{};
        entry.dwSize = sizeof entry;
        // A failed snapshot gives no rows.
        if (!snapshot.Valid()) return rows;
        for (BOOL more = Module32First(snapshot.Get(), &entry); more; more = Module32Next(snapshot.Get(), &entry))
            modules.push_back(entry.hModule);
    }
    TModulesListLock lock;
    // Modules that have no entry in the module list are left out of the rows.
    for (HMODULE module : modules)
        if (const TBeaconModuleInfo* info = FindModuleInfo(module)) rows.push_back(ModuleRowOf(*info, offset));
    return rows;
}

TReportText AssembleReport(const TExceptionHandoff& handoff, TReportTiming* timing, TReportLists* lists) {
    // The defaults live in this stack frame and are used only when no running options exist.
    TBeaconModuleOptions defaults("", false);
    return AssembleReport(handoff, RunningBeaconOptions() ? *RunningBeaconOptions() : defaults, timing, lists);
}

TReportText AssembleReport(const TExceptionHandoff& handoff, const TBeaconModuleOptions& options, TReportTiming* timing,
                           TReportLists* lists) {
    TReportTiming t;
    TReportText report;

    double start = MillisecondsNow();
    const TGeneralFacts facts = GatherGeneralFacts(handoff);
    SetReportStep(rsGeneralSection);
    report.General = BuildGeneralSection(facts, options);
    double end = MillisecondsNow();
    t.General = end - start;

    // Each part's end time is the next part's start, so the four times add up to the whole with no
    // gap between them.
    start = end;
    report.Tables = CallStacksSectionFor(handoff, options, lists);
    end = MillisecondsNow();
    t.CallStacks = end - start;

    start = end;
    SetReportStep(rsModules);
    // Without loSaveModulesSection the modules are not enumerated at all, and the section is built
    // from an empty list.
    std::vector<TModuleRow> modules =
        options.LogOptions().Contains(loSaveModulesSection) ? LoadedModuleRows() : std::vector<TModuleRow>{};
    report.Tables += ModulesSection(modules, options);
    if (lists) lists->Modules = std::move(modules);
    end = MillisecondsNow();
    t.Modules = end - start;

    start = end;
    SetReportStep(rsCpu);
    // The reported address is cut to 32 bits, the width the CPU section and its reader use.
    report.Cpu = CpuSection(RegistersOf(handoff.Context), static_cast<std::uint32_t>(ReportedAddress(handoff)),
                            &ReadProcessMemoryChecked, options);
    t.Cpu = MillisecondsNow() - start;

    SetReportStep(rsDone);
    // The timings are written out only once every part is done.
    if (timing) *timing = t;
    return report;
}
