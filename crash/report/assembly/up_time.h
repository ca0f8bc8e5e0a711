#pragma once
// The system's up time as the report writes it.
#include <cstdint>
#include <string>

// "1 day, 5 minutes, 1 second": days and hours only when not zero, minutes
// and seconds always; a unit takes "s" above 1.
std::string FormatUpTime(std::uint64_t milliseconds);
