#pragma once
// The rows of the exception dialog's call-stack and modules pages, as the
// grouped list view takes them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crash/capture/callstack/call_stack.h"
#include "crash/capture/thread_facts.h"
#include "crash/report/assembly/report_tables.h"
#include "crash/report/options.h"

struct TDialogListRow {
    std::vector<std::string> Texts;  // one per column; all empty for a group or separator row
    std::string GroupCaption;
    bool Group = false;
    std::intptr_t Data = 0;
    int Image = -1;
};

// Image indices of the list view's bitmaps.
enum TDialogRowImage : int {
    driNone = -1,
    driLibrary = 0,   // "BB_DLL"
    driPackage = 1,   // "BB_BPL"
    driProgram = 2,   // "BB_VCL"
    driSource = 3,    // "BB_PAS"
};

// A title row per thread block (its data 1 for a thread's own stack, 0
// for a copy of the stack of the thread that resumed it), an empty row
// before each own-stack title but the list's first row, and one row per
// entry the call-stack options show.
std::vector<TDialogListRow> CallStackPageRows(const TBeaconStackList& list, const TBeaconModuleOptions& options,
                                              TThreadFactsSource& threads);

// One row per module: handle, name, description, version cut to two
// numbers and "x", size, last-modified date as "yyyy-mm-dd hh:nn:ss", path.
std::vector<TDialogListRow> ModulesPageRows(const std::vector<TModuleRow>& rows);

// "1.2.3.4" -> "1.2.x": cut after the second dot; fewer dots, unchanged.
std::string ShortVersion(std::string_view version);

// The image of an entry on the call-stack page: its source is known, or the
// kind of its module.
int CallStackRowImage(const TBeaconDebugInfo& entry);
// The image of a module by its file name's extension.
int ModuleRowImage(std::string_view fileName);
