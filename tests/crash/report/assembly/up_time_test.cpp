/*
 * Checks the uptime text: days and hours appear only when non-zero, and minutes and seconds always
 * appear. Zero and one take the singular, plural starts at two, and milliseconds are dropped.
 */
#include "crash/report/assembly/up_time.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;

TEST(UpTime, WritesDaysAndHoursOnlyWhenNotZeroAndPluralsAboveOne) {
    struct Case {
        std::uint64_t ms;
        const char* text;
    } cases[] = {
        {kDay + 5 * kMinute + kSecond, "1 day, 5 minutes, 1 second"},
        {0, "0 minute, 0 second"},
        {999, "0 minute, 0 second"},
        {kHour, "1 hour, 0 minute, 0 second"},
        {2 * kDay + 3 * kHour + 2 * kSecond + 500, "2 days, 3 hours, 0 minute, 2 seconds"},
        {kDay + kHour + kMinute + kSecond, "1 day, 1 hour, 1 minute, 1 second"},
        // Past the 49.7 days at which a 32-bit tick count wraps.
        {60 * kDay + 23 * kHour + 59 * kMinute + 59 * kSecond, "60 days, 23 hours, 59 minutes, 59 seconds"},
    };
    // The last case exceeds 2^32 milliseconds, so the input is taken whole as 64-bit.
    for (const Case& c : cases) EXPECT_EQ(FormatUpTime(c.ms), c.text) << c.ms;
}

}  // namespace
