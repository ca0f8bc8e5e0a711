#pragma once
// The whole report for an exception handed to the manager: the general
// section, the call stacks of the failing thread and of every other
// registered thread, the modules of the process, the CPU section.
#include <optional>
#include <string>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/report/assembly/cpu_section.h"
#include "crash/report/assembly/report_tables.h"
#include "crash/report/assembly/report_text.h"

// How long each part took, in milliseconds.
struct TReportTiming {
    double General = 0, CallStacks = 0, Modules = 0, Cpu = 0;
};

// Runs in the failing thread or in the thread that acts for it, under the
// manager's lock, while the stack snapshot is the exception's. Uses the
// running module's options (the defaults before any are loaded). Each step
// is marked in ReportAssemblyStep.
TReportText AssembleReport(const TExceptionHandoff& handoff, TReportTiming* timing = nullptr);

// The failing thread's stack from the snapshot (when it is that thread's)
// followed by every other registered thread's, with the details the
// options accept; the table with thread titles under its title.
std::string CallStacksSectionFor(const TExceptionHandoff& handoff, const TBeaconModuleOptions& options);

// One row per module loaded in the process, in load order.
std::vector<TModuleRow> LoadedModuleRows();

// The registers of a captured context; none without one.
std::optional<TCpuRegisters> RegistersOf(const CONTEXT* context);
// Reads this process's memory when every byte is readable.
bool ReadProcessMemoryChecked(std::uint32_t address, void* buffer, std::uint32_t size);
