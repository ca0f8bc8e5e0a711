#pragma once
// What a report says about the application, the exception, the active
// window, the computer, the operating system and the network, read from the
// system at the time of the report.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "crash/capture/exception_manager_win.h"
#include "crash/report/assembly/general_section.h"
#include "crash/report/assembly/os_name.h"
#include "crash/report/assembly/report_dates.h"

// A moment (GMT) as local time with the offset from GMT in force then.
TReportDate LocalReportDate(const FILETIME& utc);
// The present moment.
TReportDate NowReportDate();
// A date-time in days since 30 December 1899, GMT, as a moment.
FILETIME FileTimeOfDays(double days);

std::string ComputerNameText();
std::string UserNameText();

struct TMemoryFacts {
    std::uint64_t Total = 0, Available = 0;
};
std::optional<TMemoryFacts> ReadMemoryFacts();

struct TDiskFacts {
    std::optional<std::uint64_t> Total, Free;
};
// The drive that holds the file (its root, or the share of a network path).
TDiskFacts ReadDiskFacts(const std::string& path);
// The root the disk items are read from: "C:\", "\\server\share\".
std::string DriveRootOf(const std::string& path);

std::uint64_t SystemUpTimeMilliseconds();
std::string ProcessorNameText();

struct TDisplayMode {
    int Width = 0, Height = 0, BitsPerPixel = 0;
};
TDisplayMode ReadDisplayMode();

// The version the system really has (not the one it tells an executable
// without a compatibility manifest).
TOsVersion ReadOsVersion();
// The English name of the system's default language.
std::string SystemLanguageName();

struct TNetworkFacts {
    std::string IP, Submask, Gateway, DNS1, DNS2, DHCP;
};
// Empty values when the IP helper library or its functions are missing.
TNetworkFacts ReadNetworkFacts();

// A console program (the main module's subsystem) or a web program (a CGI
// program, a library that is a server extension).
bool IsConsoleOrWebProgram();

struct TActiveControls {
    std::string FormClass, FormText, ControlClass, ControlText;
};
// The foreground window and the control that has the focus in its thread.
TActiveControls ReadActiveControls();

// Every fact of the general section for an exception; each step is marked
// in ReportAssemblyStep.
TGeneralFacts GatherGeneralFacts(const TExceptionHandoff& handoff);
