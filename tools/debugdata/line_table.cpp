#include "tools/debugdata/line_table.h"

#include <sstream>

namespace {
bool IsNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }
}  // namespace

std::vector<TCodeSequence> ParseDecodedLines(std::string_view listing, std::uint32_t imageBase) {
    std::vector<TCodeSequence> sequences;
    TCodeSequence current;
    std::string file;
    std::istringstream in{std::string(listing)};
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text.rfind("File name", 0) == 0 || text.rfind("Contents of", 0) == 0) continue;
        if (text.back() == ':' && text.find(' ') == std::string::npos) {
            file = text.substr(0, text.size() - 1);  // the full path of the rows that follow
            continue;
        }
        std::istringstream row(text);
        std::string name, line, address;
        if (!(row >> name >> line >> address) || address.rfind("0x", 0) != 0) continue;
        const unsigned long long a = std::stoull(address, nullptr, 16);
        if (line == "-") {
            current.End = a >= imageBase ? static_cast<std::uint32_t>(a - imageBase) : 0;
            if (!current.Rows.empty() && a >= imageBase && current.End > current.Rows.front().Address)
                sequences.push_back(current);
            current = {};
            continue;
        }
        if (!IsNumber(line) || a < imageBase) continue;
        const std::uint32_t rva = static_cast<std::uint32_t>(a - imageBase);
        // Several rows at one address: the last one describes the code there.
        if (!current.Rows.empty() && current.Rows.back().Address == rva) current.Rows.pop_back();
        current.Rows.push_back({rva, file.empty() ? name : file, static_cast<std::uint32_t>(std::stoul(line))});
    }
    return sequences;
}

void FoldRowsOf(std::vector<TCodeSequence>& sequences, const std::vector<std::string>& prefixes) {
    auto folded = [&](const TLineRow& row) {
        for (const std::string& prefix : prefixes)
            if (row.File.rfind(prefix, 0) == 0) return true;
        return false;
    };
    for (TCodeSequence& seq : sequences) {
        // Code that is all library code (a template instance) keeps only its
        // first row: its procedures stay named, its inner lines matter little.
        bool own = false;
        for (const TLineRow& row : seq.Rows) own = own || !folded(row);
        if (!own) {
            seq.Rows.resize(1);
            continue;
        }
        for (TLineRow& row : seq.Rows)
            if (folded(row)) row.Line = 0;
    }
}
