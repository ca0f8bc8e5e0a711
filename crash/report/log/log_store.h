#pragma once
// Storing one report in the log: the reporter's steps around TLogFile, with
// the events it raises handed in as hooks.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "crash/report/action_types.h"

struct TLogStoreRequest {
    std::string LogFileName;
    std::string ReportText;
    std::int32_t ErrorsNumberToSave = 32;
    bool SaveLogFile = true;
    // loNoDuplicateErrors: the report is not stored again when one in the log
    // has these values of items 2.2-2.5 (address, module, type, message).
    bool NoDuplicateErrors = false;
    std::array<std::string, 4> ExceptionValues;
    // loDeleteLogAtVersionChange: a log whose newest report names another
    // version (item 1.3) than AppVersion is replaced by a new one.
    bool DeleteLogAtVersionChange = false;
    std::string AppVersion;
    // sndSendEntireLog: give back the whole log's text.
    bool SendEntireLog = false;
};

struct TLogStoreHooks {
    // atSavingLogFile, atSavedLogFile; `allow` may be cleared to veto saving.
    std::function<void(TBeaconActionType, bool& allow)> ActionNotify;
    // atSavedLogFile when the log was not saved; `retry` asks for another try.
    std::function<void(TBeaconActionType, bool& retry)> ErrorNotify;
    std::function<void(TBugbeaconErrorCode, const std::string& message)> RecordError;
};

struct TLogStoreResult {
    bool Saved = false;
    bool Duplicate = false;
    // The whole log after appending, when SendEntireLog was asked for.
    std::string EntireLog;
    int Attempts = 0;
};

// A handler that asks to retry every time gets this many tries in all.
inline constexpr int kLogStoreMaxAttempts = 10;

// Windows only (log_store_win.cpp). Never throws: failures are recorded
// through the hooks; exceptions of the hooks themselves are ignored.
TLogStoreResult StoreReportInLog(const TLogStoreRequest& request, TLogStoreHooks& hooks);

// Whether the log already holds a report with the request's values of items
// 2.2-2.5 (only with NoDuplicateErrors; a log that cannot be read holds none).
bool IsDuplicateInLog(const TLogStoreRequest& request);
