/*
 * Walks every unit of .debug_info in order and builds one TDwarfProgram. Each compilation unit's
 * line program is decoded once, and its rows are rewritten to file indices shared by the whole
 * program. Each inlined-subroutine entry with a call file becomes one TInlinedCall per non-empty
 * address range. Build reads the unit headers, Unit walks the entries with a stack of nesting
 * levels, and InlinedCall resolves ranges through RangeList. One counter runs across all units and
 * gives each call its Order. Line programs are cached by offset, so units that share one add its
 * sequences only once.
 */
#include "tools/debugdata/dwarf_units.h"

#include <map>
#include <optional>
#include <unordered_map>

#include "tools/debugdata/dwarf_lines.h"

namespace {

// Unit types with more header after the abbreviation offset.
namespace ut {
constexpr std::uint8_t type = 2, skeleton = 4, split_compile = 5, split_type = 6;
}
namespace rle {
// Kinds of a DWARF 5 range list entry: the first byte of each entry, which RangeList switches on.
constexpr std::uint8_t end_of_list = 0, base_addressx = 1, startx_endx = 2, startx_length = 3, offset_pair = 4,
                       base_address = 5, start_end = 6, start_length = 7;
}

// A half-open address range; InlinedCall drops any whose High is not above Low.
struct TRange {
    std::uint64_t Low, High;
};

// Holds the output and the caches while Build walks the sections; Build moves the program out, so
// one builder serves one call.
class TProgramBuilder {
public:
    explicit TProgramBuilder(const TDwarfSections& s) : s_(s) {}

    TDwarfProgram Build() {
        TByteReader units(s_.Info);
        std::uint64_t order = 0;
        while (units.Remaining() > 0) {
            const std::size_t unitOffset = units.Position();
            TFormContext c;
            c.Sections = &s_;
            // r covers only this unit's bytes while units steps on to the next unit; a fresh
            // TFormContext per unit keeps one unit's bases out of the next.
            TByteReader r(ReadUnitBytes(units, c.Offsets64));
            c.Version = r.U16();
            std::uint64_t abbrevOffset = 0;
            // Version 5 puts a unit type and the address size before the abbreviation offset;
            // versions 2 to 4 put the offset first.
            if (c.Version >= 5) {
                const std::uint8_t type = r.U8();
                c.AddressSize = r.U8();
                abbrevOffset = ReadOffset(r, c.Offsets64);
                // Type units carry an 8-byte signature and a type offset, skeleton and split units
                // an 8-byte id; these are skipped so r stands at the first entry.
                if (type == ut::type || type == ut::split_type) {
                    r.Skip(8);
                    ReadOffset(r, c.Offsets64);
                } else if (type == ut::skeleton || type == ut::split_compile) {
                    r.Skip(8);
                }
            } else if (c.Version >= 2) {
                abbrevOffset = ReadOffset(r, c.Offsets64);
                c.AddressSize = r.U8();
            } else {
                // Units below version 2 are passed over; their bytes are already taken from units.
                continue;
            }
            Unit(r, c, ReadAbbrevTable(s_.Abbrev, abbrevOffset), unitOffset, order);
        }
        return std::move(program_);
    }

private:
    // What this reader takes from one entry.
    struct TEntry {
        std::optional<std::uint64_t> Low, High, Ranges, CallFile, StmtList;
        bool HighIsLength = false, RangesIndexed = false;
        std::uint64_t CallLine = 0, RnglistsBase = 0;
        std::string_view CompDir;
    };

    // Every attribute is read, even the ignored ones, so that r ends at the next entry. The base
    // attributes go straight into c, where later indexed forms of the same unit use them.
    TEntry ReadEntry(TByteReader& r, TFormContext& c, const TAbbrev& a) {
        TEntry e;
        for (const TAbbrevAttribute& at : a.Attributes) {
            const TFormValue v = ReadForm(r, at.Form, c, at.ImplicitConst);
            switch (at.Name) {
            case dw::AT_low_pc: e.Low = v.Number; break;
            case dw::AT_high_pc:
                e.High = v.Number;
                // A constant high_pc is a length from low_pc: low 0x401000 with high 0x20 gives
                // 0x401000 to 0x401020.
                e.HighIsLength = !v.IsAddress;
                break;
            case dw::AT_ranges:
                e.Ranges = v.Number;
                // Only rnglistx gives an index into the offsets table at rnglists_base; other
                // forms give an offset into the section itself.
                e.RangesIndexed = at.Form == dw::FORM_rnglistx;
                break;
            case dw::AT_call_file: e.CallFile = v.Number; break;
            case dw::AT_call_line: e.CallLine = v.Number; break;
            case dw::AT_stmt_list: e.StmtList = v.Number; break;
            case dw::AT_comp_dir: e.CompDir = v.Text; break;
            case dw::AT_str_offsets_base: c.StrOffsetsBase = v.Number; break;
            case dw::AT_addr_base: c.AddrBase = v.Number; break;
            case dw::AT_rnglists_base: e.RnglistsBase = v.Number; break;
            }
        }
        return e;
    }

