/*
 * Decodes one .debug_line unit into its file names and its address sequences. ReadLineTable reads
 * the header (versions 2 to 5), builds the directory and file lists through JoinSourcePath, then
 * runs the line-number program, adding a row for each special opcode or copy and closing a
 * sequence at each end_sequence. Files are indexed as the program's file register uses them:
 * version 5 lists start at index 0, while earlier versions get an empty entry 0 so that file 1 is
 * index 1. Only address, file and line are tracked; opcodes for the other registers are consumed
 * without effect.
 */
#include "tools/debugdata/dwarf_lines.h"

namespace {

namespace lns {
// Opcodes below the header's opcode base that are not listed here are skipped by their argument
// counts.
constexpr std::uint8_t copy = 1, advance_pc = 2, advance_line = 3, set_file = 4, const_add_pc = 8, fixed_advance_pc = 9;
}
namespace lne {
constexpr std::uint8_t end_sequence = 1, set_address = 2, define_file = 3;
}
namespace lnct {
constexpr std::uint64_t path = 1, directory_index = 2;
}

// A leading slash or backslash, or a drive letter as in "C:", makes a path absolute.
bool IsAbsolute(std::string_view p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

// One content type and form pair of a version 5 entry format.
struct TEntryFormat {
    std::uint64_t Type, Form;
};

// A version 5 table of directories or files: per entry, the fields its
// format names.
template <typename Take>
void ReadEntries(TByteReader& r, const TFormContext& c, Take take) {
    // The format count is a single byte. Every field is read in format order, including those
    // ignored here, to keep the reader aligned; an entry without a path field gives an empty path.
    std::vector<TEntryFormat> format(r.U8());
    for (TEntryFormat& f : format) {
        f.Type = ReadULeb(r);
        f.Form = ReadULeb(r);
    }
    const std::uint64_t count = ReadULeb(r);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view path;
        std::uint64_t directory = 0;
        for (const TEntryFormat& f : format) {
            const TFormValue v = ReadForm(r, f.Form, c);
            if (f.Type == lnct::path) path = v.Text;
            if (f.Type == lnct::directory_index) directory = v.Number;
        }
        take(path, directory);
    }
}

}  // namespace

// Example: directory "C:\src" and name "..\lib\a.c" join to "C:/src/../lib/a.c", whose parts C:,
// src, .., lib, a.c clean to "C:/lib/a.c". A relative path keeps leading "..", while ".." at the
// root of a path starting with "/" is dropped.
std::string JoinSourcePath(std::string_view directory, std::string_view name) {
    std::string joined =
        IsAbsolute(name) || directory.empty() ? std::string(name) : std::string(directory) + "/" + std::string(name);
    for (char& ch : joined)
        if (ch == '\\') ch = '/';
    // Lexical clean-up: "a/./b" and "a/x/../b" are "a/b".
    std::vector<std::string> parts;
    std::size_t from = 0;
    const bool absolute = !joined.empty() && joined[0] == '/';
    // Running while from equals the size handles the part after the last slash; empty parts from
    // doubled or trailing slashes are ignored.
    while (from <= joined.size()) {
        std::size_t slash = joined.find('/', from);
        if (slash == std::string::npos) slash = joined.size();
        std::string part = joined.substr(from, slash - from);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) clean += (i ? "/" : "") + parts[i];
    return clean;
}

