/*
 * Maps letters through CharUpperBuffA, which follows the system's ANSI code page, and compares
 * strings by their upper-cased copies.
 */
#include "rt/strings_win.h"

#include <windows.h>

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
    return r;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiUpperCase(a) == AnsiUpperCase(b);
}
