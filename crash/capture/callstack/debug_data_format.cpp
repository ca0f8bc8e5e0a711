/*
 * Reads and writes the byte-level pieces of debug data: the check value split from the unit
 * records, the unit count, chained names, unit headers and packed line-program entries. Each
 * reader has a matching writer, so the build-time tool and the lookup agree on the layout. The
 * data version decides which optional fields exist. Line entries come in 8-, 16- and 32-bit forms
 * plus a wide escape, and WriteLineEntry picks the shortest form that holds the deltas.
 */
#include "crash/capture/callstack/debug_data_format.h"

#include <algorithm>

namespace {

// The 32-bit entry, shifted right by 4, that announces two 16-bit deltas.
constexpr std::uint32_t kWideEscape = 0x0FFEFFFE;
// The 32-bit entry's address field when the address does not move.
constexpr std::uint32_t kNoAddressMove = 0xFFF;

}  // namespace

TDebugDataParts SplitDebugData(std::string_view block, std::uint16_t version) {
    // Without enciphering there is no check value, so the whole block is units.
    if (!DebugNamesEnciphered(version)) return {{}, block};
    // The short block becomes the check value, which DebugKeyAccepted rejects for its size, and
    // the empty units make any lookup find nothing.
    if (block.size() < kDebugKeyCheckSize) return {block, {}};
    return {block.substr(0, kDebugKeyCheckSize), block.substr(kDebugKeyCheckSize)};
}

std::uint32_t ReadUnitCount(TByteReader& r, std::uint16_t version) {
    // The skipped block is a U32 length followed by that many bytes.
    if (DebugHasSkippedBlock(version)) r.Skip(r.U32());
    return r.U32();
}

void WriteUnitCount(std::string& out, std::uint32_t count, std::uint16_t version) {
    // The writer always stores an empty skipped block, a zero length.
    if (DebugHasSkippedBlock(version)) PutU32(out, 0);
    PutU32(out, count);
}

std::vector<std::string_view> ReadNameParts(TByteReader& r, std::uint16_t version) {
    std::vector<std::string_view> parts;
    for (int i = 0; i < kDebugMaxNameParts; ++i) {
        std::uint32_t length = r.U8();
        // Only chaining versions treat the top bit as a flag; older ones use all 8 bits, allowing
        // 255-byte parts.
        const bool more = DebugNamesChained(version) && (length & 0x80);
        // A length byte of 0x83 gives a 3-byte part with another part after it.
        if (more) length &= 0x7F;
        parts.push_back(r.Take(length));
        if (!more) break;
    }
    return parts;
}

void WriteNameParts(std::string& out, const std::vector<std::string>& parts, std::uint16_t version) {
    // Versions without chains store the first part only.
    const std::size_t count = DebugNamesChained(version) ? parts.size() : std::min<std::size_t>(parts.size(), 1);
    const std::size_t limit = DebugNamePartLimit(version);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view part = std::string_view(parts[i]).substr(0, limit);
        // Every part but the last sets the top bit, which tells the reader to continue.
        PutU8(out, static_cast<std::uint8_t>(part.size() | (i + 1 < count ? 0x80 : 0)));
        out += part;
    }
    // Even with no parts, one empty part is written so a reader always finds a length byte.
    if (count == 0) PutU8(out, 0);
}

TDebugUnitHeader ReadUnitHeader(TByteReader& r) {
    TDebugUnitHeader h;
    h.FirstLine = r.U32();
    h.Start = r.U32();
    h.Size = r.U32();
    h.ProgramLength = r.U32();
    return h;
}

void WriteUnitHeader(std::string& out, const TDebugUnitHeader& h) {
    PutU32(out, h.FirstLine);
    PutU32(out, h.Start);
    PutU32(out, h.Size);
    PutU32(out, h.ProgramLength);
}

