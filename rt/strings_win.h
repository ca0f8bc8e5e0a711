#pragma once
// Text helpers that follow the system's ANSI code page.
#include <string>
#include <string_view>

std::string AnsiUpperCase(std::string_view s);
// Equal without regard to letter case, in any letters of the code page.
bool AnsiSameText(std::string_view a, std::string_view b);
