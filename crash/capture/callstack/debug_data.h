#pragma once
// A module's debug data: unit records with their line programs, read to turn
// a code address into unit, class, procedure and line. Names are scrambled
// (data versions below 500) or enciphered with the module's debug data key.
// The layout is in debug_data_format.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "crash/capture/callstack/debug_data_format.h"
#include "crash/delivery/cipher.h"

// How names are read: the data version and, once accepted, the key.
struct TDebugNames {
    std::uint16_t Version = 0;
    const TCipherKey* Key = nullptr;  // null: enciphered names are shown raw
};

struct TSourceLocation {
    std::string Unit, Class, Procedure;
    std::uint32_t Line = 0;
    std::uint32_t Offset = 0;
};

// True when the 4-byte check value deciphers to kDebugKeyCheck with the key.
bool DebugKeyAccepted(std::string_view checkValue, const TCipherKey& key);

// Looks up an address given relative to the module's base in the unit
// records (the debug data after its check value). False when no unit holds
// it or the data ends early; never reads outside `units`.
bool LookupSourceLocation(std::string_view units, const TDebugNames& names, std::uint32_t rva, TSourceLocation& out);
