#pragma once
// The record of the exception being reported, handed to every notification
// event. While one is published a report is running in this module.
#include <cstdint>
#include <string>

#include "crash/capture/exception_object.h"

class TBeaconModulesList;
class TBeaconStackList;
class TBeaconModuleOptions;

struct TBeaconExceptionRecord {
    TExceptionObject ExceptionObject;
    std::uintptr_t ExceptionAddress = 0;
    std::uint32_t ThreadId = 0;  // the failing thread
    std::string ReportText;
    TBeaconModulesList* ModulesList = nullptr;     // not owned
    TBeaconStackList* CallStack = nullptr;         // not owned
    TBeaconModuleOptions* ModuleOptions = nullptr;  // not owned
};

// The published record; null while no report runs. The record belongs to
// whoever published it and lives until it is withdrawn.
const TBeaconExceptionRecord* CurrentExceptionRecord();
bool IsReportRunning();

// Publishes a record for a scope. Scopes may end in any order, also in
// different threads (an exported event call while this module's report
// runs): the current record is always the latest one still published, so
// a record whose scope has ended is never put back.
class TPublishedExceptionRecord {
public:
    explicit TPublishedExceptionRecord(const TBeaconExceptionRecord& record);
    ~TPublishedExceptionRecord();
    TPublishedExceptionRecord(const TPublishedExceptionRecord&) = delete;
    TPublishedExceptionRecord& operator=(const TPublishedExceptionRecord&) = delete;

private:
    const TBeaconExceptionRecord* record_;
};

// The published record, or an empty one while no report runs (events raised
// outside a report).
const TBeaconExceptionRecord& CurrentOrEmptyExceptionRecord();
