#pragma once
// One report from its start to its end, run by the exception flow in a
// worker thread (or directly in a library): the options, the filter, the
// stacks, the report, the notifications, the output (dialog, console, web
// client), the log, sending, crash-storm detection and the ending of the
// program. Each step sets the stage number; a failure inside is handed to
// the internal-error handler with it.
#include <cstdint>
#include <string>

#include "crash/capture/exception_manager_win.h"
#include "crash/dialogs/exception/exception_dialog_win.h"

// The result byte: 1 when the caller's own handling should run as well
// (the notify event kept the report from being made), else 0.
std::uint8_t ProduceReport(const TExceptionHandoff& handoff);

// The process's marks of reporting.
int ReportsProduced();
std::uintptr_t LastReportedAddress();
std::string LastReportedMessage();
int ReportStage();

// Set while the exception dialog is on screen: the failing thread keeps its
// windows alive meanwhile. Cleared when dispatching one of their messages
// fails.
bool IsExceptionDialogUp();
void ClearExceptionDialogUp();

// The user's choices in the exception dialog shown last (for the
// notification after it).
TExceptionDialogResult LastExceptionDialogResult();

// Forgets the crash times (tests).
void ClearCrashTimes();
