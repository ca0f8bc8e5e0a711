#include "crash/delivery/report_sending_win.h"

#include <windows.h>

#include "crash/capture/flow/beacon_error_win.h"

namespace {

// The error code of each route, for the record of a failed sending.
TBugbeaconErrorCode EmailRouteError(TEmailSendMode mode) {
    return mode == esmEmailClient ? eeEmailMAPIError : eeEmailSMTPError;
}
TBugbeaconErrorCode WebRouteError(TWebSendMode mode) {
    return mode == wsmHTTPS ? eeWebHTTPSError : mode == wsmFTP ? eeWebFTPError : eeWebHTTPError;
}

}  // namespace

std::string ScreenshotFileForSending() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    return std::string(folder, n <= MAX_PATH ? n : 0) + "Screenshot.png";
}

bool StartReportSending(const TReportSendJob& job) {
    // No route is built into this program yet: say so for each route asked
    // for, rather than pretend the report went anywhere.
    const TBeaconModuleOptions& o = *job.Options;
    if (o.EMailSendMode() != esmNoSend)
        SetLastBugbeaconError(EmailRouteError(o.EMailSendMode()), "Sending by e-mail is not available in this build.");
    if (o.WebSendMode() != wsmNoSend)
        SetLastBugbeaconError(WebRouteError(o.WebSendMode()), "Sending to the web is not available in this build.");
    if (!job.ScreenshotFile.empty()) DeleteFileA(job.ScreenshotFile.c_str());
    return false;
}
