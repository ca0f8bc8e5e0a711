#pragma once
// The text a debugging memory manager asks for when it reports a block: one
// line per return address it recorded, named by the call-stack lookup.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "crash/capture/callstack/call_stack.h"

// Entry `index` of the caller's array of return addresses; false when it
// cannot be read (the array ends there).
using TTraceEntryReader = std::function<bool(std::uint32_t index, std::uint32_t& value)>;
// Names of a code address (the call-stack lookup, in the calling thread).
using TTraceLookup = std::function<void(std::uint32_t address, TBeaconDebugInfo& info)>;

struct TTraceFlags {
    bool ShowLibraries = false;  // names from export tables
    bool ShowPackages = false;   // unit names from a package's exports
    bool ShowOffset = false;     // the line's distance from its procedure's start
};

// Longest text of a line, without its line break.
inline constexpr std::size_t kTraceLineLength = 255;

// Whether an entry of this detail gets a line under the flags.
bool TraceAccepts(TBeaconDebugDetail detail, const TTraceFlags& flags);

// The text of one entry's line (without its line break) for return address
// `address`, cut to kTraceLineLength.
std::string TraceLine(std::uint32_t address, const TBeaconDebugInfo& info, bool showOffset);

// Writes "\r\n" and a line for each accepted return address, at most
// `maxCount` lines, from the first `maxCount` entries of the array (fewer
// when an entry cannot be read). Each address A is looked up at A - 1,
// inside its call. While lines are missing the flags widen (packages, then
// libraries) and the entries after the last accepted one are taken again.
// No terminating zero; the buffer holds (2 + kTraceLineLength) characters
// per line. Returns the end of the text.
char* WriteMemoryManagerTrace(const TTraceEntryReader& entries, std::uint32_t maxCount, char* buffer,
                              TTraceFlags flags, const TTraceLookup& lookup);

// The text written instead when the reporter is not installed; no
// terminating zero. Returns its end.
char* WriteTraceNotInstalled(char* buffer, std::string_view mainModuleFileName);
