#include "crash/capture/flow/crash_storm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
constexpr double kMinute = 1.0 / (24 * 60);
}

TEST(CrashStorm, TheConfiguredNumberWithinTheMinutes) {
    struct Case {
        int Number, Minutes;
        std::vector<double> Offsets;  // in minutes
        bool Storm;
    };
    const Case cases[] = {
        {3, 1, {0, 0.2, 0.5}, true},
        {3, 1, {0, 0.5, 1.0}, true},       // exactly the minutes
        {3, 1, {0, 0.5, 1.5}, false},      // spread wider
        {3, 1, {0, 0.5}, false},           // not yet enough
        {3, 1, {0, 5, 5.1, 5.2}, true},    // the oldest is dropped
        {1, 1, {0}, true},
        {0, 1, {0, 0}, false},             // a number of 0 never ends the program
    };
    for (const Case& c : cases) {
        TCrashTimes times;
        for (double m : c.Offsets) times.Add(46000 + m * kMinute, c.Number);
        EXPECT_EQ(times.IsStorm(c.Number, c.Minutes), c.Storm) << c.Number << " in " << c.Minutes;
        EXPECT_LE(times.Count(), static_cast<std::size_t>(std::max(c.Number, 0)));
    }
}
