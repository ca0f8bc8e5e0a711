#pragma once
// The exception dialog: tells the user what went wrong, lets them choose
// whether the report is sent (with a screenshot) and copied, offers the
// support page and ending or restarting the program, and unfolds into the
// report's pages.
#include <windows.h>

#include <string>
#include <vector>

#include "crash/dialogs/exception/dialog_rows.h"
#include "crash/report/assembly/report_text.h"
#include "crash/report/options.h"

struct TBeaconExceptionRecord;

struct TExceptionDialogInput {
    const TBeaconModuleOptions* Options = nullptr;
    // For the terminate notification; none: no notification.
    const TBeaconExceptionRecord* Record = nullptr;
    std::string Message;  // the exception's message
    TReportText Report;
    std::string CustomData;
    std::vector<TDialogListRow> CallStackRows;
    std::vector<TDialogListRow> ModuleRows;
    bool Duplicate = false;     // the log holds this report already
    int ExceptionsReported = 1;  // since the program started, this one included
    // Set by the flow before the dialog: whether a send mode is set, and
    // whether screenshots are sent.
    bool SendChoice = false;
    bool ScreenshotChoice = false;
    // The module whose resources hold the dialog; null: the reporter's own.
    HINSTANCE Resources = nullptr;
};

struct TExceptionDialogResult {
    bool Send = false, Screenshot = false, Copy = false;
    bool Terminate = false;
    bool Shown = false;  // the dialog painted
};

// Shows the dialog modally, with no owner, on the calling thread, until the
// user closes it (or auto-close does). A dialog that never paints is
// replaced by a plain message box and recorded as the reporter's error.
TExceptionDialogResult ShowExceptionDialog(const TExceptionDialogInput& input);

// The send and screenshot choices the flow starts from.
bool AnySendModeSet(const TBeaconModuleOptions& options);
