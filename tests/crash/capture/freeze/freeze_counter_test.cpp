/*
 * Tests TFreezeCounter, which turns each probe outcome into an action. TimedOut adds one probe
 * interval (50 ms, per ActionsAndCount) to the elapsed time and asks to probe again. Answered or
 * WindowGone clears the count and rests. Reaching the limit, the timeout in seconds times 1000,
 * gives Report. The tests feed sequences of outcomes and compare the probe numbers at which
 * reports come.
 */
#include "crash/capture/freeze/freeze_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The reports a run of outcomes gives, as the probe numbers (from 1) at
// which they came.
std::vector<int> ReportsAt(TFreezeCounter& counter, const std::vector<TProbeOutcome>& outcomes) {
    std::vector<int> at;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (counter.Record(outcomes[i]) == TProbeAction::Report) at.push_back(static_cast<int>(i) + 1);
    return at;
}

std::vector<TProbeOutcome> Blocked(int milliseconds) {
    // One TimedOut per probe interval, so with 50 ms probes Blocked(5000) gives 100 outcomes.
    return std::vector<TProbeOutcome>(milliseconds / kFreezeProbeMs, TProbeOutcome::TimedOut);
}

std::vector<TProbeOutcome> operator+(std::vector<TProbeOutcome> a, const std::vector<TProbeOutcome>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<TProbeOutcome> kAnswer{TProbeOutcome::Answered};
const std::vector<TProbeOutcome> kGone{TProbeOutcome::WindowGone};

// With a 5 s limit the 100th TimedOut reaches 5000 ms. At 9950 ms only 199 have come, one short of
// the second report at 200. For two 5 s blockages the answer is probe 101, so the second report
// falls at 101 + 100 = 201.
TEST(FreezeCounter, ReportsOncePerFullTimeoutOfOneBlockage) {
    struct Case {
        const char* Name;
        std::vector<TProbeOutcome> Outcomes;
        std::vector<int> Reports;
    } cases[] = {
        {"4.9 s", Blocked(4900) + kAnswer, {}},
        {"5 s", Blocked(5000) + kAnswer, {100}},
        {"9.95 s: once", Blocked(9950) + kAnswer, {100}},
        {"10 s: again after a further time-out", Blocked(10000), {100, 200}},
        {"two blockages of 4.9 s", Blocked(4900) + kAnswer + Blocked(4900), {}},
        {"two blockages of 5 s", Blocked(5000) + kAnswer + Blocked(5000), {100, 201}},
        {"gone after 4.9 s, then 4.9 s more", Blocked(4900) + kGone + Blocked(4900), {}},
        {"gone over and over", std::vector<TProbeOutcome>(500, TProbeOutcome::WindowGone), {}},
    };
    for (const Case& c : cases) {
        // A fresh counter per case keeps any count from carrying over between cases.
        TFreezeCounter counter(5);
        EXPECT_EQ(ReportsAt(counter, c.Outcomes), c.Reports) << c.Name;
    }
}

TEST(FreezeCounter, ActionsAndCount) {
    TFreezeCounter counter(1);
    // A 1 s timeout gives a limit of 1000 ms, and each TimedOut then adds 50.
    EXPECT_EQ(counter.LimitMs(), 1000);
    EXPECT_EQ(counter.Record(TProbeOutcome::TimedOut), TProbeAction::ProbeAgain);
    EXPECT_EQ(counter.ElapsedMs(), 50);
    EXPECT_EQ(counter.Record(TProbeOutcome::Answered), TProbeAction::Rest);
    EXPECT_EQ(counter.ElapsedMs(), 0);
    EXPECT_EQ(counter.Record(TProbeOutcome::TimedOut), TProbeAction::ProbeAgain);
    EXPECT_EQ(counter.Record(TProbeOutcome::WindowGone), TProbeAction::Rest);
    EXPECT_EQ(counter.ElapsedMs(), 0);
}

TEST(FreezeCounter, NoTimeoutNeverReports) {
    // Zero and every negative timeout, down to the int32 minimum, turn the counter off. No report
    // ever comes and the elapsed time stays 0.
    for (std::int32_t timeout : {0, -1, -2147483647 - 1}) {
        TFreezeCounter counter(timeout);
        EXPECT_EQ(ReportsAt(counter, Blocked(100000)), std::vector<int>{}) << timeout;
        EXPECT_EQ(counter.ElapsedMs(), 0) << timeout;
    }
}

TEST(FreezeCounter, LargestTimeoutDoesNotWrap) {
    TFreezeCounter counter(2147483647);
    // 2147483647 × 1000 exceeds 32 bits, so the limit needs a wider type. 100 s of blockage stays
    // far below it.
    EXPECT_EQ(counter.LimitMs(), 2147483647LL * 1000);
    EXPECT_EQ(ReportsAt(counter, Blocked(100000)), std::vector<int>{});
}

TEST(FreezeCounter, NewTimeoutAppliesFromTheNextBlockage) {
    TFreezeCounter counter(2);
    std::vector<int> reports = ReportsAt(counter, Blocked(500));
    counter.SetTimeout(1);
    // The blockage being counted keeps its 2 s.
    reports = ReportsAt(counter, Blocked(1500) + kAnswer + Blocked(1000));
    // Trace: 500 ms counted under the 2 s limit, plus 30 more timeouts (1500 ms), reaches 2000 ms
    // at probe 30. The answer at 31 starts a new blockage under 1 s, and 20 timeouts reach 1000 ms
    // at probe 51.
    EXPECT_EQ(reports, (std::vector<int>{30, 51}));
    // Set while nothing is counted: at once.
    counter.SetTimeout(3);
    EXPECT_EQ(counter.LimitMs(), 3000);
}

}  // namespace
