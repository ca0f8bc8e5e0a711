#pragma once
// The report of one exception handed to the manager, assembled and stored
// in the log while the exception's record is published. The exception flow
// runs this as one of its steps; until the flow is built, programs that want
// their reports stored call it from the manager's observer.
#include <string>

#include "crash/capture/exception_manager_win.h"
#include "crash/report/log/log_store.h"
#include "crash/report/assembly/report_assembly_win.h"
#include "crash/report/assembly/report_text.h"

struct TStoredReport {
    TReportText Report;  // custom information included
    std::string CustomData;
    TReportLists Lists;
    std::string LogFileName;
    TLogStoreResult Store;
    TReportTiming Timing;  // of the assembly
    double StoreMs = 0;    // storing in the log
};

// Uses the running module's options; without them (a module that carries
// no reporter data) nothing is assembled and the file name stays empty.
TStoredReport AssembleAndStoreReport(const TExceptionHandoff& handoff);

// What the log of a report is asked for: the values of the items that tell
// duplicates apart (2.2 to 2.5) and the application's version (1.3), as the
// report itself wrote them.
TLogStoreRequest LogStoreRequestFor(const std::string& reportText, const TBeaconModuleOptions& options);
