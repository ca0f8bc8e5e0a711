/*
 * Adds up timed-out probes toward a limit, resetting on any other outcome; a changed time-out
 * waits in pending_ until a count starts.
 */
#include "crash/capture/freeze/freeze_counter.h"

void TFreezeCounter::SetTimeout(std::int32_t timeoutSeconds) {
    // 64 bits: a time-out of more than 24 days must not wrap.
    pending_ = timeoutSeconds > 0 ? std::int64_t{timeoutSeconds} * 1000 : 0;
    if (elapsed_ == 0) limit_ = pending_;
}

TProbeAction TFreezeCounter::Record(TProbeOutcome outcome) {
    if (outcome != TProbeOutcome::TimedOut) {
        elapsed_ = 0;
        limit_ = pending_;
        return TProbeAction::Rest;
    }
    if (limit_ <= 0) return TProbeAction::ProbeAgain;
    // With a 1-second time-out the limit is 1000: each timed-out probe adds 50, and the 20th
    // reports.
    elapsed_ += kFreezeProbeMs;
    if (elapsed_ < limit_) return TProbeAction::ProbeAgain;
    elapsed_ = 0;
    limit_ = pending_;
    return TProbeAction::Report;
}
