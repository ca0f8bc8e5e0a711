#include "crash/capture/flow/exception_record.h"

#include <atomic>

namespace {
// Read by hooks in any thread while the report runs.
constinit std::atomic<const TBeaconExceptionRecord*> current{nullptr};
}  // namespace

const TBeaconExceptionRecord* CurrentExceptionRecord() { return current.load(std::memory_order_acquire); }

bool IsReportRunning() { return CurrentExceptionRecord() != nullptr; }

const TBeaconExceptionRecord* PublishExceptionRecord(const TBeaconExceptionRecord* record) {
    return current.exchange(record, std::memory_order_acq_rel);
}

const TBeaconExceptionRecord& CurrentOrEmptyExceptionRecord() {
    static const TBeaconExceptionRecord* const empty = new TBeaconExceptionRecord;
    const TBeaconExceptionRecord* record = CurrentExceptionRecord();
    return record ? *record : *empty;
}
