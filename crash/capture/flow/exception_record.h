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

// Publishes a record and returns the one it replaces; null withdraws.
const TBeaconExceptionRecord* PublishExceptionRecord(const TBeaconExceptionRecord* record);

// Publishes a record for a scope and puts the previous one back after it.
class TPublishedExceptionRecord {
public:
    explicit TPublishedExceptionRecord(const TBeaconExceptionRecord& record)
        : previous_(PublishExceptionRecord(&record)) {}
    ~TPublishedExceptionRecord() { PublishExceptionRecord(previous_); }
    TPublishedExceptionRecord(const TPublishedExceptionRecord&) = delete;
    TPublishedExceptionRecord& operator=(const TPublishedExceptionRecord&) = delete;

private:
    const TBeaconExceptionRecord* previous_;
};

// The published record, or an empty one while no report runs (events raised
// outside a report).
const TBeaconExceptionRecord& CurrentOrEmptyExceptionRecord();
