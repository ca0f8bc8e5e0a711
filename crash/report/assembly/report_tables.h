#pragma once
// The report's tables: the call stacks of the threads and the modules of
// the process, each under its title.
#include <cstdint>
#include <string>
#include <vector>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/thread_facts.h"
#include "crash/report/options.h"

// The title and ":", the call-stack table with its thread title rows (its
// top border is the title's rule), and an empty line. A stack with no named
// entry still gets the table's frame and column titles: the log knows a
// report by that table's top border followed by a row.
std::string CallStackSection(const TBeaconStackList* list, const TBeaconModuleOptions& options,
                             TThreadFactsSource& threads);

// One row of the modules table, its cells as written.
struct TModuleRow {
    std::uint32_t Handle = 0;
    std::string Name, Description, Version, Size, LastModified, Path;
    // The last-modified date as a local date-time in days since 30 December
    // 1899, for views that write it their own way; 0 when unknown.
    double LastModifiedDays = 0;
};

// A module's record as a row: the file name and path, the size in KiB
// rounded ("12 Kb"), the last-modified date in the report's form with the
// given offset from GMT (empty when unknown).
TModuleRow ModuleRowOf(const TBeaconModuleInfo& module, int gmtOffsetMinutes);

// With loSaveModulesSection: the title and ":", the modules table framed by
// rules, an empty line. Without it: the title and ":", a rule one longer
// than the title, an empty line.
std::string ModulesSection(const std::vector<TModuleRow>& rows, const TBeaconModuleOptions& options);
