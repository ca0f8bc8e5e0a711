#pragma once
// The whole report for an exception handed to the manager: the general
// section, the call stacks of the failing thread and of every other
// registered thread, the modules of the process, the CPU section.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/exception_manager_win.h"
#include "crash/capture/thread_facts.h"
#include "crash/report/assembly/cpu_section.h"
#include "crash/report/assembly/report_tables.h"
#include "crash/report/assembly/report_text.h"

// How long each part took, in milliseconds.
struct TReportTiming {
    double General = 0, CallStacks = 0, Modules = 0, Cpu = 0;
};

// The lists a report was made of, for views that show them as tables: the
// call stacks (with what the options hide marked ddNone), the facts of every
// thread they name as the report read them, the modules.
struct TReportLists {
    std::shared_ptr<TBeaconStackList> CallStack;
    std::map<std::uint32_t, TThreadFacts> Threads;
    std::vector<TModuleRow> Modules;
};

// Runs in the failing thread or in the thread that acts for it, under the
// manager's lock, while the stack snapshot is the exception's. Uses the
// running module's options (the defaults before any are loaded). Each step
// is marked in ReportAssemblyStep.
TReportText AssembleReport(const TExceptionHandoff& handoff, TReportTiming* timing = nullptr,
                           TReportLists* lists = nullptr);
// The same with the options a report chose.
TReportText AssembleReport(const TExceptionHandoff& handoff, const TBeaconModuleOptions& options,
                           TReportTiming* timing = nullptr, TReportLists* lists = nullptr);

// The failing thread's stack from the snapshot (when it is that thread's)
// followed by every other registered thread's, with the details the
// options accept; the table with thread titles under its title.
std::string CallStacksSectionFor(const TExceptionHandoff& handoff, const TBeaconModuleOptions& options,
                                 TReportLists* lists = nullptr);

// One row per module loaded in the process, in load order.
std::vector<TModuleRow> LoadedModuleRows();

// The registers of a captured context; none without one.
std::optional<TCpuRegisters> RegistersOf(const CONTEXT* context);
// Reads this process's memory when every byte is readable.
bool ReadProcessMemoryChecked(std::uint32_t address, void* buffer, std::uint32_t size);
