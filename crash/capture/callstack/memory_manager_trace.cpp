/*
 * Formats the return addresses a memory manager recorded as CR LF separated text lines in a
 * caller's buffer. WriteMemoryManagerTrace reads entries through the caller's reader, names each
 * one through the lookup, filters it with TraceAccepts and formats it with TraceLine. When a pass
 * yields fewer than maxCount lines, Widen relaxes the flags and the next pass resumes after the
 * last accepted entry.
 */
#include "crash/capture/callstack/memory_manager_trace.h"

#include <cstdio>
#include <cstring>

#include "rt/paths.h"

namespace {

// Copies without a terminating zero and without a length check; the caller sizes the buffer.
char* Put(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// Widens the flags by one step; false when both were on already.
bool Widen(TTraceFlags& flags) {
    // Packages are widened before libraries: a second pass also takes ddUnitAndProcedure entries,
    // and a third also takes ddProcedure.
    if (!flags.ShowPackages) {
        flags.ShowPackages = true;
        return true;
    }
    if (!flags.ShowLibraries) {
        flags.ShowLibraries = true;
        return true;
    }
    return false;
}

}  // namespace

bool TraceAccepts(TBeaconDebugDetail detail, const TTraceFlags& flags) {
    // With both flags on, every detail is taken, ddModule and ddNone included.
    if (flags.ShowLibraries && flags.ShowPackages) return true;
    switch (detail) {
        case ddSourceCode: return true;
        case ddUnitAndProcedure: return flags.ShowPackages || flags.ShowLibraries;
        case ddProcedure: return flags.ShowLibraries;
        default: return false;
    }
}

std::string TraceLine(std::uint32_t address, const TBeaconDebugInfo& info, bool showOffset) {
    char number[16];
    // Eight upper-case hex digits, zero-padded: 0x401A2C prints as 00401A2C.
    std::snprintf(number, sizeof number, "%08X", static_cast<unsigned>(address));
    std::string line = " ";
    line += number;
    line += ' ';
    if (info.Module) line += "[" + ExtractFileName(info.Module->FileName) + "] ";
    if (!info.UnitName.empty()) line += info.UnitName + " ";
    if (!info.ProcedureName.empty()) {
        line += "- ";
        if (!info.ClassName.empty()) line += info.ClassName + ".";
        line += info.ProcedureName + " ";
    }
    if (info.Line != 0) {
        line += "(Line: " + std::to_string(info.Line);
        if (showOffset) line += "[" + std::to_string(info.Offset) + "]";
        line += ")";
    }
    // The cut comes after the whole line is built, so a long name pushes the line number off the
    // end first.
    if (line.size() > kTraceLineLength) line.resize(kTraceLineLength);
    return line;
}

char* WriteMemoryManagerTrace(const TTraceEntryReader& entries, std::uint32_t maxCount, char* buffer,
                              TTraceFlags flags, const TTraceLookup& lookup) {
    char* out = buffer;
    std::uint32_t lines = 0;
    // Where the next pass starts: after the last accepted entry.
    std::uint32_t start = 0;
    for (;;) {
        // The array holds maxCount entries: a widened pass stops at its end
        // too, and never reads what lies behind it.
        std::uint32_t value = 0;
        // A pass ends at maxCount entries, once the line budget is full, or at the first entry the
        // reader cannot read.
        for (std::uint32_t i = start; i < maxCount && lines < maxCount && entries(i, value); ++i) {
            TBeaconDebugInfo info;
            // value - 1 lies inside the call that pushed the return address, so a call that ends
            // its procedure is still named by that procedure.
            lookup(value - 1, info);
            if (!TraceAccepts(info.Detail, flags)) continue;
            out = Put(out, "\r\n");
            out = Put(out, TraceLine(value, info, flags.ShowOffset));
            ++lines;
            // Rejected entries after the last accepted one are read again by the next, wider pass;
            // earlier rejected ones are not. With maxCount 3 and only entry 1 accepted, start
            // becomes 2.
            start = i + 1;
        }
        // After the pass in which both flags are on, Widen returns false, since that pass accepted
        // every entry it read.
        if (lines >= maxCount || !Widen(flags)) break;
    }
    return out;
}

char* WriteTraceNotInstalled(char* buffer, std::string_view mainModuleFileName) {
    char* out = Put(buffer, "\r\nYou must activate Bugbeacon in the \"");
    out = Put(out, mainModuleFileName);
    return Put(out, "\" module.");
}
