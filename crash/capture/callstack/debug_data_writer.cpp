#include "crash/capture/callstack/debug_data_writer.h"

#include <algorithm>
#include <optional>

#include "crash/capture/callstack/debug_data.h"
#include "rt/byte_io.h"

namespace {

void Put8(std::string& s, std::uint32_t v) { PutUnsigned(s, v, 1); }
void Put16(std::string& s, std::uint32_t v) { PutUnsigned(s, v, 2); }
void Put32(std::string& s, std::uint32_t v) { PutUnsigned(s, v, 4); }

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
        // Above version 501 a name is a chain of parts joined by ".".
        std::vector<std::string> parts;
        if (version_ > 501) {
            std::size_t from = 0;
            for (;;) {
                std::size_t dot = name.find('.', from);
                parts.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
                if (dot == std::string::npos) break;
                from = dot + 1;
            }
        } else {
            parts.push_back(name);
        }
        const std::size_t limit = version_ > 501 ? 127 : 255;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::string part = parts[i].substr(0, limit);
            if (version_ >= 500) {
                Encrypt(key_, part.data(), part.data(), part.size());
            } else {
                for (char& c : part) c = static_cast<char>(c ^ kDebugNameScramble);
            }
            Put8(out, static_cast<std::uint32_t>(part.size()) | (i + 1 < parts.size() ? 0x80 : 0));
            out += part;
        }
    }

    // One entry: the line and address move on; a procedure may start there.
    bool Entry(std::string& out, std::uint32_t dLine, std::uint32_t dAddress, const std::string* procedure) const {
        if (dLine < 1 || dLine > 65536 || dAddress > 65536) return false;
        const std::uint32_t np = procedure ? 1 : 0;
        if (!procedure && dLine <= 4 && dAddress >= 1 && dAddress <= 32) {
            Put8(out, (dLine - 1) << 6 | (dAddress - 1) << 1);
        } else if (procedure && dLine <= 8 && dAddress >= 1 && dAddress <= 8) {
            Put8(out, 1 | (dAddress - 1) << 2 | (dLine - 1) << 5);
        } else if (dLine <= 32 && dAddress >= 1 && dAddress <= 128) {
            Put16(out, 3 | np << 2 | (dAddress - 1) << 4 | (dLine - 1) << 11);
        } else {
            const std::uint32_t field = dAddress == 0 ? 0xFFF : dAddress - 1;
            const std::uint32_t v = field << 16 | (dLine - 1);
            const bool wide = dLine > 65536 || field > 0xFFF || field == 0xFFF && dAddress != 0 || v == 0x0FFEFFFE;
            if (!wide) {
                Put32(out, 0xB | np << 2 | v << 4);
            } else {
                if (version_ <= 422 || dAddress == 0) return false;
                Put32(out, 0xB | np << 2 | 0x0FFEFFFEu << 4);
                Put16(out, dLine - 1);
                Put16(out, dAddress - 1);
            }
        }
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
// code inlined into a routine counts as the line that used it.
std::vector<TPiece> Pieces(const TCodeSequence& seq, const std::vector<TProcedureStart>& procedures) {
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

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DebugKeyCheckValue(const TCipherKey& key) {
    std::string v;
    Put32(v, kDebugKeyCheck);
    Encrypt(key, v.data(), v.data(), v.size());
    return v;
}

std::string EncodeDebugData(const std::vector<TCodeSequence>& sequences, std::vector<TProcedureStart> procedures,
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

    for (const TCodeSequence& seq : sequences) {
        const std::vector<TPiece> pieces = Pieces(seq, procedures);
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
            enc.Name(units, BaseName(first.file));
            Put32(units, firstLine);
            Put32(units, first.start);
            Put32(units, end - first.start);
            Put32(units, static_cast<std::uint32_t>(program.size()));
            units += program;
            ++count;
            i = j;
        }
    }
    std::string out;
    if (version >= 405 && version <= 499) Put32(out, 0);  // those versions start with a skipped block
    Put32(out, count);
    return out + units;
}
