/*
 * Lays out a report's numbered name-and-value items as plain text. Values are split into lines and
 * escaped when they are added. GetString then lines up each section's ": " column and underlines
 * the title with dashes as wide as the widest row. Item numbers come from a header counter and an
 * item counter, which AddHeader and AddItem advance.
 */
#include "crash/report/log/log_item.h"

#include <algorithm>

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not scanned again; this is what lets ": " to ":_" finish.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> LaidOutLines(const std::string& value) {
    std::vector<std::string> lines = SplitTextLines(value);
    // "a\n\nb: c" becomes "a", ".", "b:_c"; a value that is a single empty line stays empty.
    for (std::string& line : lines) line = line.empty() && lines.size() > 1 ? "." : ReplaceAll(line, ": ", ":_");
    return lines;
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // A CR directly followed by LF is one break; "a\n" yields "a" and "", and empty text
            // yields one empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

std::string LayOutItemValue(const std::string& value, const std::string& indent) {
    std::string out;
    const std::vector<std::string> lines = LaidOutLines(value);
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" + indent : std::string()) + lines[i];
    return out;
}

TLogItem::TLogItem(int firstHeaderNumber) : firstHeaderNumber_(firstHeaderNumber) { Clear(); }

void TLogItem::Clear() {
    sections_.clear();
    headerNumber_ = firstHeaderNumber_;
    itemNumber_ = 0;
}

void TLogItem::AddHeader(const std::string& title) {
    // Numbering starts one past firstHeaderNumber: with 0, the first header's items are "1.1",
    // "1.2" and so on.
    ++headerNumber_;
    itemNumber_ = 0;
    sections_.push_back({title, {}});
}

void TLogItem::AddItem(const std::string& name, const std::string& value, bool shown) {
    ++itemNumber_;
    if (!shown) return;
    // An item before any header still gets a section, with an empty title.
    if (sections_.empty()) sections_.push_back({});
    sections_.back().Items.push_back(
        {"  " + std::to_string(headerNumber_) + "." + std::to_string(itemNumber_) + " " + name, LaidOutLines(value)});
}

std::string TLogItem::GetString() const {
    std::string out;
    for (const TSection& section : sections_) {
        if (section.Items.empty()) continue;
        std::size_t column = 0;
        for (const TShownItem& item : section.Items) column = std::max(column, item.Head.size());
        // Two more than the head column, so continuation lines start under the value that follows
        // ": ".
        const std::string indent(column + 2, ' ');
        std::vector<std::string> rows;
        // The dash line is at least as wide as "Title:". Heads "  1.1 A" and "  1.2 Name" give
        // column 10 and a first row "  1.1 A   : value".
        std::size_t width = section.Title.size() + 1;
        for (const TShownItem& item : section.Items) {
            for (std::size_t i = 0; i < item.Lines.size(); ++i) {
                rows.push_back(i ? indent + item.Lines[i]
                                 : item.Head + std::string(column - item.Head.size(), ' ') + ": " + item.Lines[0]);
                width = std::max(width, rows.back().size());
            }
        }
        if (!out.empty()) out += "\r\n";
        out += section.Title + ":\r\n" + std::string(width, '-') + "\r\n";
        for (const std::string& row : rows) out += row + "\r\n";
    }
    return out;
}
