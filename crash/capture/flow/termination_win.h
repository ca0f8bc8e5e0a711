#pragma once
// Ending the program after a report, or restarting it: a request set while
// the report runs (by the dialog, by crash-storm detection, by the program
// through ForceApplicationTermination) and carried out at its end.
#include "crash/report/options.h"

// Start-up: the folder the program started in, for a restart.
void RememberStartupDirectory();

// False before start-up; otherwise requests the termination with the
// operation, which is stored in the options of the running report when
// there is one, else in the current options.
extern "C" __declspec(dllexport) bool ForceApplicationTermination(TTerminateBtnOperation operation);

bool TerminationRequested();
void ClearTerminationRequest();

// The options a running report uses (set by the flow for its duration).
void SetReportOptions(TBeaconModuleOptions* options);
TBeaconModuleOptions* ReportOptions();

// Starts a copy of the program (for tbRestart) with the same command line,
// in the folder it started in; false when it could not be started.
bool StartCopyOfProgram();
// Restarts when asked, then ends the process with exit code 1.
[[noreturn]] void EndApplication(TTerminateBtnOperation operation);
