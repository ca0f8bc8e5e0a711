#pragma once
// Dates as every report writes them: "Sun, 5 Jan 2025 09:03:07 +0300".
#include <cstdint>
#include <string>

// A local time and its offset from GMT.
struct TReportDate {
    int Year = 1899, Month = 12, Day = 30;  // Month 1..12
    int Hour = 0, Minute = 0, Second = 0;
    int DayOfWeek = 6;  // 0 = Sunday
    // Local time minus GMT, in minutes (east of GMT positive).
    int GmtOffsetMinutes = 0;
};

// "%s, %d %s %d %0.2d:%0.2d:%0.2d %s": day and month abbreviations in
// English, the offset as a sign, two digits of hours and two of minutes.
std::string FormatReportDate(const TReportDate& date);

// "+0300", "-0500", "+0530".
std::string FormatGmtOffset(int offsetMinutes);

// A date-time in days since 30 December 1899 (the fraction being the time
// of day) split into its parts, to the nearest second; the offset is left 0.
TReportDate ReportDateOfDays(double days);
