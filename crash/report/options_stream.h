#pragma once
// Pieces of the options stream (TBeaconModuleOptions::SaveToStream and
// LoadFromStream) that its readers and writers share.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/byte_io.h"
#include "crash/report/texts.h"

// Every character of a stored string is XORed with this key.
inline constexpr std::uint8_t OptionsStringKey = 0x5C;

// A 32-bit length and the keyed characters. A string that ends in its first
// CR LF loses that line break; one with an earlier line break keeps all.
void WriteOptionsString(std::string& out, std::string_view s);
// A length of 0 or less gives an empty string.
std::string ReadOptionsString(TByteReader& in);

// The show options of data versions below 500: four stored bytes in the
// older member order, plus the fifth byte the set held before.
std::array<std::uint8_t, 5> ConvertOlderShowOptions(const std::array<std::uint8_t, 4>& stored, std::uint8_t fifth);

// Whether a stream of this data version holds the text of this kind.
bool TextStoredInVersion(TMessageType type, int version);
