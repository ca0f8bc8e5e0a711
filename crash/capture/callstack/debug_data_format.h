#pragma once
// The layout of a module's debug data, in one place for the lookup, the unit
// index and the build-time writer:
//
//   [check value, 4 bytes]          enciphered data only (version 500 on)
//   [length, skipped block]         versions 405-499
//   unit count, 4 bytes
//   per unit: name, first line, start, code size, program length (4 bytes
//             each), then the line program: entries, each followed by a name
//             when it starts a procedure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/byte_io.h"

// Data versions at which the layout changes.
inline constexpr std::uint16_t kDebugSkippedBlockFrom = 405;
inline constexpr std::uint16_t kDebugSkippedBlockTo = 499;
inline constexpr std::uint16_t kDebugWideEntriesAbove = 422;
inline constexpr std::uint16_t kDebugEncipheredFrom = 500;
inline constexpr std::uint16_t kDebugChainedNamesAbove = 501;

constexpr bool DebugHasSkippedBlock(std::uint16_t v) {
    return v >= kDebugSkippedBlockFrom && v <= kDebugSkippedBlockTo;
}
// The 32-bit entry's escape value is followed by two 16-bit deltas.
constexpr bool DebugHasWideEntries(std::uint16_t v) { return v > kDebugWideEntriesAbove; }
// Names enciphered with the module's key (and a check value first); below,
// scrambled with kDebugNameScramble.
constexpr bool DebugNamesEnciphered(std::uint16_t v) { return v >= kDebugEncipheredFrom; }
// A length byte's top bit chains another part of the name, joined by ".".
constexpr bool DebugNamesChained(std::uint16_t v) { return v > kDebugChainedNamesAbove; }

// The check value that a right key deciphers to.
inline constexpr std::uint32_t kDebugKeyCheck = 0x000FAB10;
inline constexpr std::size_t kDebugKeyCheckSize = 4;
// Scrambles every byte of a name below version 500.
inline constexpr std::uint8_t kDebugNameScramble = 0xA7;

// The check value (empty below version 500) and the unit records that follow.
struct TDebugDataParts {
    std::string_view CheckValue;
    std::string_view Units;
};
// A block too short for its check value has no units.
TDebugDataParts SplitDebugData(std::string_view block, std::uint16_t version);

// The start of the unit records: the skipped block where the version has one,
// then the count.
std::uint32_t ReadUnitCount(TByteReader& r, std::uint16_t version);
void WriteUnitCount(std::string& out, std::uint32_t count, std::uint16_t version);

// A name's parts as stored (still scrambled or enciphered). A reader takes at
// most this many parts of one chain.
inline constexpr int kDebugMaxNameParts = 64;
std::vector<std::string_view> ReadNameParts(TByteReader& r, std::uint16_t version);
// The longest part a version can store.
constexpr std::size_t DebugNamePartLimit(std::uint16_t v) { return DebugNamesChained(v) ? 127 : 255; }
// Parts beyond the first are only stored from version 502 on; each is cut to
// the limit.
void WriteNameParts(std::string& out, const std::vector<std::string>& parts, std::uint16_t version);

// What follows a unit's name.
struct TDebugUnitHeader {
    std::uint32_t FirstLine = 0;
    std::uint32_t Start = 0;  // relative to the module's base
    std::uint32_t Size = 0;
    std::uint32_t ProgramLength = 0;
};
TDebugUnitHeader ReadUnitHeader(TByteReader& r);
void WriteUnitHeader(std::string& out, const TDebugUnitHeader& h);

// One entry of a line program: the line and the address move on by these
// deltas; a procedure's name follows when it starts one.
struct TDebugLineEntry {
    std::uint32_t LineDelta = 0;
    std::uint32_t AddressDelta = 0;
    bool NewProcedure = false;
};
void ReadLineEntry(TByteReader& r, std::uint16_t version, TDebugLineEntry& e);
// Appends the shortest form; false (nothing written) when no form of the
// version holds the deltas: a line delta of 0 or above 65536, an address
// delta above 65536, or one of 0 with a line delta above 65536.
bool WriteLineEntry(std::string& out, std::uint16_t version, const TDebugLineEntry& e);
