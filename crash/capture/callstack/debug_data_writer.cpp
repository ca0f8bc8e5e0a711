#include "crash/capture/callstack/debug_data_writer.h"

#include <algorithm>
#include <optional>

#include "crash/capture/callstack/debug_data_format.h"
#include "rt/byte_io.h"

namespace {

struct TPiece {
    std::uint32_t start, end;
    std::string file;
    std::uint32_t line;
    const TProcedureStart* procedure;  // starts here, or null
};

class TEncoder {
public:
    TEncoder(std::uint16_t version, const TCipherKey& key) : version_(version), key_(key) {}

    void Name(std::string& out, const std::string& name) const {
        // Where names chain, each part between dots is stored on its own.
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            const std::size_t dot = DebugNamesChained(version_) ? name.find('.', from) : std::string::npos;
            parts.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
            if (dot == std::string::npos) break;
            from = dot + 1;
        }
        for (std::string& part : parts) {
            part.resize(std::min(part.size(), DebugNamePartLimit(version_)));
            if (DebugNamesEnciphered(version_)) {
                Encrypt(key_, part.data(), part.data(), part.size());
            } else {
                for (char& c : part) c = static_cast<char>(c ^ kDebugNameScramble);
            }
        }
        WriteNameParts(out, parts, version_);
    }

    // One entry: the line and address move on; a procedure may start there.
    bool Entry(std::string& out, std::uint32_t dLine, std::uint32_t dAddress, const std::string* procedure) const {
        if (!WriteLineEntry(out, version_, {dLine, dAddress, procedure != nullptr})) return false;
        if (procedure) Name(out, *procedure);
        return true;
    }

private:
    std::uint16_t version_;
    const TCipherKey& key_;
};

// Cuts every sequence into pieces of one file and line, also cut where a
// procedure starts. Rows without a line take the line of the row before them
// (or, at the start of a sequence, of the row after them), so that library
// code inlined into a routine counts as the line that used it. A procedure
// that starts in the code without lines before the sequence (after
// gapStart) starts at the sequence's first row.
std::vector<TPiece> Pieces(const TCodeSequence& seq, const std::vector<TProcedureStart>& procedures,
                           std::uint32_t gapStart) {
    std::vector<TLineRow> rows = seq.Rows;
    const TLineRow* known = nullptr;
    for (TLineRow& row : rows) {
        if (row.Line != 0) {
            known = &row;
        } else if (known) {
            row.File = known->File;
            row.Line = known->Line;
        }
    }
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (rows[i].Line == 0 && i + 1 < rows.size()) {
            rows[i].File = rows[i + 1].File;
            rows[i].Line = rows[i + 1].Line;
        }
    }
    std::vector<TPiece> pieces;
    auto add = [&](std::uint32_t a, std::uint32_t b, const TLineRow& row, const TProcedureStart* procedure) {
        TPiece* last = pieces.empty() ? nullptr : &pieces.back();
        if (!procedure && last && last->end == a && last->file == row.File && last->line == row.Line)
            last->end = b;
        else
            pieces.push_back({a, b, row.File, row.Line, procedure});
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t start = rows[i].Address;
        const std::uint32_t end = i + 1 < rows.size() ? rows[i + 1].Address : seq.End;
        if (start >= end || rows[i].Line == 0) continue;
        auto p = std::lower_bound(procedures.begin(), procedures.end(), start,
                                  [](const TProcedureStart& s, std::uint32_t a) { return s.Address < a; });
        std::uint32_t from = start;
        const TProcedureStart* startsHere = nullptr;
        if (pieces.empty() && p != procedures.begin() && (p - 1)->Address >= gapStart) startsHere = &*(p - 1);
        for (; p != procedures.end() && p->Address < end; ++p) {
            if (p->Address > from) {
                add(from, p->Address, rows[i], startsHere);
                from = p->Address;
            }
            startsHere = &*p;
        }
        add(from, end, rows[i], startsHere);
    }
    return pieces;
}

