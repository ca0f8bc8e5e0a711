#pragma once
// The report's general section: the fixed first line, then the named
// values about the application, the exception, the active window, the
// computer, the operating system and the network.
#include <cstdint>
#include <string>

#include "crash/report/options.h"

// The first line of every report.
inline constexpr const char* kReportFirstLine = "Bugbeacon 5.1.12";

// Everything the general section shows, gathered beforehand.
struct TGeneralFacts {
    std::string AppStartDate, AppName, AppVersion, AppParameters, AppCompilationDate;

    std::string ExcDate;
    std::uint32_t ExcAddress = 0;
    std::string ExcModule;
    // False when the exception carries no object.
    bool HasObject = false;
    std::string ExcClass;
    // False when the object is not an exception (it has no message).
    bool IsException = false;
    std::string ExcMessage;

    // Console programs and web programs have no active window to report.
    bool ConsoleOrWebProgram = false;
    std::string FormClass, FormText, ControlClass, ControlText;

    std::string CmpName, CmpUser, TotalMemory, FreeMemory, TotalDisk, FreeDisk, UpTime, Processor, DisplayMode;
    std::string OSType, OSBuild, OSUpdate, OSLanguage;
    std::string NetIP, NetSubmask, NetGateway, NetDNS1, NetDNS2, NetDHCP;
};

// "Bugbeacon 5.1.12", an empty line, and the sections of the shown items in
// the options' texts. Ends in CR LF.
std::string BuildGeneralSection(const TGeneralFacts& facts, const TBeaconModuleOptions& options);

// The address item: 8 upper-case hex digits, empty for 0.
std::string ExceptionAddressText(std::uint32_t address);
// A message ends in a full stop: one is added when it has none.
std::string MessageWithFullStop(const std::string& message);
