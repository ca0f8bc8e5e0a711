#pragma once
// The operating system's name in the report: "Microsoft Windows XP".
#include <cstdint>
#include <string>

enum class TOsPlatform : std::uint8_t { Win9x, NT, Other };

struct TOsVersion {
    TOsPlatform Platform = TOsPlatform::NT;
    std::uint32_t Major = 0, Minor = 0, Build = 0;
    // The service-pack text ("Service Pack 3"; on the 9x family "A", "B").
    std::string ServicePack;
};

// "Microsoft Windows " and the version's name; nothing after the blank for
// a version without one.
std::string WindowsVersionName(const TOsVersion& version);

// The build number as the report writes it: only the low 16 bits on the 9x
// family, whose high word repeats the version.
std::uint32_t ReportedBuildNumber(const TOsVersion& version);
