#include "crash/capture/flow/log_request.h"

#include "crash/report/log/log_file.h"

TLogStoreRequest LogStoreRequestFor(const std::string& reportText, const TBeaconModuleOptions& options) {
    TLogStoreRequest request;
    request.LogFileName = options.OutputLogFile();
    request.ReportText = reportText;
    request.ErrorsNumberToSave = options.ErrorsNumberToSave();
    request.SaveLogFile = options.SaveLogFile();
    request.SendEntireLog = options.CommonSendOptions().Contains(sndSendEntireLog);
    // Read back as the log will compare them: the values as laid out in
    // this report, whatever the options showed.
    TLogFile own;
    own.Append(reportText, 1);
    request.NoDuplicateErrors = options.LogOptions().Contains(loNoDuplicateErrors);
    const char* const items[] = {"2.2", "2.3", "2.4", "2.5"};
    for (int i = 0; i < 4; ++i) request.ExceptionValues[i] = own.FindItemValue(items[i], 0);
    request.DeleteLogAtVersionChange = options.LogOptions().Contains(loDeleteLogAtVersionChange);
    request.AppVersion = own.FindItemValue("1.3", 0);
    return request;
}