// Flags byte: bit 0 clear: 8 bits, line 6-7, address 1-5. Bit 0 set, bit 1
// clear: 8 bits starting a procedure, line 5-7, address 2-4. Bits 0 and 1
// set: bit 2 starts a procedure; bit 3 clear: 16 bits, address 4-10, line
// 11-15; bit 3 set: 32 bits, shifted right by 4: line 0-15, address 16-27.
// Every field holds its delta less one.
void ReadLineEntry(TByteReader& r, std::uint16_t version, TDebugLineEntry& e) {
    const std::uint32_t flags = r.U8();
    e.NewProcedure = false;
    // Flags 0x46 give line delta (0x46 >> 6 & 3) + 1 = 2 and address delta (0x46 >> 1 & 0x1F) + 1
    // = 4.
    if (!(flags & 1)) {
        e.LineDelta = (flags >> 6 & 3) + 1;
        e.AddressDelta = (flags >> 1 & 0x1F) + 1;
    } else if (!(flags & 2)) {
        e.NewProcedure = true;
        e.LineDelta = (flags >> 5 & 7) + 1;
        e.AddressDelta = (flags >> 2 & 7) + 1;
    } else if (!(flags & 8)) {
        // The flags byte is the low byte and the next byte the high one.
        const std::uint32_t v = flags | static_cast<std::uint32_t>(r.U8()) << 8;
        e.NewProcedure = v & 4;
        e.AddressDelta = (v >> 4 & 0x7F) + 1;
        e.LineDelta = (v >> 11 & 0x1F) + 1;
    } else {
        const std::uint32_t v =
            (flags | static_cast<std::uint32_t>(r.U8()) << 8 | static_cast<std::uint32_t>(r.U16()) << 16) >> 4;
        e.NewProcedure = flags & 4;
        // The escape applies only where the version has wide entries; older versions read the same
        // bits as ordinary deltas.
        if (v == kWideEscape && DebugHasWideEntries(version)) {
            e.LineDelta = r.U16() + 1u;
            e.AddressDelta = r.U16() + 1u;
        } else {
            e.LineDelta = (v & 0xFFFF) + 1;
            const std::uint32_t a = v >> 16 & 0xFFF;
            // The value 0xFFF in the address field means no move, so this form carries address
            // deltas 0 to 4095.
            e.AddressDelta = a == kNoAddressMove ? 0 : a + 1;
        }
    }
}

bool WriteLineEntry(std::string& out, std::uint16_t version, const TDebugLineEntry& e) {
    const std::uint32_t line = e.LineDelta, address = e.AddressDelta, np = e.NewProcedure ? 1 : 0;
    if (line < 1 || line > 0x10000 || address > 0x10000) return false;
    // The forms are tried shortest first; an address delta of 0 fits only the 32-bit and wide
    // forms.
    if (!np && line <= 4 && address >= 1 && address <= 32) {
        PutU8(out, static_cast<std::uint8_t>((line - 1) << 6 | (address - 1) << 1));
        return true;
    }
    if (np && line <= 8 && address >= 1 && address <= 8) {
        PutU8(out, static_cast<std::uint8_t>(1 | (address - 1) << 2 | (line - 1) << 5));
        return true;
    }
    if (line <= 32 && address >= 1 && address <= 128) {
        PutU16(out, static_cast<std::uint16_t>(3 | np << 2 | (address - 1) << 4 | (line - 1) << 11));
        return true;
    }
    // A delta of 4096 would also give 0xFFF, so the next test sends it wide.
    const std::uint32_t field = address == 0 ? kNoAddressMove : address - 1;
    const std::uint32_t v = field << 16 | (line - 1);
    // Wide when the field exceeds 12 bits, when it clashes with the no-move marker, or when it
    // equals the escape on versions that read one.
    const bool wide = field > kNoAddressMove || (field == kNoAddressMove && address != 0) ||
                      (v == kWideEscape && DebugHasWideEntries(version));
    if (!wide) {
        PutU32(out, 0xB | np << 2 | v << 4);
        return true;
    }
    // The wide form stores the delta less one, so it cannot hold 0, and older versions have no
    // wide form.
    if (!DebugHasWideEntries(version) || address == 0) return false;
    PutU32(out, 0xB | np << 2 | kWideEscape << 4);
    PutU16(out, static_cast<std::uint16_t>(line - 1));
    PutU16(out, static_cast<std::uint16_t>(address - 1));
    return true;
}
