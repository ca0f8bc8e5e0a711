#pragma once
// The rich text of the exception dialog's general and processor pages: the
// report's text escaped for RTF and coloured line by line.
#include <string>
#include <string_view>

// Each backslash doubled, "{" and "}" preceded by a backslash, each CR LF
// turned into "\par" CR LF.
std::string RtfEscape(std::string_view text);

// The general part of a report as an RTF document: the first line bold in
// colour 1, section titles bold and rules in colour 3, "name: value" lines
// with the name in colour 2 and the value in colour 4. The font table names
// the fixed font with the given character set; the body size is in points.
std::string GeneralPageRtf(std::string_view generalText, int charset, std::string_view fixedFontName,
                           int bodyFontSize);

// The processor part as an RTF document: register values and dump bytes in
// colour 4, the stack and memory dump titles split by a tab stop as wide as
// 21 hyphens (hyphen21Width, in pixels, of the fixed font).
std::string CpuPageRtf(std::string_view cpuText, int charset, std::string_view fixedFontName, int bodyFontSize,
                       int hyphen21Width);
