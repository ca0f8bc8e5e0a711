/*
 * The line-break helpers scan text byte by byte. TStringList keeps its lines in a vector, converts
 * its Text through SplitLines and JoinLines, and throws EStringListError for indexes that Insert
 * or Delete reject.
 */
#include "rt/string_list.h"

#include "rt/exception.h"

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        ++i;
        // CR LF counts as one break, but LF CR counts as two: "a\n\rb" gives "a", "" and "b".
        // Empty text gives no lines.
        if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
        start = i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string r;
    r.reserve(size);
    for (const auto& l : lines) {
        r += l;
        r += "\r\n";
    }
    return r;
}

std::string AdjustLineBreaks(std::string_view text) {
    std::string r;
    // Leaves room for some lone CRs or LFs that grow to two bytes.
    r.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            char pair = c == '\r' ? '\n' : '\r';
            // Either order of a CR and LF pair is taken as one break, unlike in SplitLines.
            if (i + 1 < text.size() && text[i + 1] == pair) ++i;
            r += "\r\n";
        } else {
            r += c;
        }
    }
    return r;
}

void TStringList::Insert(int at, std::string line) {
    // Count is a valid position, which appends at the end.
    if (at < 0 || at > Count()) throw EStringListError("List index out of bounds (" + std::to_string(at) + ")");
    lines_.insert(lines_.begin() + at, std::move(line));
}

void TStringList::Delete(int at) {
    if (at < 0 || at >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(at) + ")");
    lines_.erase(lines_.begin() + at);
}
