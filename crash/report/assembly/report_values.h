#pragma once
// The values of the report's general section as text: sizes, the display
// mode, the program's parameters and version, the processor's name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes in MiB, rounded to the nearest: "512 Mb".
std::string FormatMegabytes(std::uint64_t bytes);
// Bytes in GiB by the format "0.##" (at most two decimals, no trailing
// zeros, "." as the separator): "12.5 Gb"; empty without a size.
std::string FormatGigabytes(std::optional<std::uint64_t> bytes);
// "%d x %d, %d bit".
std::string FormatDisplayMode(int width, int height, int bitsPerPixel);
// Each parameter in double quotes, separated by one blank.
std::string FormatParameters(const std::vector<std::string>& parameters);
// "1.2.3.4"; empty for 0.0.0.0.
std::string FormatFileVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build);
// The processor's name from its registry values: the name string, else the
// vendor (with " - " and the identifier when there is one), else
// "Unknown processor". Values are trimmed.
std::string FormatProcessorName(std::string_view nameString, std::string_view vendor, std::string_view identifier);

// The parameters of a command line, without the program's name, as the
// runtime splits them: blanks separate, double quotes group and are dropped.
std::vector<std::string> CommandLineParameters(std::string_view commandLine);
