#pragma once
// Where each unit record of a module's debug data lies. A lookup through the
// whole data walks (and deciphers the name of) every unit before the one that
// holds the address; with the index it reads that one record only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "crash/capture/callstack/debug_data.h"

class TDebugUnitIndex {
public:
    // Walks the unit records (the debug data after its check value); names
    // are skipped, not deciphered.
    void Build(std::string_view units, std::uint16_t version);
    bool Built() const { return built_; }

    // The same answer as LookupSourceLocation over the whole of the data
    // that was indexed (given again, with names of the same version).
    bool Lookup(std::string_view units, const TDebugNames& names, std::uint32_t rva, TSourceLocation& out) const;

private:
    struct TSpan {
        std::uint32_t Start = 0;
        std::uint64_t End = 0;                 // the code the unit covers: [Start, End)
        std::uint32_t Offset = 0, Length = 0;  // its record in the data
        std::uint32_t Order = 0;               // its place in the data
        std::uint64_t ReachBefore = 0;         // the furthest End of this and all earlier spans
    };
    std::vector<TSpan> spans_;  // by Start
    bool built_ = false;
    std::uint16_t version_ = 0;
};
