#pragma once
// Text helpers over 8-bit ANSI strings.
#include <cstdint>
#include <string>
#include <string_view>

// Removes leading and trailing characters of code 0x20 and below.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Compares without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal, at least `digits` long.
std::string IntToHex(std::uint64_t value, int digits);

// Replaces every occurrence of `from` (case-sensitive), scanning left to right
// over the original text.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Replaces the first "%s" of a pattern by the argument.
std::string FormatS(std::string_view pattern, std::string_view arg);
