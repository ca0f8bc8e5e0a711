#pragma once
// Builds DWARF sections byte by byte for the tests of the debug data tool.
#include <cstdint>
#include <string>
#include <string_view>

class TDwarfBytes {
public:
    TDwarfBytes& U8(std::uint32_t v) { return Put(v, 1); }
    TDwarfBytes& U16(std::uint32_t v) { return Put(v, 2); }
    TDwarfBytes& U32(std::uint32_t v) { return Put(v, 4); }
    TDwarfBytes& ULeb(std::uint64_t v) {
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            bytes_ += static_cast<char>(v ? b | 0x80 : b);
        } while (v);
        return *this;
    }
    TDwarfBytes& SLeb(std::int64_t v) {
        for (;;) {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            const bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
            bytes_ += static_cast<char>(done ? b : b | 0x80);
            if (done) return *this;
        }
    }
    TDwarfBytes& Str(std::string_view s) {
        bytes_.append(s);
        bytes_ += '\0';
        return *this;
    }
    TDwarfBytes& Raw(std::string_view s) {
        bytes_.append(s);
        return *this;
    }
    // A unit: its 32-bit length, then the bytes.
    TDwarfBytes& Unit(const TDwarfBytes& body) {
        return U32(static_cast<std::uint32_t>(body.bytes_.size())).Raw(body.bytes_);
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }

private:
    TDwarfBytes& Put(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i, v >>= 8) bytes_ += static_cast<char>(v & 0xFF);
        return *this;
    }
    std::string bytes_;
};

// A version 5 line program with these opcodes. Its files: 0 and 3
// "/src/a.cpp", 1 "/usr/include/vec.h", 2 "/usr/include/alg.h".
inline std::string LineProgramV5(const std::string& opcodes) {
    TDwarfBytes header;
    header.U8(1).U8(1).U8(1).U8(0xFB).U8(14).U8(
        13);  // min length, ops, is_stmt, line base -5, range 14, opcode base 13
    header.Raw(std::string("\0\1\1\1\1\0\0\0\1\0\0\1", 12));
    header.U8(1).ULeb(1).ULeb(0x08);  // directories: a path as a string
    header.ULeb(2).Str("/src").Str("/usr/include");
    header.U8(2).ULeb(1).ULeb(0x08).ULeb(2).ULeb(0x0F);  // files: path, directory number
    header.ULeb(4).Str("a.cpp").ULeb(0).Str("vec.h").ULeb(1).Str("alg.h").ULeb(1).Str("a.cpp").ULeb(0);
    TDwarfBytes body;
    body.U16(5).U8(4).U8(0).U32(static_cast<std::uint32_t>(header.Size())).Raw(header.Bytes()).Raw(opcodes);
    return TDwarfBytes().Unit(body).Bytes();
}
