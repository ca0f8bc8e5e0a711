/*
 * Formats the report's dates and splits serial day counts into calendar dates. ReportDateOfDays
 * turns days since 30 December 1899 into seconds and splits off the time of day. It then moves the
 * day number to the Unix epoch and on to a March-based epoch and passes it to CivilFromDays.
 * FormatReportDate prints the parts with English abbreviations, followed by the offset from
 * FormatGmtOffset.
 */
#include "crash/report/assembly/report_dates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1 March of year 0 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    // Eras of 400 years, 146097 days each, repeat exactly. The subtraction makes negative day
    // counts round down to the earlier era instead of toward zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Year within the era, 0 to 399, with the leap days of every 4th, 100th and 400th year taken
    // into account.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March, 0 to 11, so February's leap day falls at the year's end. Values
    // 10 and 11 are January and February of the next year, hence the +1 on the year below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

std::string FormatGmtOffset(int offsetMinutes) {
    // The sign stands apart from the digits: a negative number must not
    // bring a second sign into them.
    const char sign = offsetMinutes < 0 ? '-' : '+';
    // -330 gives magnitude 330 and "-0530". Hours above 99 keep only their last two digits.
    const int magnitude = std::abs(offsetMinutes);
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d%02d", sign, magnitude / 60 % 100, magnitude % 60);
    return text;
}

std::string FormatReportDate(const TReportDate& date) {
    // A weekday or month out of range prints as empty text instead of reading outside the tables.
    const char* day = date.DayOfWeek >= 0 && date.DayOfWeek < 7 ? kDays[date.DayOfWeek] : "";
    const char* month = date.Month >= 1 && date.Month <= 12 ? kMonths[date.Month - 1] : "";
    char text[96];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %s", day, date.Day, month, date.Year, date.Hour,
                  date.Minute, date.Second, FormatGmtOffset(date.GmtOffsetMinutes).c_str());
    return text;
}

TReportDate ReportDateOfDays(double days) {
    TReportDate r;
    // A value that is not finite, or more than 3 million days from the epoch, returns the default
    // date: day 0, 30 December 1899 at 00:00:00.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) return r;
    const std::int64_t seconds = std::llround(days * 86400.0);
    std::int64_t whole = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Negative serials: -0.25 gives -21600 seconds, which first splits into whole 0 and rest
    // -21600 and then becomes day -1 at 64800 seconds, 18:00.
    if (rest < 0) {
        rest += 86400;
        --whole;
    }
    // Counted from 1 January 1970 (day 25569), the civil-date routine's epoch.
    const std::int64_t fromUnix = whole - 25569;
    CivilFromDays(fromUnix + 719468, r.Year, r.Month, r.Day);
    // Day 0 gives (6 % 7 + 7) % 7 = 6, a Saturday. The second modulo keeps negative days within 0
    // to 6.
    r.DayOfWeek = static_cast<int>(((whole + 6) % 7 + 7) % 7);  // 30 December 1899 was a Saturday
    r.Hour = static_cast<int>(rest / 3600);
    r.Minute = static_cast<int>(rest / 60 % 60);
    r.Second = static_cast<int>(rest % 60);
    return r;
}
