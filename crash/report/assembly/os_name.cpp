/*
 * Maps a version record to the name the report gives the system. In the 9x family the name is
 * chosen by minor version and service-pack letter; in the NT family by major version, minor
 * version and build number. Combinations it does not know give an empty name. ReportedBuildNumber
 * cuts a 9x build down to its low word.
 */
#include "crash/report/assembly/os_name.h"

#include "rt/strings.h"

namespace {

std::string Name9x(const TOsVersion& v) {
    const std::string pack = Trim(v.ServicePack);
    // A minor version below 10 is 95, below 90 is 98, and exactly 90 is ME. The letter B or A,
    // once trimmed, picks the later edition.
    if (v.Minor < 10) return pack == "B" ? "95 OSR 2" : "95";
    if (v.Minor < 90) return pack == "A" ? "98 SE" : "98";
    if (v.Minor == 90) return "ME";
    return {};
}

std::string NameNT(const TOsVersion& v) {
    switch (v.Major) {
        case 4: return "NT 4.0";
        case 5:
            if (v.Minor == 0) return "2000";
            if (v.Minor == 1) return "XP";
            if (v.Minor == 2) return "2003";
            return {};
        case 6:
            // Major 6 is not only Vista: 7, 8 and 8.1 carry it too.
            if (v.Minor == 1) return "7";
            if (v.Minor == 2) return "8";
            if (v.Minor == 3) return "8.1";
            return "Vista";
        case 10:
            // Windows 11 kept the version number 10.0; its builds start at 22000.
            if (v.Minor == 0) return v.Build >= 22000 ? "11" : "10";
            return {};
        default: return {};
    }
}

}  // namespace

std::string WindowsVersionName(const TOsVersion& version) {
    std::string name;
    // Any other platform leaves the name empty, so the result is "Microsoft Windows " with its
    // trailing blank.
    if (version.Platform == TOsPlatform::Win9x) name = Name9x(version);
    else if (version.Platform == TOsPlatform::NT) name = NameNT(version);
    return "Microsoft Windows " + name;
}

std::uint32_t ReportedBuildNumber(const TOsVersion& version) {
    return version.Platform == TOsPlatform::Win9x ? version.Build & 0xFFFF : version.Build;
}