// The header length bounds its own reader, so header fields left unread cannot shift where the
// program begins; r then holds exactly the line program.
TDwarfLineTable ReadLineTable(const TDwarfSections& sections, std::uint64_t offset, std::string_view compDir) {
    TDwarfLineTable table;
    TByteReader whole(sections.Line);
    whole.Skip(offset);
    TFormContext c;
    c.Sections = &sections;
    TByteReader r(ReadUnitBytes(whole, c.Offsets64));
    c.Version = r.U16();
    if (c.Version < 2 || c.Version > 5) throw EReadError("line table of version " + std::to_string(c.Version));
    // Only version 5 states the address size here; earlier versions keep the context's default.
    if (c.Version >= 5) {
        c.AddressSize = r.U8();
        r.U8();  // segment selector size
    }
    const std::uint64_t headerLength = ReadOffset(r, c.Offsets64);
    TByteReader header(r.Take(headerLength));
    const std::uint8_t minLength = header.U8();
    if (c.Version >= 4) header.U8();  // operations per instruction: 1 on this machine
    header.U8();                      // default is_stmt
    const std::int8_t lineBase = static_cast<std::int8_t>(header.U8());
    const std::uint8_t lineRange = header.U8();
    const std::uint8_t opcodeBase = header.U8();
    // lineRange divides every special opcode, so zero is rejected.
    if (lineRange == 0) throw EReadError("line range 0");
    // Indexed by opcode, so entry 0 stays unused: an opcode base of 13 gives 12 counts.
    std::vector<std::uint8_t> argumentCounts(opcodeBase);
    for (std::uint8_t i = 1; i < opcodeBase; ++i) argumentCounts[i] = header.U8();

    std::vector<std::string> directories;
    if (c.Version >= 5) {
        // In version 5, directory 0 is resolved against the compilation directory and the others
        // against directory 0.
        ReadEntries(header, c, [&](std::string_view path, std::uint64_t) {
            directories.push_back(directories.empty() ? JoinSourcePath(compDir, path)
                                                      : JoinSourcePath(directories[0], path));
        });
        ReadEntries(header, c, [&](std::string_view path, std::uint64_t directory) {
            // A directory index out of range leaves the name as given, only cleaned.
            table.Files.push_back(JoinSourcePath(directory < directories.size() ? directories[directory] : "", path));
        });
    } else {
        // Before version 5, directory index 0 means the compilation directory; the include
        // directories, and then the files, each end at an empty string.
        directories.push_back(std::string(compDir));
        for (std::string_view d = ReadForm(header, dw::FORM_string, c).Text; !d.empty();
             d = ReadForm(header, dw::FORM_string, c).Text)
            directories.push_back(JoinSourcePath(compDir, d));
        table.Files.emplace_back();  // file 0 is not defined before version 5
        for (std::string_view f = ReadForm(header, dw::FORM_string, c).Text; !f.empty();
             f = ReadForm(header, dw::FORM_string, c).Text) {
            const std::uint64_t directory = ReadULeb(header);
            ReadULeb(header);  // time
            ReadULeb(header);  // size
            table.Files.push_back(JoinSourcePath(directory < directories.size() ? directories[directory] : "", f));
        }
    }

    TDwarfSequence sequence;
    std::uint64_t address = 0;
    std::uint32_t file = 1, line = 1;
    auto addRow = [&] { sequence.Rows.push_back({address, file, line}); };
    auto advance = [&](std::uint64_t operations) { address += operations * minLength; };
    while (r.Remaining() > 0) {
        const std::uint8_t op = r.U8();
        // Example with opcode base 13, line base -5, line range 14: opcode 75 is adjusted to 62,
        // so the address advances by 62 / 14 = 4 operations times minLength and the line by -5 +
        // 62 % 14 = 1.
        if (op >= opcodeBase) {
            const std::uint8_t adjusted = static_cast<std::uint8_t>(op - opcodeBase);
            advance(adjusted / lineRange);
            line = static_cast<std::uint32_t>(static_cast<std::int64_t>(line) + lineBase + adjusted % lineRange);
            addRow();
        } else if (op == 0) {
            // The extended opcode carries its length first, so its own reader keeps unknown
            // sub-opcodes from misaligning r; a zero length gives sub-opcode 0, which matches
            // nothing.
            TByteReader extended(r.Take(ReadULeb(r)));
            const std::uint8_t sub = extended.Remaining() ? extended.U8() : 0;
            if (sub == lne::end_sequence) {
                // End is the address after the last instruction; a sequence without rows is not
                // kept.
                sequence.End = address;
                if (!sequence.Rows.empty()) table.Sequences.push_back(std::move(sequence));
                sequence = {};
                address = 0;
                file = line = 1;
            } else if (sub == lne::set_address) {
                // The operand width comes from the bytes left, not from the header, which states
                // no address size before version 5.
                address = ReadAddress(extended, static_cast<std::uint8_t>(extended.Remaining()));
            } else if (sub == lne::define_file) {
                const std::string_view name = ReadForm(extended, dw::FORM_string, c).Text;
                const std::uint64_t directory = ReadULeb(extended);
                table.Files.push_back(
                    JoinSourcePath(directory < directories.size() ? directories[directory] : "", name));
            }
        } else if (op == lns::copy) {
            addRow();
        } else if (op == lns::advance_pc) {
            advance(ReadULeb(r));
        } else if (op == lns::advance_line) {
            line = static_cast<std::uint32_t>(static_cast<std::int64_t>(line) + ReadSLeb(r));
        } else if (op == lns::set_file) {
            file = static_cast<std::uint32_t>(ReadULeb(r));
        } else if (op == lns::const_add_pc) {
            // Advances as special opcode 255 would: with base 13 and range 14, that is 242 / 14 =
            // 17 operations.
            advance((255 - opcodeBase) / lineRange);
        } else if (op == lns::fixed_advance_pc) {
            // The 16-bit operand is added as it is, not scaled by minLength.
            address += r.U16();
        } else {
            // Column, statement flags, isa and opcodes of later versions:
            // their arguments are skipped by count.
            for (std::uint8_t i = 0; i < argumentCounts[op]; ++i) ReadULeb(r);
        }
    }
    // Rows after the last end_sequence are never added to the table.
    return table;
}
