#include "crash/capture/callstack/debug_units.h"

#include <algorithm>
#include <string>

#include "crash/capture/callstack/debug_data_format.h"
#include "rt/byte_io.h"

void TDebugUnitIndex::Build(std::string_view units, std::uint16_t version) {
    spans_.clear();
    built_ = true;
    version_ = version;
    TByteReader r(units);
    try {
        const std::uint32_t count = ReadUnitCount(r, version);
        for (std::uint32_t u = 0; u < count; ++u) {
            TSpan span;
            span.Offset = static_cast<std::uint32_t>(r.Position());
            span.Order = u;
            ReadNameParts(r, version);  // left as stored: only the lookup deciphers
            const TDebugUnitHeader h = ReadUnitHeader(r);
            span.Start = h.Start;
            span.End = static_cast<std::uint64_t>(h.Start) + h.Size;
            // A record cut short stays in, up to the end of the data: the
            // full walk would take it too (and find nothing in it).
            const bool whole = h.ProgramLength <= r.Remaining();
            r.Skip(whole ? h.ProgramLength : r.Remaining());
            span.Length = static_cast<std::uint32_t>(r.Position()) - span.Offset;
            if (h.Size > 0) spans_.push_back(span);
            if (!whole) break;
        }
    } catch (const EReadError&) {
        // A header cut short ends the records: the full walk stops there too.
    }
    std::stable_sort(spans_.begin(), spans_.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    std::uint64_t reach = 0;
    for (TSpan& s : spans_) s.ReachBefore = reach = std::max<std::uint64_t>(reach, s.End);
}

bool TDebugUnitIndex::Lookup(std::string_view units, const TDebugNames& names, std::uint32_t rva,
                             TSourceLocation& out) const {
    // Of the records that hold the address, the full walk stops at the first
    // in the data.
    auto after = std::upper_bound(spans_.begin(), spans_.end(), rva,
                                  [](std::uint32_t a, const TSpan& s) { return a < s.Start; });
    const TSpan* best = nullptr;
    for (auto it = after; it != spans_.begin() && (it - 1)->ReachBefore > rva;) {
        --it;
        if (rva < it->End && (!best || it->Order < best->Order)) best = &*it;
    }
    if (!best) return false;
    std::string one;
    WriteUnitCount(one, 1, version_);
    one.append(units.substr(best->Offset, best->Length));
    return LookupSourceLocation(one, names, rva, out);
}