    struct TUnit {
        std::vector<TFileIndex> Files;  // the unit's file numbers in the program's list
        std::uint64_t Base = 0, RnglistsBase = 0;
    };
    // The inlined call that the entries of a nesting level lie in (-1:
    // none) and how deep it is.
    struct TLevel {
        std::int64_t Call;
        std::uint32_t Depth;
    };

    // One compilation unit: its line table (the unit's own entry comes
    // first), then every inlined call among its entries.
    void Unit(TByteReader& r, TFormContext& c, const std::map<std::uint64_t, TAbbrev>& abbrevs, std::size_t unitOffset,
              std::uint64_t& order) {
        // Code 0 is the null entry that closes a list of children; it comes back as nullptr.
        auto next = [&]() -> const TAbbrev* {
            const std::uint64_t code = ReadULeb(r);
            if (code == 0) return nullptr;
            auto found = abbrevs.find(code);
            if (found == abbrevs.end())
                throw EReadError("unknown abbreviation in the unit at " + std::to_string(unitOffset));
            return &found->second;
        };
        const TAbbrev* first = next();
        if (!first) return;
        const TEntry unit = ReadEntry(r, c, *first);
        TUnit u;
        // The unit's low_pc is the first base of its range lists; without one the base is 0.
        u.Base = unit.Low.value_or(0);
        u.RnglistsBase = unit.RnglistsBase;
        if (unit.StmtList) u.Files = LineTable(*unit.StmtList, unit.CompDir);
        // The unit's own entry takes an Order too, so Order counts every entry from the start of
        // .debug_info.
        ++order;
        if (!first->HasChildren) return;
        // One TLevel per open list of children; the null entry that closes the unit's list empties
        // the stack and ends the walk.
        std::vector<TLevel> levels{{-1, 0}};
        while (r.Remaining() > 0 && !levels.empty()) {
            const TAbbrev* a = next();
            if (!a) {
                levels.pop_back();
                continue;
            }
            TLevel level = levels.back();
            // A function starts a new chain: calls inlined into it count depth from it and have no
            // parent outside it.
            if (a->Tag == dw::TAG_subprogram) level = {-1, 0};
            const TEntry e = ReadEntry(r, c, *a);
            // An inlined entry without a call file adds no call, and its children keep the level
            // around it.
            if (a->Tag == dw::TAG_inlined_subroutine && e.CallFile) level = InlinedCall(c, u, e, level, order);
            ++order;
            if (a->HasChildren) levels.push_back(level);
        }
    }

    // Adds the ranges of an inlined call; gives the level of the entries
    // inside it.
    TLevel InlinedCall(const TFormContext& c, const TUnit& u, const TEntry& e, TLevel around, std::uint64_t order) {
        std::vector<TRange> ranges;
        if (e.Ranges) {
            ranges = RangeList(c, e.RangesIndexed ? IndexedRangeList(c, u.RnglistsBase, *e.Ranges) : *e.Ranges, u.Base);
        } else if (e.Low && e.High) {
            ranges.push_back({*e.Low, e.HighIsLength ? *e.Low + *e.High : *e.High});
        }
        const std::int64_t firstRange = static_cast<std::int64_t>(program_.Calls.size());
        for (const TRange& range : ranges) {
            if (range.High <= range.Low) continue;
            TInlinedCall call;
            call.Low = range.Low;
            call.High = range.High;
            // A call stored at index 7 with depth 1 gives its children the level {7, 1}; a call
            // inside it then gets Depth 2 and Parent 7.
            call.Depth = around.Depth + 1;
            // A call file beyond the unit's list gets the empty path: call_file 3 with two files
            // gives it.
            call.File = *e.CallFile < u.Files.size() ? u.Files[*e.CallFile] : Intern("");
            call.Line = static_cast<std::uint32_t>(e.CallLine);
            call.Parent = around.Call;
            call.Order = order;
            program_.Calls.push_back(call);
        }
        // If every range was empty, the entry is transparent: its children keep the enclosing
        // level.
        if (static_cast<std::int64_t>(program_.Calls.size()) == firstRange) return around;
        return {firstRange, around.Depth + 1};
    }

