/*
 * Decodes the primitive DWARF encodings: little-endian fixed-width integers, LEB128 numbers, unit
 * lengths with their 32- or 64-bit offset switch, attribute values by form, and abbreviation
 * tables. ReadForm takes a TFormContext filled from the enclosing unit, and it resolves indexed
 * strings and addresses through .debug_str_offsets and .debug_addr using that unit's bases, so
 * those bases must be in the context before any strx or addrx form is read. Every read advances
 * the caller's TByteReader, so a value must be consumed even when it is not wanted, or the
 * attributes after it would be read from the wrong bytes.
 */
#include "tools/debugdata/dwarf_forms.h"

namespace {

// Assembles width bytes little-endian, the last byte being the most significant: bytes 0x34 0x12
// with width 2 give 0x1234. Width 3 serves the strx3 and addrx3 forms.
std::uint64_t Unsigned(TByteReader& r, int width) {
    std::uint64_t v = 0;
    std::string_view b = r.Take(static_cast<std::size_t>(width));
    for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[static_cast<std::size_t>(i)]);
    return v;
}

// The result excludes the terminating NUL; an offset past the section or a string that runs to the
// section's end without a NUL raises EReadError instead of reading beyond it.
std::string_view CString(std::string_view section, std::uint64_t offset) {
    if (offset >= section.size()) throw EReadError("string offset outside its section");
    const std::size_t end = section.find('\0', offset);
    if (end == std::string_view::npos) throw EReadError("string without its end");
    return section.substr(offset, end - offset);
}

// The entry width follows the unit's offset size: with base 8 in a 32-bit unit, index 2 reads the
// 4-byte offset at 8 + 2 * 4 = 16 and then the string at that offset of .debug_str.
std::string_view IndexedString(const TFormContext& c, std::uint64_t index) {
    const std::size_t width = c.Offsets64 ? 8 : 4;
    TByteReader r(c.Sections->StrOffsets);
    r.Skip(c.StrOffsetsBase + index * width);
    return CString(c.Sections->Str, ReadOffset(r, c.Offsets64));
}

// The same scheme over .debug_addr, with entries as wide as the unit's addresses.
std::uint64_t IndexedAddress(const TFormContext& c, std::uint64_t index) {
    TByteReader r(c.Sections->Addr);
    r.Skip(c.AddrBase + index * c.AddressSize);
    return ReadAddress(r, c.AddressSize);
}

}  // namespace

// Seven bits per byte, lowest group first, while the top bit is set: 0xE5 0x8E 0x26 give 101 + 14
// * 128 + 38 * 16384 = 624485. Groups beyond 64 bits are dropped, but their bytes are still
// consumed.
std::uint64_t ReadULeb(TByteReader& r) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = r.U8();
        if (shift < 64) v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

// Like ReadULeb, then sign-extended from bit 0x40 of the last byte: the single byte 0x7F gives
// 0x7F with shift 7, and the fill of ones above bit 7 makes it -1.
std::int64_t ReadSLeb(TByteReader& r) {
    std::uint64_t v = 0;
    int shift = 0;
    std::uint8_t b;
    do {
        b = r.U8();
        if (shift < 64) v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40)) v |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(v);
}

// 0xFFFFFFFF marks the 64-bit format, with the real length in the next 8 bytes; 0xFFFFFFF0 to
// 0xFFFFFFFE are reserved. r ends up past the whole unit, ready for the next one.
std::string_view ReadUnitBytes(TByteReader& r, bool& offsets64) {
    std::uint64_t length = r.U32();
    offsets64 = length == 0xFFFFFFFF;
    if (offsets64)
        length = Unsigned(r, 8);
    else if (length >= 0xFFFFFFF0)
        throw EReadError("reserved unit length");
    return r.Take(static_cast<std::size_t>(length));
}

std::uint64_t ReadOffset(TByteReader& r, bool offsets64) { return Unsigned(r, offsets64 ? 8 : 4); }

std::uint64_t ReadAddress(TByteReader& r, std::uint8_t size) { return Unsigned(r, size); }

