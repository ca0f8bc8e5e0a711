#pragma once
// A failure inside the reporter's own work on a report: the user is told
// that it is the reporter's fault and may keep the details.
#include <string>

// Shows "Probably internal bug" for the failure text (the stage number of
// the report); on Yes, saves the details beside the program ("NAME_internal.bcr") and returns that file's name; else empty.
std::string HandleInternalError(const std::string& failure);

// The address that takes the reporter's own bug reports.
inline constexpr const char kReporterMakerAddress[] = "bugs@tarnix.invalid";
