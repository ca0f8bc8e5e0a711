/*
 * Breaks milliseconds into days, hours, minutes and seconds. For example, 90061000 ms gives "1
 * day, 1 hour, 1 minute, 1 second".
 */
#include "crash/report/assembly/up_time.h"

namespace {

std::string Count(std::uint64_t n, const char* unit) {
    // Only counts above 1 take "s", so zero reads "0 minute".
    return std::to_string(n) + " " + unit + (n > 1 ? "s" : "");
}

}  // namespace

std::string FormatUpTime(std::uint64_t milliseconds) {
    std::uint64_t seconds = milliseconds / 1000;
    const std::uint64_t days = seconds / 86400;
    const std::uint64_t hours = seconds / 3600 % 24;
    const std::uint64_t minutes = seconds / 60 % 60;
    seconds %= 60;
    std::string text;
    if (days) text += Count(days, "day") + ", ";
    if (hours) text += Count(hours, "hour") + ", ";
    return text + Count(minutes, "minute") + ", " + Count(seconds, "second");
}