// Each lambda sets its flag and returns a copy of v. Block, exprloc and data16 forms are only
// skipped and give a value with no flag set; sdata keeps its two's complement bits in Number.
TFormValue ReadForm(TByteReader& r, std::uint64_t form, const TFormContext& c, std::int64_t implicitConst) {
    TFormValue v;
    auto number = [&](std::uint64_t n) {
        v.Number = n;
        return v;
    };
    auto constant = [&](std::uint64_t n) {
        v.IsConstant = true;
        return number(n);
    };
    auto address = [&](std::uint64_t n) {
        v.IsAddress = true;
        return number(n);
    };
    auto text = [&](std::string_view s) {
        v.IsText = true;
        v.Text = s;
        return v;
    };
    switch (form) {
    case dw::FORM_addr: return address(ReadAddress(r, c.AddressSize));
    case dw::FORM_block2: r.Skip(Unsigned(r, 2)); return v;
    case dw::FORM_block4: r.Skip(Unsigned(r, 4)); return v;
    case dw::FORM_data2: return constant(Unsigned(r, 2));
    case dw::FORM_data4: return constant(Unsigned(r, 4));
    case dw::FORM_data8: return constant(Unsigned(r, 8));
    // Takes one byte at a time so a missing NUL raises an error from the reader; the bytes are
    // consecutive, so the view from start covers exactly the length bytes before the NUL.
    case dw::FORM_string: {
        const char* start = r.Take(1).data();
        std::size_t length = 0;
        for (char ch = *start; ch != '\0'; ch = r.Take(1)[0]) ++length;
        return text(std::string_view(start, length));
    }
    case dw::FORM_block: r.Skip(ReadULeb(r)); return v;
    case dw::FORM_block1: r.Skip(r.U8()); return v;
    case dw::FORM_data1: return constant(r.U8());
    case dw::FORM_flag: return constant(r.U8());
    case dw::FORM_sdata: return constant(static_cast<std::uint64_t>(ReadSLeb(r)));
    case dw::FORM_strp: return text(CString(c.Sections->Str, ReadOffset(r, c.Offsets64)));
    case dw::FORM_udata: return constant(ReadULeb(r));
    // In version 2 a ref_addr is address-sized; from version 3 it is offset-sized.
    case dw::FORM_ref_addr: return number(c.Version <= 2 ? ReadAddress(r, c.AddressSize) : ReadOffset(r, c.Offsets64));
    case dw::FORM_ref1: return number(r.U8());
    case dw::FORM_ref2: return number(Unsigned(r, 2));
    case dw::FORM_ref4: return number(Unsigned(r, 4));
    case dw::FORM_ref8: return number(Unsigned(r, 8));
    case dw::FORM_ref_udata: return number(ReadULeb(r));
    // The real form code comes inline as a ULEB before the value, so the value is read by
    // recursing with it.
    case dw::FORM_indirect: return ReadForm(r, ReadULeb(r), c, implicitConst);
    case dw::FORM_sec_offset: return number(ReadOffset(r, c.Offsets64));
    case dw::FORM_exprloc: r.Skip(ReadULeb(r)); return v;
    case dw::FORM_flag_present: return constant(1);
    case dw::FORM_strx: return text(IndexedString(c, ReadULeb(r)));
    case dw::FORM_addrx: return address(IndexedAddress(c, ReadULeb(r)));
    case dw::FORM_ref_sup4: return number(Unsigned(r, 4));
    // Offsets into a supplementary or alternate file are returned as plain numbers, not resolved
    // to text.
    case dw::FORM_strp_sup: return number(ReadOffset(r, c.Offsets64));
    case dw::FORM_data16: r.Skip(16); return v;
    case dw::FORM_line_strp: return text(CString(c.Sections->LineStr, ReadOffset(r, c.Offsets64)));
    case dw::FORM_ref_sig8: return number(Unsigned(r, 8));
    case dw::FORM_implicit_const: return constant(static_cast<std::uint64_t>(implicitConst));
    case dw::FORM_loclistx: return number(ReadULeb(r));
    case dw::FORM_rnglistx: return number(ReadULeb(r));
    case dw::FORM_ref_sup8: return number(Unsigned(r, 8));
    case dw::FORM_strx1: return text(IndexedString(c, r.U8()));
    case dw::FORM_strx2: return text(IndexedString(c, Unsigned(r, 2)));
    case dw::FORM_strx3: return text(IndexedString(c, Unsigned(r, 3)));
    case dw::FORM_strx4: return text(IndexedString(c, Unsigned(r, 4)));
    case dw::FORM_addrx1: return address(IndexedAddress(c, r.U8()));
    case dw::FORM_addrx2: return address(IndexedAddress(c, Unsigned(r, 2)));
    case dw::FORM_addrx3: return address(IndexedAddress(c, Unsigned(r, 3)));
    case dw::FORM_addrx4: return address(IndexedAddress(c, Unsigned(r, 4)));
    case dw::FORM_GNU_addr_index: return address(IndexedAddress(c, ReadULeb(r)));
    case dw::FORM_GNU_str_index: return text(IndexedString(c, ReadULeb(r)));
    case dw::FORM_GNU_ref_alt: return number(ReadOffset(r, c.Offsets64));
    case dw::FORM_GNU_strp_alt: return number(ReadOffset(r, c.Offsets64));
    }
    throw EReadError("unknown attribute form " + std::to_string(form));
}

// Reads entries until code 0. Each entry holds a tag, a children byte and name and form pairs
// ended by 0, 0; an implicit_const pair carries its signed value here, because the entries that
// use it carry no bytes for it.
std::map<std::uint64_t, TAbbrev> ReadAbbrevTable(std::string_view abbrev, std::uint64_t offset) {
    std::map<std::uint64_t, TAbbrev> table;
    TByteReader r(abbrev);
    r.Skip(offset);
    for (;;) {
        const std::uint64_t code = ReadULeb(r);
        if (code == 0) return table;
        TAbbrev& a = table[code];
        a.Tag = ReadULeb(r);
        a.HasChildren = r.U8() != 0;
        for (;;) {
            TAbbrevAttribute at;
            at.Name = ReadULeb(r);
            at.Form = ReadULeb(r);
            if (at.Name == 0 && at.Form == 0) break;
            if (at.Form == dw::FORM_implicit_const) at.ImplicitConst = ReadSLeb(r);
            a.Attributes.push_back(at);
        }
    }
}
