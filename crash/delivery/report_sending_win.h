#pragma once
// Where the exception flow hands a report over for sending: the one entry
// of report delivery.
#include <string>

#include "crash/report/options.h"

struct TBeaconExceptionRecord;

struct TReportSendJob {
    const TBeaconModuleOptions* Options = nullptr;
    const TBeaconExceptionRecord* Record = nullptr;
    std::string ReportText;      // the text to send (the whole log with sndSendEntireLog)
    std::string CurrentReport;   // this report alone
    std::string ScreenshotFile;  // empty: none was saved
};

// The temporary file the screenshot for sending is saved to.
std::string ScreenshotFileForSending();

// Sends the report by every route the options set, in this thread or in a
// thread of its own (sndSendInSeparatedThread). True when sending goes on
// in the background: that thread then ends the report itself. Failures are
// recorded as the reporter's last error.
bool StartReportSending(const TReportSendJob& job);
