#include "crash/capture/callstack/debug_units.h"

#include <algorithm>
#include <string>

namespace {

// Bounds-checked little-endian reads over the data.
class TCursor {
public:
    explicit TCursor(std::string_view data) : data_(data) {}
    bool Ok() const { return ok_; }
    std::size_t Position() const { return pos_; }
    std::uint32_t U8() { return Take(1); }
    std::uint32_t U32() { return Take(4); }
    void Skip(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            pos_ = data_.size();
        } else {
            pos_ += n;
        }
    }

private:
    std::uint32_t Take(int n) {
        if (!ok_ || static_cast<std::size_t>(n) > data_.size() - pos_) {
            ok_ = false;
            pos_ = data_.size();
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(data_[pos_ + static_cast<std::size_t>(i)]);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i, v >>= 8) out += static_cast<char>(v & 0xFF);
}

}  // namespace

void TDebugUnitIndex::Build(std::string_view data, std::uint16_t version) {
    spans_.clear();
    built_ = true;
    skipLength_ = version >= 405 && version <= 499;
    TCursor c(data);
    if (skipLength_) c.Skip(c.U32());
    const std::uint32_t units = c.U32();
    for (std::uint32_t u = 0; u < units && c.Ok(); ++u) {
        TSpan span;
        span.Offset = static_cast<std::uint32_t>(c.Position());
        span.Order = u;
        // The name: a length byte and the bytes, above version 501 chained
        // by the length's top bit (as the reader takes at most 64 parts).
        for (int parts = 0; parts < 64 && c.Ok(); ++parts) {
            std::uint32_t length = c.U8();
            const bool more = version > 501 && (length & 0x80);
            if (more) length &= 0x7F;
            c.Skip(length);
            if (!more) break;
        }
        c.U32();  // first line
        const std::uint32_t start = c.U32(), size = c.U32(), program = c.U32();
        if (!c.Ok()) break;
        // A record cut short stays in: the full walk would take it too.
        c.Skip(program);
        span.Start = start;
        span.End = static_cast<std::uint64_t>(start) + size;
        span.Length = static_cast<std::uint32_t>(c.Position()) - span.Offset;
        if (size > 0) spans_.push_back(span);
    }
    std::stable_sort(spans_.begin(), spans_.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    std::uint64_t reach = 0;
    for (TSpan& s : spans_) s.ReachBefore = reach = std::max<std::uint64_t>(reach, s.End);
}

bool TDebugUnitIndex::Lookup(std::string_view data, const TDebugNames& names, std::uint32_t rva,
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
    if (skipLength_) PutU32(one, 0);
    PutU32(one, 1);
    one.append(data.substr(best->Offset, best->Length));
    return LookupSourceLocation(one, names, rva, out);
}
