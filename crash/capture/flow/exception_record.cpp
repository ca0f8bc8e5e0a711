/*
 * Publishes the record of the exception being reported. A mutex-guarded list holds the live
 * records in publication order, and an atomic pointer mirrors its last entry for readers that take
 * no lock. Each TPublishedExceptionRecord appends on construction and removes its own entry on
 * destruction, so when scopes end out of order the newest remaining record becomes current.
 */
#include "crash/capture/flow/exception_record.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Read by hooks in any thread while the report runs.
constinit std::atomic<const TBeaconExceptionRecord*> current{nullptr};

struct TPublications {
    std::mutex Lock;
    std::vector<const TBeaconExceptionRecord*> Live;  // in order of publication
};

TPublications& Publications() {
    // Never destroyed, so the list stays usable while statics are torn down at exit.
    static auto* publications = new TPublications;
    return *publications;
}

}  // namespace

const TBeaconExceptionRecord* CurrentExceptionRecord() { return current.load(std::memory_order_acquire); }

bool IsReportRunning() { return CurrentExceptionRecord() != nullptr; }

TPublishedExceptionRecord::TPublishedExceptionRecord(const TBeaconExceptionRecord& record) : record_(&record) {
    TPublications& p = Publications();
    std::lock_guard guard(p.Lock);
    p.Live.push_back(record_);
    current.store(record_, std::memory_order_release);
}

TPublishedExceptionRecord::~TPublishedExceptionRecord() {
    TPublications& p = Publications();
    std::lock_guard guard(p.Lock);
    // Searched from the back, so when the same record was published twice, the later entry is
    // removed first.
    for (auto it = p.Live.end(); it != p.Live.begin();) {
        if (*--it == record_) {
            p.Live.erase(it);
            break;
        }
    }
    // Stored under the lock, so the pointer always matches the list's last entry, or null when the
    // list is empty.
    current.store(p.Live.empty() ? nullptr : p.Live.back(), std::memory_order_release);
}

const TBeaconExceptionRecord& CurrentOrEmptyExceptionRecord() {
    // A default record that lives for the whole process, so the returned reference never dangles.
    static const TBeaconExceptionRecord* const empty = new TBeaconExceptionRecord;
    const TBeaconExceptionRecord* record = CurrentExceptionRecord();
    return record ? *record : *empty;
}
