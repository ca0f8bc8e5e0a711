/*
 * Keeps a bounded list of report times and tests it for a crash storm.
 */
#include "crash/capture/flow/crash_storm.h"

void TCrashTimes::Add(double when, int keep) {
    times_.push_back(when);
    while (!times_.empty() && static_cast<int>(times_.size()) > (keep > 0 ? keep : 0)) times_.pop_front();
}

bool TCrashTimes::IsStorm(int number, int minutes) const {
    // For number 3 and minutes 2, reports at 0, 1 and 2 minutes give a span of 2 and count as a
    // storm.
    if (number <= 0 || static_cast<int>(times_.size()) != number) return false;
    // Date-times in days; a millisecond of slack against rounding.
    const double spanMinutes = (times_.back() - times_.front()) * 24.0 * 60.0;
    return spanMinutes <= minutes + 1.0 / 60000.0;
}
