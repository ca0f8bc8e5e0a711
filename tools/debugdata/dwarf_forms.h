#pragma once
// The building blocks of DWARF (versions 2 to 5) that the line programs and
// the debug information share: variable-length numbers, unit lengths,
// attribute forms and abbreviation tables.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "rt/byte_io.h"

// The DWARF sections of a program; a missing one is empty.
struct TDwarfSections {
    std::string_view Info, Abbrev, Line, Str, LineStr, Ranges, RngLists, Addr, StrOffsets;
};

std::uint64_t ReadULeb(TByteReader& r);
std::int64_t ReadSLeb(TByteReader& r);
// A unit's initial length: the unit's bytes after it, and whether it uses
// 64-bit offsets.
std::string_view ReadUnitBytes(TByteReader& r, bool& offsets64);
std::uint64_t ReadOffset(TByteReader& r, bool offsets64);
std::uint64_t ReadAddress(TByteReader& r, std::uint8_t size);

// What the reading of a form depends on, from the unit it lies in.
struct TFormContext {
    const TDwarfSections* Sections = nullptr;
    std::uint16_t Version = 5;
    std::uint8_t AddressSize = 4;
    bool Offsets64 = false;
    std::uint64_t StrOffsetsBase = 0;  // DW_AT_str_offsets_base of the unit
    std::uint64_t AddrBase = 0;        // DW_AT_addr_base of the unit
};

// An attribute's value: a number (constants, addresses, references,
// offsets, indices resolved where the unit allows) or a string.
struct TFormValue {
    std::uint64_t Number = 0;
    std::string_view Text;
    bool IsText = false;
    bool IsAddress = false;   // DW_FORM_addr and the address indices
    bool IsConstant = false;  // the data forms and implicit_const
};

// Reads (or, for what is not needed, passes over) one value of a form.
// Raises EReadError for a form it does not know.
TFormValue ReadForm(TByteReader& r, std::uint64_t form, const TFormContext& c, std::int64_t implicitConst = 0);

struct TAbbrevAttribute {
    std::uint64_t Name = 0, Form = 0;
    std::int64_t ImplicitConst = 0;
};
struct TAbbrev {
    std::uint64_t Tag = 0;
    bool HasChildren = false;
    std::vector<TAbbrevAttribute> Attributes;
};
// The abbreviation table at an offset of .debug_abbrev, by code.
std::map<std::uint64_t, TAbbrev> ReadAbbrevTable(std::string_view abbrev, std::uint64_t offset);

// The constants this reader uses, by their DWARF names.
namespace dw {
constexpr std::uint64_t TAG_subprogram = 0x2e, TAG_inlined_subroutine = 0x1d;
constexpr std::uint64_t AT_low_pc = 0x11, AT_high_pc = 0x12, AT_ranges = 0x55, AT_stmt_list = 0x10, AT_comp_dir = 0x1b,
                        AT_call_file = 0x58, AT_call_line = 0x59, AT_str_offsets_base = 0x72, AT_addr_base = 0x73,
                        AT_rnglists_base = 0x74;
enum : std::uint64_t {
    FORM_addr = 0x01,
    FORM_block2 = 0x03,
    FORM_block4 = 0x04,
    FORM_data2 = 0x05,
    FORM_data4 = 0x06,
    FORM_data8 = 0x07,
    FORM_string = 0x08,
    FORM_block = 0x09,
    FORM_block1 = 0x0a,
    FORM_data1 = 0x0b,
    FORM_flag = 0x0c,
    FORM_sdata = 0x0d,
    FORM_strp = 0x0e,
    FORM_udata = 0x0f,
    FORM_ref_addr = 0x10,
    FORM_ref1 = 0x11,
    FORM_ref2 = 0x12,
    FORM_ref4 = 0x13,
    FORM_ref8 = 0x14,
    FORM_ref_udata = 0x15,
    FORM_indirect = 0x16,
    FORM_sec_offset = 0x17,
    FORM_exprloc = 0x18,
    FORM_flag_present = 0x19,
    FORM_strx = 0x1a,
    FORM_addrx = 0x1b,
    FORM_ref_sup4 = 0x1c,
    FORM_strp_sup = 0x1d,
    FORM_data16 = 0x1e,
    FORM_line_strp = 0x1f,
    FORM_ref_sig8 = 0x20,
    FORM_implicit_const = 0x21,
    FORM_loclistx = 0x22,
    FORM_rnglistx = 0x23,
    FORM_ref_sup8 = 0x24,
    FORM_strx1 = 0x25,
    FORM_strx2 = 0x26,
    FORM_strx3 = 0x27,
    FORM_strx4 = 0x28,
    FORM_addrx1 = 0x29,
    FORM_addrx2 = 0x2a,
    FORM_addrx3 = 0x2b,
    FORM_addrx4 = 0x2c,
    FORM_GNU_addr_index = 0x1f01,
    FORM_GNU_str_index = 0x1f02,
    FORM_GNU_ref_alt = 0x1f20,
    FORM_GNU_strp_alt = 0x1f21,
};
}  // namespace dw
