/*
 * Stores one report in the log, with retries, calling the caller's hooks around it. Each try
 * reloads the log from disk and may clear it on a version change. It then checks for a duplicate,
 * appends and saves. An exception from a try becomes an eeLogError record, and ErrorNotify decides
 * whether to try again, up to kLogStoreMaxAttempts tries.
 */
#include "crash/report/log/log_store.h"

#include <vector>

#include "crash/report/log/log_file.h"
#include "rt/exception.h"
#include "rt/strings.h"

namespace {

// A handler's failure must not stop the storing.
template <typename F, typename... A>
void CallHook(const F& hook, A&&... args) {
    if (!hook) return;
    try {
        hook(std::forward<A>(args)...);
    } catch (...) {
    }
}

std::string FailureText(const std::string& message) {
    // An exception without text, or one not derived from std::exception, is recorded as a general
    // Log error.
    return message.empty() ? FormatS("General '%s' error.", "Log") : "[Log] " + message;
}

// One try of opening, appending and saving; true when saved.
bool StoreOnce(const TLogStoreRequest& request, bool allowSave, TLogStoreResult& result) {
    // Opened afresh on every try, so a retry starts from what is on disk.
    TLogFile log(request.LogFileName, false);
    if (request.DeleteLogAtVersionChange && log.GetCount() > 0) {
        const std::string stored = log.FindItemValue("1.3", log.GetCount() - 1);
        // The new log replaces the old one when it is saved; a save that
        // is vetoed or fails leaves the old one on disk.
        if (!stored.empty() && stored != request.AppVersion) log.Clear();
    }
    // Reset on each try so that a try which throws before the check does not keep an earlier try's
    // result.
    result.Duplicate = false;
    if (request.NoDuplicateErrors) {
        const std::vector<std::string> names{"2.2", "2.3", "2.4", "2.5"};
        const std::vector<std::string> values(request.ExceptionValues.begin(), request.ExceptionValues.end());
        result.Duplicate = log.FindItem(names, values);
    }
    if (!result.Duplicate) log.Append(request.ReportText, request.ErrorsNumberToSave);
    // Filled even when the report is a duplicate or is not saved.
    if (request.SendEntireLog) result.EntireLog = log.GetText();
    if (result.Duplicate || !allowSave || !request.SaveLogFile) return false;
    log.Save();
    return true;
}

}  // namespace

TLogStoreResult StoreReportInLog(const TLogStoreRequest& request, TLogStoreHooks& hooks) {
    TLogStoreResult result;
    bool allow = true;
    // A hook may clear allow; each try then appends but does not save, and ErrorNotify still
    // decides about retrying.
    if (request.SaveLogFile) CallHook(hooks.ActionNotify, atSavingLogFile, allow);
    for (;;) {
        ++result.Attempts;
        std::string failure;
        bool failed = false;
        try {
            result.Saved = StoreOnce(request, allow, result);
        } catch (const std::exception& e) {
            failed = true;
            failure = e.what();
        } catch (...) {
            failed = true;
        }
        if (failed) {
            result.Saved = false;
            CallHook(hooks.RecordError, eeLogError, FailureText(failure));
        }
        // A duplicate is not stored on purpose: nothing to retry.
        if (!request.SaveLogFile || result.Saved || result.Duplicate) break;
        bool retry = false;
        CallHook(hooks.ErrorNotify, atSavedLogFile, retry);
        if (!retry || result.Attempts >= kLogStoreMaxAttempts) break;
    }
    bool ignored = true;
    // The flag passed here is not read afterwards.
    if (request.SaveLogFile) CallHook(hooks.ActionNotify, atSavedLogFile, ignored);
    return result;
}

bool IsDuplicateInLog(const TLogStoreRequest& request) {
    if (!request.NoDuplicateErrors) return false;
    try {
        TLogFile log(request.LogFileName, true);
        const std::vector<std::string> names{"2.2", "2.3", "2.4", "2.5"};
        const std::vector<std::string> values(request.ExceptionValues.begin(), request.ExceptionValues.end());
        return log.FindItem(names, values);
    } catch (...) {
        return false;
    }
}