    // Reads the unit's line table into the program; gives the program's
    // index of each of the unit's file numbers.
    std::vector<TFileIndex> LineTable(std::uint64_t offset, std::string_view compDir) {
        // A cached offset returns its file list without adding sequences again; the compilation
        // directory of the first unit is the one used.
        auto known = tables_.find(offset);
        if (known != tables_.end()) return known->second;
        TDwarfLineTable table = ReadLineTable(s_, offset, compDir);
        std::vector<TFileIndex> files;
        for (const std::string& f : table.Files) files.push_back(Intern(f));
        for (TDwarfSequence& seq : table.Sequences) {
            TSourceSequence out;
            out.End = seq.End;
            for (const TDwarfRow& row : seq.Rows)
                out.Rows.push_back({row.Address, row.File < files.size() ? files[row.File] : Intern(""), row.Line});
            program_.Sequences.push_back(std::move(out));
        }
        return tables_[offset] = files;
    }

    TFileIndex Intern(const std::string& path) {
        // A path seen before keeps its first index; a new one takes the next index of
        // program_.Files.
        auto [it, added] = fileIndex_.try_emplace(path, static_cast<TFileIndex>(program_.Files.size()));
        if (added) program_.Files.push_back(path);
        return it->second;
    }

    std::uint64_t IndexedRangeList(const TFormContext& c, std::uint64_t rnglistsBase, std::uint64_t index) {
        TByteReader r(s_.RngLists);
        // One offset per index, relative to the base: base 0x0C, index 2 and 4-byte offsets read
        // at 0x14 and give 0x0C plus the value there.
        r.Skip(rnglistsBase + index * (c.Offsets64 ? 8 : 4));
        return rnglistsBase + ReadOffset(r, c.Offsets64);
    }

    std::vector<TRange> RangeList(const TFormContext& c, std::uint64_t offset, std::uint64_t base) {
        std::vector<TRange> ranges;
        if (c.Version < 5) {
            // Pairs of addresses; an all-ones start sets the base.
            const std::uint64_t ones =
                c.AddressSize == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * c.AddressSize)) - 1;
            // Each pair is added to the current base, which starts as the unit's low_pc; with
            // 4-byte addresses the all-ones start is 0xFFFFFFFF.
            TByteReader r(s_.Ranges);
            r.Skip(offset);
            for (;;) {
                const std::uint64_t a = ReadAddress(r, c.AddressSize), b = ReadAddress(r, c.AddressSize);
                if (a == 0 && b == 0) return ranges;
                if (a == ones)
                    base = b;
                else
                    ranges.push_back({base + a, base + b});
            }
        }
        // Reads entry index of .debug_addr from addr_base: 4-byte addresses with base 8 put index
        // 2 at 16.
        auto indexed = [&](std::uint64_t index) {
            TByteReader r(s_.Addr);
            r.Skip(c.AddrBase + index * c.AddressSize);
            return ReadAddress(r, c.AddressSize);
        };
        TByteReader r(s_.RngLists);
        r.Skip(offset);
        for (;;) {
            const std::uint8_t kind = r.U8();
            switch (kind) {
            case rle::end_of_list: return ranges;
            // Only offset_pair adds the base; the other kinds give absolute addresses.
            case rle::base_addressx: base = indexed(ReadULeb(r)); break;
            case rle::startx_endx: {
                const std::uint64_t a = indexed(ReadULeb(r));
                ranges.push_back({a, indexed(ReadULeb(r))});
                break;
            }
            case rle::startx_length: {
                const std::uint64_t a = indexed(ReadULeb(r));
                ranges.push_back({a, a + ReadULeb(r)});
                break;
            }
            case rle::offset_pair: {
                const std::uint64_t a = ReadULeb(r);
                ranges.push_back({base + a, base + ReadULeb(r)});
                break;
            }
            case rle::base_address: base = ReadAddress(r, c.AddressSize); break;
            case rle::start_end: {
                const std::uint64_t a = ReadAddress(r, c.AddressSize);
                ranges.push_back({a, ReadAddress(r, c.AddressSize)});
                break;
            }
            case rle::start_length: {
                const std::uint64_t a = ReadAddress(r, c.AddressSize);
                ranges.push_back({a, a + ReadULeb(r)});
                break;
            }
            // An unknown kind has no known length, so the list can't be read on and the whole read
            // fails.
            default: throw EReadError("unknown range list entry " + std::to_string(kind));
            }
        }
    }

    // The sections are referenced, not copied, and must outlive the builder.
    const TDwarfSections& s_;
    TDwarfProgram program_;
    std::unordered_map<std::string, TFileIndex> fileIndex_;
    std::map<std::uint64_t, std::vector<TFileIndex>> tables_;
};

}  // namespace

// Each call decodes all of .debug_info afresh with a new builder.
TDwarfProgram ReadDwarfProgram(const TDwarfSections& sections) { return TProgramBuilder(sections).Build(); }