// The file name without its folder. A reader adds ".cpp" to a unit name
// without a dot, so that ending is not stored.
std::string UnitName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0 && name.compare(dot, std::string::npos, ".cpp") == 0) name.resize(dot);
    return name;
}

}  // namespace

std::string DebugKeyCheckValue(const TCipherKey& key) {
    std::string v;
    PutU32(v, kDebugKeyCheck);
    Encrypt(key, v.data(), v.data(), v.size());
    return v;
}

std::string EncodeDebugUnits(const std::vector<TCodeSequence>& sequences, std::vector<TProcedureStart> procedures,
                             std::uint16_t version, const TCipherKey& key) {
    std::stable_sort(procedures.begin(), procedures.end(),
                     [](const TProcedureStart& a, const TProcedureStart& b) { return a.Address < b.Address; });
    // Aliases at one address (constructor variants) name one procedure.
    procedures.erase(std::unique(procedures.begin(), procedures.end(),
                                 [](const TProcedureStart& a, const TProcedureStart& b) { return a.Address == b.Address; }),
                     procedures.end());
    const TEncoder enc(version, key);
    std::string units;
    std::uint32_t count = 0;

    // Where the code without lines before each sequence begins.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;  // start, end
    for (const TCodeSequence& seq : sequences)
        if (!seq.Rows.empty()) extents.push_back({seq.Rows.front().Address, seq.End});
    std::sort(extents.begin(), extents.end());
    auto gapBefore = [&](std::uint32_t start) {
        auto at = std::lower_bound(extents.begin(), extents.end(), std::make_pair(start, std::uint32_t{0}));
        return at == extents.begin() ? 0 : std::min((at - 1)->second, start);
    };
    for (const TCodeSequence& seq : sequences) {
        if (seq.Rows.empty()) continue;
        const std::vector<TPiece> pieces = Pieces(seq, procedures, gapBefore(seq.Rows.front().Address));
        // The procedure in force at a piece: the last one started at or before
        // it, and the line it started at.
        const TProcedureStart* current = nullptr;
        std::uint32_t currentLine = 0;
        std::size_t i = 0;
        while (i < pieces.size()) {
            // One unit record: same file, lines rising, deltas within range.
            const TPiece& first = pieces[i];
            if (first.procedure) {
                current = first.procedure;
                currentLine = first.line;
            }
            std::string program;
            std::uint32_t firstLine = first.line, line = first.line, address = first.start;
            if (current) {
                // Zero-length entries name the procedure before its first code.
                // (A procedure that began too far above restarts its count here.)
                std::uint32_t procedureLine = std::min(currentLine, first.line);
                if (first.line - procedureLine > 65536) procedureLine = first.line;
                firstLine = procedureLine - 1;
                enc.Entry(program, 1, 0, &current->Name);
                line = procedureLine;
                if (first.line > line) {
                    enc.Entry(program, first.line - line, 0, nullptr);
                    line = first.line;
                }
            }
            std::uint32_t end = first.end;
            std::size_t j = i + 1;
            for (; j < pieces.size(); ++j) {
                const TPiece& p = pieces[j];
                if (p.file != first.file || p.line <= line || p.start != end) break;
                if (!enc.Entry(program, p.line - line, p.start - address, p.procedure ? &p.procedure->Name : nullptr))
                    break;
                if (p.procedure) {
                    current = p.procedure;
                    currentLine = p.line;
                }
                line = p.line;
                address = p.start;
                end = p.end;
            }
            enc.Name(units, UnitName(first.file));
            WriteUnitHeader(units,
                            {firstLine, first.start, end - first.start, static_cast<std::uint32_t>(program.size())});
            units += program;
            ++count;
            i = j;
        }
    }
    std::string out;
    WriteUnitCount(out, count, version);
    return out + units;
}

std::string EncodeDebugData(const std::vector<TCodeSequence>& sequences, std::vector<TProcedureStart> procedures,
                            std::uint16_t version, const TCipherKey& key) {
    std::string units = EncodeDebugUnits(sequences, std::move(procedures), version, key);
    return DebugNamesEnciphered(version) ? DebugKeyCheckValue(key) + units : units;
}
