/*
 * Reads fixed-width little-endian fields from a borrowed byte view with a moving position, and
 * appends the same fields to a string. The reader only views its data, so the buffer must outlive
 * it.
 */
#pragma once
// Little-endian fields of stored binary data, read with bounds checks (a
// read past the end raises EReadError) and written by appending.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "rt/exception.h"

class TByteReader {
public:
    explicit TByteReader(std::string_view data) : data_(data) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return data_.size() - pos_; }

    std::string_view Take(std::size_t n) {
        // A short read throws before the position moves, so a failed read leaves the reader where
        // it was.
        if (n > Remaining()) throw EReadError("Stream read error");
        std::string_view r = data_.substr(pos_, n);
        pos_ += n;
        return r;
    }
    void Skip(std::size_t n) { Take(n); }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Unsigned(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    // Four bytes are read unsigned, then reinterpreted: FF FF FF FF gives -1.
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    double F64() {
        // The eight bytes are copied bit for bit into the double, not converted.
        std::uint64_t bits = Unsigned(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    std::uint64_t Unsigned(int width) {
        std::string_view b = Take(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        // Bytes are folded from the last one down, so 34 12 read as U16 gives 0x1234.
        for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
        return v;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
};

inline void PutUnsigned(std::string& out, std::uint64_t v, int width) {
    // Appends the lowest byte first and shifts each time: 0x1234 with width 2 appends 34 12.
    for (int i = 0; i < width; ++i, v >>= 8) out += static_cast<char>(v & 0xFF);
}
inline void PutU8(std::string& out, std::uint8_t v) { PutUnsigned(out, v, 1); }
inline void PutU16(std::string& out, std::uint16_t v) { PutUnsigned(out, v, 2); }
inline void PutU32(std::string& out, std::uint32_t v) { PutUnsigned(out, v, 4); }
inline void PutI32(std::string& out, std::int32_t v) { PutUnsigned(out, static_cast<std::uint32_t>(v), 4); }
inline void PutF64(std::string& out, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutUnsigned(out, bits, 8);
}
