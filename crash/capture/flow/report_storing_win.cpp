/*
 * Assembles the report of a handed-off exception while its record is published, lets custom-data
 * handlers add to it, then stores the final text in the log. The log request is read back from
 * that text, and the storing hooks forward to the action and error notify events and to the
 * last-error record.
 */
#include "crash/capture/flow/report_storing_win.h"

#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/flow/beacon_error_win.h"
#include "crash/capture/flow/exception_record.h"
#include "crash/report/events/events_win.h"
#include "crash/report/log/log_file.h"
#include "crash/report/options_win.h"
#include "crash/report/assembly/report_assembly_win.h"
#include "rt/clock_win.h"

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

TStoredReport AssembleAndStoreReport(const TExceptionHandoff& handoff) {
    TStoredReport stored;
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    // Without options the default result comes back: no report, no custom data and an empty log
    // file name.
    if (!options) return stored;

    TBeaconExceptionRecord record;
    record.ExceptionObject = handoff.Object;
    record.ExceptionAddress = ReportedAddress(handoff);
    record.ThreadId = handoff.ThreadId;
    record.ModulesList = &BeaconModulesList();
    record.ModuleOptions = options;
    // Lives until return, so the publication covers the assembly, the custom-data request and the
    // storing.
    const TPublishedExceptionRecord published(record);

    stored.Report = AssembleReport(handoff, &stored.Timing, &stored.Lists);
    // Set before the custom-data request so handlers see the report, and set again after insertion
    // so the log request and the notify events get the text with the custom information.
    record.ReportText = stored.Report.Text();
    std::string custom;
    FireCustomDataRequest(record, custom);
    stored.CustomData = custom;
    if (!custom.empty()) {
        InsertCustomInformation(stored.Report, custom, *options);
        record.ReportText = stored.Report.Text();
    }

    const TLogStoreRequest request = LogStoreRequestFor(record.ReportText, *options);
    stored.LogFileName = request.LogFileName;
    TLogStoreHooks hooks;
    // The hooks capture the record by reference, so they are only good while this call runs.
    hooks.ActionNotify = [&](TBeaconActionType action, bool& allow) {
        FireExceptionActionNotify(record, action, allow);
    };
    hooks.ErrorNotify = [&](TBeaconActionType action, bool& retry) {
        FireExceptionErrorNotify(record, action, retry);
    };
    hooks.RecordError = [](TBugbeaconErrorCode code, const std::string& message) {
        SetLastBugbeaconError(code, message);
    };
    // Only the storing is timed here; the assembly's timing is filled in by AssembleReport.
    const double start = MillisecondsNow();
    stored.Store = StoreReportInLog(request, hooks);
    stored.StoreMs = MillisecondsNow() - start;
    return stored;
}
