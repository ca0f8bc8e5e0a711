/*
 * Reads a module's unit records to map an address, relative to the module's base, onto unit,
 * class, procedure, line and offset. It also checks a debug key against the stored check value.
 * LookupSourceLocation walks the units in order and skips any whose range misses the address. It
 * then replays the matching unit's line program, moving line and address by each entry's deltas
 * until one step covers the address. ReadName and DecodeOne undo whatever scramble or cipher the
 * data version calls for.
 */
#include "crash/capture/callstack/debug_data.h"

#include <vector>

#include "crash/delivery/base64.h"
#include "rt/byte_io.h"

namespace {

bool Enciphered(const TDebugNames& names) { return DebugNamesEnciphered(names.Version); }

// Below version 500 each byte is XORed with kDebugNameScramble; with an accepted key the name is
// deciphered in place; without one the raw bytes come back as "?" plus Base64.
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

// The parts of a chained name are joined with ".".
std::string ReadName(TByteReader& r, const TDebugNames& names) {
    std::string result;
    const std::vector<std::string_view> parts = ReadNameParts(r, names.Version);
    // Each part is decoded on its own, so parts "A" and "B" give "A.B".
    for (std::size_t i = 0; i < parts.size(); ++i) result += (i ? "." : "") + DecodeOne(parts[i], names);
    return result;
}

// "TForm.Run" splits at the first dot into Class "TForm" and Procedure "Run"; with no dot, Class
// is cleared.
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
    // Only a value of exactly the check size can be deciphered and compared.
    if (checkValue.size() != kDebugKeyCheckSize) return false;
    std::string plain(kDebugKeyCheckSize, '\0');
    Decrypt(key, checkValue.data(), plain.data(), plain.size());
    return TByteReader(plain).U32() == kDebugKeyCheck;
}

bool LookupSourceLocation(std::string_view units, const TDebugNames& names, std::uint32_t rva, TSourceLocation& out) {
    // Data that ends early or lies about its lengths raises inside; it finds
    // nothing.
    try {
        TByteReader r(units);
        const std::uint32_t count = ReadUnitCount(r, names.Version);
        for (std::uint32_t u = 0; u < count; ++u) {
            std::string unit = ReadName(r, names);
            const TDebugUnitHeader h = ReadUnitHeader(r);
            // Subtracting before comparing keeps Start + Size from wrapping: with Start 0x1000 and
            // Size 0x200, rva 0x11FF is inside and 0x1200 is not.
            if (rva < h.Start || rva - h.Start >= h.Size) {
                r.Skip(h.ProgramLength);
                continue;
            }
            // ".cpp" is added only to readable names, never to a "?"-Base64 one.
            if (unit.find('.') == std::string::npos && (!Enciphered(names) || names.Key)) unit += ".cpp";
            TByteReader program(r.Take(h.ProgramLength));
            TSourceLocation where;
            where.Unit = unit;
            std::uint32_t line = h.FirstLine, address = h.Start, procedureLine = h.FirstLine;
            // A step covers [from, to); to is 64-bit so a unit's end cannot wrap. Offset counts
            // lines from the procedure's first line, and is 0 at or above it.
            auto found = [&](std::uint32_t from, std::uint64_t to, std::uint32_t atLine) {
                if (rva < from || rva >= to) return false;
                where.Line = atLine;
                where.Offset = atLine > procedureLine ? atLine - procedureLine : 0;
                out = where;
                return true;
            };
            TDebugLineEntry e;
            while (program.Remaining() > 0) {
                ReadLineEntry(program, names.Version, e);
                const std::uint32_t from = address, fromLine = line;
                line += e.LineDelta;
                address += e.AddressDelta;
                if (found(from, address, fromLine)) return true;
                // The procedure name follows its entry and holds from the new line on.
                if (e.NewProcedure) {
                    SetProcedure(ReadName(program, names), where);
                    procedureLine = line;
                }
            }
            // Only this unit covers rva; its tail after the last entry belongs to the last line.
            return found(address, std::uint64_t{h.Start} + h.Size, line);
        }
    } catch (const EReadError&) {
    }
    return false;
}
