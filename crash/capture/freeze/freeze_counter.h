#pragma once
// How long the main window has gone without answering the watchdog's
// probes, and when that makes a freeze. Free of the system, so that the
// rule is tested without windows or clocks: each probe waits at most
// kFreezeProbeMs, and only probes that timed out on a live window count.
#include <cstdint>

inline constexpr std::uint32_t kFreezeProbeMs = 50;
// After an answer (or a window that is gone) the watchdog rests this many
// probe periods before it probes again.
inline constexpr int kFreezeRestRounds = 5;

enum class TProbeOutcome : std::uint8_t {
    Answered,    // the window answered within the probe's time
    TimedOut,    // no answer, and the window still exists
    WindowGone,  // no answer because the window no longer exists
};

enum class TProbeAction : std::uint8_t {
    ProbeAgain,  // still counting: probe again at once
    Rest,        // the count was reset: rest before the next probe
    Report,      // no answer for the whole time-out: report; the count starts again
};

class TFreezeCounter {
public:
    explicit TFreezeCounter(std::int32_t timeoutSeconds) { SetTimeout(timeoutSeconds); }

    // A changed time-out applies from the next blockage on: one being
    // counted keeps the limit it started with. Zero or less never reports
    // (a freeze cannot be declared before the window was even asked).
    void SetTimeout(std::int32_t timeoutSeconds);
    TProbeAction Record(TProbeOutcome outcome);

    std::int64_t ElapsedMs() const { return elapsed_; }
    std::int64_t LimitMs() const { return limit_; }

private:
    std::int64_t limit_ = 0;
    std::int64_t pending_ = 0;
    std::int64_t elapsed_ = 0;
};
