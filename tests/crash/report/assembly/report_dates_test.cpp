/*
 * Checks two functions. FormatReportDate writes a TReportDate as weekday, day, month, year, time
 * and GMT offset. ReportDateOfDays splits a count of days since 30 December 1899, with the time of
 * day as its fraction, into those fields.
 */
#include "crash/report/assembly/report_dates.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ReportDates, WritesDayMonthYearTimeAndTheOffsetFromGmt) {
    struct Case {
        TReportDate date;
        const char* text;
    } cases[] = {
        {{2025, 1, 5, 9, 3, 7, 0, 180}, "Sun, 5 Jan 2025 09:03:07 +0300"},
        {{1999, 12, 31, 23, 59, 59, 5, 0}, "Fri, 31 Dec 1999 23:59:59 +0000"},
        {{2024, 7, 4, 0, 0, 0, 4, -300}, "Thu, 4 Jul 2024 00:00:00 -0500"},
        {{2024, 3, 1, 12, 30, 0, 5, 330}, "Fri, 1 Mar 2024 12:30:00 +0530"},
        {{2024, 3, 1, 12, 30, 0, 5, -570}, "Fri, 1 Mar 2024 12:30:00 -0930"},
        {{2024, 3, 1, 12, 30, 0, 5, -30}, "Fri, 1 Mar 2024 12:30:00 -0030"},
    };
    // The offset in minutes becomes sign, hours and minutes: -570 gives -0930, and -30 keeps its
    // minus sign as -0030.
    for (const Case& c : cases) EXPECT_EQ(FormatReportDate(c.date), c.text);
}

TEST(ReportDates, SplitsDaysSince1899AsTheCivilCalendarDoes) {
    using namespace std::chrono;
    constexpr sys_days epoch = year{1899} / December / 30;
    // Every 97th day over three centuries, each at a different time of day.
    for (int day = 0; day < 110000; day += 97) {
        // Day 97 gets 97*7919 mod 86400 = 76943 seconds, which is 21:22:23. The largest product,
        // about 871 million, stays within int.
        const int second = (day * 7919) % 86400;
        const double days = day + second / 86400.0;
        const TReportDate r = ReportDateOfDays(days);
        const year_month_day ymd{epoch + std::chrono::days{day}};
        ASSERT_EQ(r.Year, static_cast<int>(ymd.year())) << day;
        ASSERT_EQ(r.Month, static_cast<int>(static_cast<unsigned>(ymd.month()))) << day;
        ASSERT_EQ(r.Day, static_cast<int>(static_cast<unsigned>(ymd.day()))) << day;
        // c_encoding counts Sunday as 0, the same numbering DayOfWeek uses.
        ASSERT_EQ(r.DayOfWeek, static_cast<int>(weekday{epoch + std::chrono::days{day}}.c_encoding())) << day;
        ASSERT_EQ(r.Hour * 3600 + r.Minute * 60 + r.Second, second) << day;
    }
}

TEST(ReportDates, KnownDaysAndRoundingToTheSecond) {
    EXPECT_EQ(FormatReportDate(ReportDateOfDays(0)), "Sat, 30 Dec 1899 00:00:00 +0000");
    EXPECT_EQ(FormatReportDate(ReportDateOfDays(25569.5)), "Thu, 1 Jan 1970 12:00:00 +0000");
    // Half a second short of midnight rounds into the next day.
    EXPECT_EQ(FormatReportDate(ReportDateOfDays(45657.0 - 0.4 / 86400)), "Tue, 31 Dec 2024 00:00:00 +0000");
    EXPECT_EQ(FormatReportDate(ReportDateOfDays(45658.0 - 0.4 / 86400)), "Wed, 1 Jan 2025 00:00:00 +0000");
}

}  // namespace
