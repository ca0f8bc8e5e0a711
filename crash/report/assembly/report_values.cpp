/*
 * Turns raw system values into the text of the general section: sizes rounded to MiB or GiB, the
 * display mode, quoted parameters, a version and a processor name. It also splits a command line
 * into parameters.
 */
#include "crash/report/assembly/report_values.h"

#include <cstdio>

#include "rt/strings.h"

std::string FormatMegabytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // Rounds half up: 1.5 MiB gives "2 Mb".
    return std::to_string((bytes + kMiB / 2) / kMiB) + " Mb";
}

std::string FormatGigabytes(std::optional<std::uint64_t> bytes) {
    if (!bytes) return {};
    // Hundredths of a GiB, rounded, in integers: no binary fraction can
    // turn 2.675 into 2.67.
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    // For 12.5 GiB, hundredths is 1250, giving "12" and the fraction 50. That becomes "50", then
    // "5" once the trailing zero is dropped, so the text is "12.5 Gb". An exact 3 GiB has fraction
    // 0 and gives "3 Gb".
    const std::uint64_t hundredths = (*bytes * 100 + kGiB / 2) / kGiB;
    std::string text = std::to_string(hundredths / 100);
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    if (fraction) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02u", fraction);
        std::string f = digits;
        if (f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text + " Gb";
}

std::string FormatDisplayMode(int width, int height, int bitsPerPixel) {
    return std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(bitsPerPixel) + " bit";
}

std::string FormatParameters(const std::vector<std::string>& parameters) {
    std::string text;
    for (const std::string& p : parameters) text += (text.empty() ? "\"" : " \"") + p + "\"";
    return text;
}

std::string FormatFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build) {
    // A version of all zeros counts as no version.
    if (!major && !minor && !release && !build) return {};
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release) + "." +
           std::to_string(build);
}

std::string FormatProcessorName(std::string_view nameString, std::string_view vendor, std::string_view identifier) {
    std::string name = Trim(nameString);
    // The name string wins whenever it is non-blank after trimming, and the vendor and identifier
    // are then ignored.
    if (!name.empty()) return name;
    name = Trim(vendor);
    const std::string id = Trim(identifier);
    if (!id.empty()) name += (name.empty() ? "" : " - ") + id;
    return name.empty() ? "Unknown processor" : name;
}

std::vector<std::string> CommandLineParameters(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Control characters and blanks separate words outside quotes. A quote only toggles grouping
    // and can sit mid-word: x"y z"w gives xy zw.
    while (true) {
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') ++i;
        if (i >= commandLine.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < commandLine.size(); ++i) {
            const char c = commandLine[i];
            if (c == '"') quoted = !quoted;
            else if (!quoted && static_cast<unsigned char>(c) <= ' ') break;
            else word += c;
        }
        words.push_back(std::move(word));
    }
    // Drops the first word, the program's name. An empty or blank line gives no parameters.
    if (!words.empty()) words.erase(words.begin());
    return words;
}
