#include "crash/capture/callstack/debug_data.h"

#include <cstring>
#include <vector>

#include "crash/delivery/base64.h"
#include "rt/byte_io.h"

namespace {

bool Enciphered(const TDebugNames& names) { return names.Version >= 500; }

std::string DecodeOne(std::string_view raw, const TDebugNames& names) {
    std::string s(raw);
    if (!Enciphered(names)) {
        for (char& c : s) c = static_cast<char>(c ^ kDebugNameScramble);
    } else if (names.Key) {
        Decrypt(*names.Key, s.data(), s.data(), s.size());
    } else {
        return "?" + Base64EncodeToString(raw.data(), raw.size());
    }
    return s;
}

// A length byte and the bytes; above version 501 a set top bit of the length
// chains a second name, joined with ".".
std::string ReadName(TByteReader& r, const TDebugNames& names) {
    std::string result;
    for (int parts = 0; parts < 64; ++parts) {
        std::uint32_t len = r.U8();
        const bool more = names.Version > 501 && (len & 0x80);
        if (more) len &= 0x7F;
        result += DecodeOne(r.Take(len), names);
        if (!more) break;
        result += '.';
    }
    return result;
}

struct TEntry {
    std::uint32_t line = 0, address = 0;
    bool newProcedure = false;
};

void ReadEntry(TByteReader& r, std::uint16_t version, TEntry& e) {
    const std::uint32_t flags = r.U8();
    e.newProcedure = false;
    if (!(flags & 1)) {
        e.line = (flags >> 6 & 3) + 1;
        e.address = (flags >> 1 & 0x1F) + 1;
    } else if (!(flags & 2)) {
        e.newProcedure = true;
        e.line = (flags >> 5 & 7) + 1;
        e.address = (flags >> 2 & 7) + 1;
    } else if (!(flags & 8)) {
        const std::uint32_t v = flags | r.U8() << 8;
        e.newProcedure = v & 4;
        e.address = (v >> 4 & 0x7F) + 1;
        e.line = (v >> 11 & 0x1F) + 1;
    } else {
        const std::uint32_t v = (flags | r.U8() << 8 | r.U16() << 16) >> 4;
        e.newProcedure = flags & 4;
        if (v == 0x0FFEFFFE && version > 422) {
            e.line = r.U16() + 1;
            e.address = r.U16() + 1;
        } else {
            e.line = (v & 0xFFFF) + 1;
            const std::uint32_t a = v >> 16 & 0xFFF;
            e.address = a == 0xFFF ? 0 : a + 1;
        }
    }
}

void SetProcedure(const std::string& name, TSourceLocation& where) {
    if (!name.empty() && name[0] == '.') {
        where.Procedure = name.substr(1);
    } else if (std::size_t dot = name.find('.'); dot != std::string::npos) {
        where.Class = name.substr(0, dot);
        where.Procedure = name.substr(dot + 1);
    } else {
        where.Class.clear();
        where.Procedure = name;
    }
    if (!where.Procedure.empty() && where.Procedure[0] == '@') where.Procedure[0] = '_';
}

}  // namespace

bool DebugKeyAccepted(std::string_view checkValue, const TCipherKey& key) {
    if (checkValue.size() != 4) return false;
    std::uint8_t b[4];
    Decrypt(key, checkValue.data(), b, 4);
    return (b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24) == kDebugKeyCheck;
}

bool LookupSourceLocation(std::string_view data, const TDebugNames& names, std::uint32_t rva, TSourceLocation& out) {
    // Data that ends early or lies about its lengths raises inside; it finds
    // nothing.
    try {
        TByteReader r(data);
        if (names.Version >= 405 && names.Version <= 499) r.Skip(r.U32());
        const std::uint32_t units = r.U32();
        for (std::uint32_t u = 0; u < units; ++u) {
            std::string unit = ReadName(r, names);
            const std::uint32_t firstLine = r.U32(), start = r.U32(), size = r.U32(), programLength = r.U32();
            if (rva < start || rva - start >= size) {
                r.Skip(programLength);
                continue;
            }
            if (unit.find('.') == std::string::npos && (!Enciphered(names) || names.Key)) unit += ".cpp";
            TByteReader program(r.Take(programLength));
            TSourceLocation where;
            where.Unit = unit;
            std::uint32_t line = firstLine, address = start, procedureLine = firstLine;
            auto found = [&](std::uint32_t from, std::uint32_t to, std::uint32_t atLine) {
                if (rva < from || rva >= to) return false;
                where.Line = atLine;
                where.Offset = atLine > procedureLine ? atLine - procedureLine : 0;
                out = where;
                return true;
            };
            TEntry e;
            while (program.Remaining() > 0) {
                ReadEntry(program, names.Version, e);
                const std::uint32_t from = address, fromLine = line;
                line += e.line;
                address += e.address;
                if (found(from, address, fromLine)) return true;
                if (e.newProcedure) {
                    SetProcedure(ReadName(program, names), where);
                    procedureLine = line;
                }
            }
            return found(address, start + size, line);
        }
    } catch (const EReadError&) {
    }
    return false;
}
