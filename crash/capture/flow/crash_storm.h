#pragma once
// Crash-storm detection: the times of the latest reports, and whether the
// configured number of them fell within the configured minutes.
#include <cstddef>
#include <deque>

class TCrashTimes {
public:
    // Appends a report's time (in days, as a date-time value) and keeps the
    // newest `keep` of them.
    void Add(double when, int keep);
    // Exactly `number` reports are kept and the newest is at most `minutes`
    // after the oldest.
    bool IsStorm(int number, int minutes) const;
    std::size_t Count() const { return times_.size(); }
    void Clear() { times_.clear(); }

private:
    std::deque<double> times_;
};
