/*
 * Turns the crash log's text into stored reports and back, and finds the sections and items of a
 * stored report. ParseBuffer cuts normalized text at each terminator and keeps only the pieces
 * that hold a report mark. Append collapses a new report's line breaks so that it can never hold a
 * terminator of its own, and drops the oldest reports beyond the maximum. The section getters find
 * their text by searching for the report mark, header rules and blank lines. The XML getters build
 * TXMLItem trees from those sections, and GetXML joins them per report. The password and thread
 * titles must be set before GetItem_CallStackXML is called, because it reads them.
 */
#include "crash/report/log/log_file.h"

#include <algorithm>
#include <array>

#include "crash/delivery/base64.h"
#include "crash/delivery/cipher.h"
#include "crash/report/log/log_item.h"
#include "crash/report/texts.h"
#include "crash/report/xml.h"
#include "rt/strings.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";
// A header's colon, the line break after it and the first dash of the rule line under it.
constexpr std::string_view kHeaderRule = ":\r\n-";
constexpr std::size_t npos = std::string::npos;

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Splits at every CR LF, and the text after the last break is always one more line: "a\r\n" gives
// {"a", ""} and empty text gives {""}.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kCrLf, from)) != npos; from = at + 2) lines.emplace_back(text.substr(from, at - from));
    lines.emplace_back(text.substr(from));
    return lines;
}

// Adjacent separators give an empty part, so "a..b" split at '.' gives {"a", "", "b"}.
std::vector<std::string> Split(std::string_view text, char at) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t p; (p = text.find(at, from)) != npos; from = p + 1) parts.emplace_back(text.substr(from, p - from));
    parts.emplace_back(text.substr(from));
    return parts;
}

// Only trailing blanks, CRs and LFs are removed; leading ones stay.
std::string TrimLineEnds(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
    return std::string(s.substr(0, n));
}

// Start of the line holding `at`.
std::size_t LineStart(std::string_view text, std::size_t at) {
    // Position 0 is handled apart because rfind from at - 1 would wrap around.
    if (at == 0) return 0;
    // The line starts two past the last break that begins before `at`: in "ab\r\ncd" with at = 5,
    // the break is found at 2 and the result is 4.
    const std::size_t crlf = text.rfind(kCrLf, at - 1);
    return crlf == npos ? 0 : crlf + 2;
}

// An item line: two blanks, then the number ("  1.2 Name: ...").
bool IsItemLine(std::string_view line) { return line.size() > 3 && line[0] == ' ' && line[1] == ' ' && line[3] != ' '; }

struct TItemAt {
    // npos means the item was not found, and callers test it before using Column.
    std::size_t ValueStart = npos;  // after the first ": " of the item line
    std::size_t Column = 0;         // of the value within its line
};

// The item line "  <name> ..." of a report; its ": " must stand on that line.
TItemAt FindItemLine(std::string_view report, const std::string& name) {
    TItemAt item;
    const std::string key = "\r\n  " + name + " ";
    const std::size_t at = report.find(key);
    if (at == npos) return item;
    const std::size_t lineStart = at + 2;
    std::size_t lineEnd = report.find(kCrLf, lineStart);
    if (lineEnd == npos) lineEnd = report.size();
    // The search for ": " starts at the blank after the name, so a colon inside the name is not
    // taken.
    const std::size_t sep = report.find(": ", at + key.size() - 1);
    if (sep == npos || sep >= lineEnd) return item;
    item.ValueStart = sep + 2;
    // In "  1.2 Name: v" the separator is at 10, so ValueStart is 12 and Column is 12.
    item.Column = item.ValueStart - lineStart;
    return item;
}

// A value's stored lines back as given: the continuation indent dropped,
// ":_" as ": ", the placeholder of an empty line emptied.
std::string ValueFromLines(std::vector<std::string> lines) {
    std::string value;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = ReplaceAll(lines[i], ":_", ": ");
        // A lone "." is emptied only when the value has several lines; a single-line value "."
        // stays as it is.
        if (lines.size() > 1 && line == ".") line.clear();
        value += (i ? "\r\n" : "") + line;
    }
    return value;
}

// The lines of the value that starts at `item`: up to an empty line, the
// next item line or a line that is not indented.
std::vector<std::string> ValueLines(std::string_view report, const TItemAt& item) {
    std::vector<std::string> lines;
    std::size_t from = item.ValueStart;
    std::size_t end = report.find(kCrLf, from);
    lines.emplace_back(report.substr(from, end == npos ? npos : end - from));
    while (end != npos) {
        from = end + 2;
        end = report.find(kCrLf, from);
        std::string_view line = report.substr(from, end == npos ? npos : end - from);
        // An empty line, an unindented line or an item line ends the value.
        if (line.empty() || line[0] != ' ' || IsItemLine(line)) break;
        std::size_t blanks = 0;
        while (blanks < line.size() && blanks < item.Column && line[blanks] == ' ') ++blanks;
        lines.emplace_back(line.substr(blanks));
    }
    return lines;
}

// Lays the value out as it would be stored at the item's column and compares it with the report
// text. The value must then end at that point, so that a stored value that only begins with it
// does not match.
bool ItemMatches(std::string_view report, const std::string& name, const std::string& value) {
    const TItemAt item = FindItemLine(report, name);
    if (item.ValueStart == npos) return false;
    const std::string indent(item.Column, ' ');
    const std::string laidOut = LayOutItemValue(value, indent);
    if (report.substr(item.ValueStart, laidOut.size()) != laidOut) return false;
    // The whole value, not a beginning of a longer one.
    const std::size_t end = item.ValueStart + laidOut.size();
    if (end == report.size()) return true;
    if (report.substr(end, 2) != kCrLf) return false;
    // The value ends when the next line lacks the full indent. With no indent, any line break
    // counts as the end.
    return report.substr(end + 2, indent.size()) != indent || indent.empty();
}

// XML 1.0 has no form for these: they would make the copy unreadable.
std::string XmlSafe(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Each such byte becomes '?', so the length stays the same; tab, CR and LF are kept.
        if (u < 0x20 && u != '\t' && u != '\r' && u != '\n') c = '?';
    }
    return out;
}

// Every field value goes through XmlSafe before it is added.
void Field(TXMLItem* item, const std::string& name, std::string_view value) { item->AddField(name, XmlSafe(value)); }

std::string AfterEquals(const std::string& part) {
    const std::size_t eq = part.find('=');
    // "Priority= 2 " gives "2"; a part with no '=' gives an empty value.
    return eq == npos ? std::string() : Trim(part.substr(eq + 1));
}

// The cells of a table row "|a|b|c|", each trimmed.
std::vector<std::string> RowCells(std::string_view row) {
    // A leading '|' is required and a trailing one is optional: "|a| b |" gives {"a", "b"}, "||"
    // gives one empty cell, and "|" gives no cells.
    if (row.size() < 2 || row.front() != '|') return {};
    row.remove_prefix(1);
    if (row.back() == '|') row.remove_suffix(1);
    std::vector<std::string> cells = Split(row, '|');
    for (std::string& c : cells) c = Trim(c);
    return cells;
}

// Rule rows such as "|---" are not table rows.
bool IsTableRow(std::string_view line) { return !line.empty() && line[0] == '|' && !(line.size() > 1 && line[1] == '-'); }

// Names stored as "?" and the Base64 of their enciphered bytes, chained parts
// joined by ".". Usable when every part deciphers to printable text.
bool DecipherCell(const TCipherKey& key, const std::string& cell, std::string& out) {
    out.clear();
    if (cell.empty()) return true;
    const std::vector<std::string> parts = Split(cell, '.');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string plain = part;
        if (!part.empty() && part[0] == '?') {
            const std::string_view b64 = std::string_view(part).substr(1);
            std::string raw(CalcDecodedSize(b64.data(), b64.size()), '\0');
            // A bare "?" decodes to no bytes and is refused, as is a decode whose length differs
            // from the computed size.
            if (raw.empty() || Base64Decode(b64.data(), b64.size(), raw.data()) != raw.size()) return false;
            // Deciphers the bytes in place.
            Decrypt(key, raw.data(), raw.data(), raw.size());
            for (unsigned char c : raw)
                if (c < 0x20 || c > 0x7E) return false;
            plain = raw;
        }
        out += (i ? "." : "") + plain;
    }
    return true;
}

// Each line keeps its own break, and text without a final break gets none added; empty text gives
// an empty result.
std::string Indented(std::string_view text, std::string_view indent) {
    std::string out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(kCrLf, from);
        end = end == npos ? text.size() : end + 2;
        out += indent;
        out += text.substr(from, end - from);
        from = end;
    }
    return out;
}

}  // namespace

// "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n"; a CR LF pair stays a single break.
std::string NormalizeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += kCrLf;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string TStringLogStream::ReadToEnd() {
    // A position at or past the end reads nothing. Otherwise the position moves to the end, so a
    // second read returns empty.
    if (Position >= Data.size()) return {};
    std::string rest = Data.substr(Position);
    Position = Data.size();
    return rest;
}

void TStringLogStream::Write(std::string_view bytes) {
    // A position past the end first pads the data with NUL bytes.
    if (Position > Data.size()) Data.resize(Position);
    // Overwrites from the position, and bytes that reach past the end are appended.
    Data.replace(Position, std::min(bytes.size(), Data.size() - Position), bytes);
    Position += bytes.size();
}

TLogFile::TLogFile()
    : runningTitle_(DefaultCustomizedText(mtCallStack_RunningThread)),
      callingTitle_(DefaultCustomizedText(mtCallStack_CallingThread)) {}

void TLogFile::SetThreadTitles(std::string running, std::string calling) {
    runningTitle_ = std::move(running);
    callingTitle_ = std::move(calling);
}

void TLogFile::LoadFromStream(TLogStream& stream) { LoadFromText(stream.ReadToEnd()); }

void TLogFile::LoadFromText(std::string_view text) {
    reports_.clear();
    // The reports are cleared even when the text is too short to parse.
    if (text.size() <= 5) return;
    ParseBuffer(text);
}

void TLogFile::ParseBuffer(std::string_view input) {
    reports_.clear();
    std::string text = NormalizeLineBreaks(input);
    // The appended terminator lets the last report be cut like the others.
    if (!EndsWith(text, kLogTerminator)) text += kLogTerminator;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(kLogTerminator, from);
        if (end == npos) break;
        // Each piece runs from `from` through its terminator. With "A" + terminator + separator +
        // "B", the first piece is "A" plus the terminator; the separator is then skipped, and "B"
        // is completed by the terminator appended above.
        const std::string_view candidate = std::string_view(text).substr(from, end + kLogTerminator.size() - from);
        // Pieces without a report mark, such as stray text between reports, are dropped.
        if (candidate.find(kLogReportMark) != npos) reports_.emplace_back(candidate);
        from = end + kLogTerminator.size();
        // Only a separator is skipped: text of the next report never is.
        if (std::string_view(text).substr(from, kLogSeparator.size()) == kLogSeparator) from += kLogSeparator.size();
    }
}

std::string TLogFile::FileText() const {
    std::string text;
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        if (i) text += kLogSeparator;
        text += reports_[i];
    }
    return text;
}

void TLogFile::SaveToStream(TLogStream& stream) const { stream.Write(FileText()); }

std::string TLogFile::GetText() const { return reports_.empty() ? std::string() : FileText() + std::string(kCrLf); }

void TLogFile::Append(std::string_view report, int maximum) {
    // Stored as it reads back: CR LF line breaks, no run of blank lines that
    // would end the report early, no line breaks around it.
    const std::string normal = NormalizeLineBreaks(report);
    std::string text;
    text.reserve(normal.size());
    int breaks = 0;
    // Each CR LF counts as one break, and the '\n' is skipped, since normalization puts one after
    // every CR. A run of breaks is written as at most two, one blank line, so no three-break
    // terminator can form inside a report. Breaks before the first character are dropped, and
    // trailing breaks are never written because no character follows them.
    for (std::size_t i = 0; i < normal.size(); ++i) {
        if (normal[i] == '\r') {
            ++breaks;
            ++i;
            continue;
        }
        if (!text.empty())
            for (int b = 0; b < std::min(breaks, 2); ++b) text += kCrLf;
        breaks = 0;
        text += normal[i];
    }
    // keep = maximum - 1 older reports. With maximum 3 and 5 stored, the 3 oldest are erased, and
    // the new report makes 3. With maximum 0 or below, every older report goes.
    const std::size_t keep = static_cast<std::size_t>(std::max(maximum, 1)) - 1;
    if (reports_.size() > keep) reports_.erase(reports_.begin(), reports_.end() - static_cast<std::ptrdiff_t>(keep));
    reports_.push_back(text + std::string(kLogTerminator));
}

std::string TLogFile::GetItem(int index) const { return InRange(index) ? reports_[index] : std::string(); }

bool TLogFile::FindItem(const std::vector<std::string>& names, const std::vector<std::string>& values) const {
    // With an empty name list, any log with a report matches, and a log with no reports never
    // does.
    if (names.size() != values.size()) return false;
    for (const std::string& report : reports_) {
        bool all = true;
        for (std::size_t i = 0; all && i < names.size(); ++i) all = ItemMatches(report, names[i], values[i]);
        if (all) return true;
    }
    return false;
}

std::string TLogFile::FindItemValue(const std::string& name, int index) const {
    if (!InRange(index)) return {};
    const std::string& report = reports_[index];
    const TItemAt item = FindItemLine(report, name);
    if (item.ValueStart == npos) return {};
    return Trim(ValueFromLines(ValueLines(report, item)));
}

std::size_t TLogFile::SectionIndex(std::string_view text, int count, bool byBlankLines) {
    std::size_t at = text.find(kLogReportMark);
    const std::string_view past = byBlankLines ? kBlankLine : kHeaderRule;
    // count 0 returns the mark's own position. Each step searches from the current position for
    // the next occurrence.
    for (int i = 0; i < count && at != npos; ++i) {
        at = text.find(past, at);
        if (at != npos) at += past.size();
    }
    return at;
}

std::string TLogFile::GetItem_Generals(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    const std::size_t mark = text.find(kLogReportMark);
    if (mark == npos) return {};
    // The mark starts at the last dash of a rule line, so markLine is the start of that rule.
    const std::size_t markLine = LineStart(text, mark);
    // A rule on the first line leaves no room for general items.
    if (markLine == 0) return {};
    // markLine - 2 is the CR that ends the line before the rule. The generals stop before that
    // line and are trimmed of trailing breaks.
    return TrimLineEnds(std::string_view(text).substr(0, LineStart(text, markLine - 2)));
}

std::string TLogFile::GetItem_CallStack(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    const std::size_t mark = text.find(kLogReportMark);
    if (mark == npos) return {};
    const std::size_t from = LineStart(text, mark);
    // The end is the first dash that ends a line followed by a blank line, normally the table's
    // closing rule. That dash is included.
    const std::size_t end = text.find("-\r\n\r\n", mark);
    if (end == npos) return {};
    return text.substr(from, end + 1 - from);
}

std::string TLogFile::GetItem_Modules(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    // One past the first dash of the rule under the first header after the mark.
    const std::size_t at = SectionIndex(text, 1, false);
    if (at == npos) return {};
    // Steps back onto that dash, so the result begins with the rule.
    const std::size_t rule = at - 1;
    const std::size_t ruleEnd = text.find(kCrLf, rule);
    // A rule that is not followed by a table row holds no modules.
    if (ruleEnd == npos || text.compare(ruleEnd + 2, 1, "|") != 0) return {};
    const std::size_t end = text.find("-\r\n\r\n", rule);
    if (end == npos) return {};
    return text.substr(rule, end + 1 - rule);
}

std::string TLogFile::GetItem_CPU(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    const std::size_t at = SectionIndex(text, 2, true);
    if (at == npos) return {};
    // The position past a blank line already starts a line, so this returns it unchanged.
    const std::size_t from = LineStart(text, at);
    const std::size_t first = text.find(kBlankLine, from);
    if (first == npos) return {};
    // The CPU part is two blocks: the registers, then the dump up to the next blank line.
    const std::size_t second = text.find(kBlankLine, first + kBlankLine.size());
    if (second == npos) return {};
    std::string cpu = text.substr(from, second - from);
    // Without "EAX" the blocks found are not the CPU part.
    return cpu.find("EAX") == npos ? std::string() : cpu;
}

std::string TLogFile::GetItem_Reproduce(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    std::size_t mark = npos;
    // The reproduce text follows the third report mark; a report with fewer marks has none.
    for (int i = 0; i < 3; ++i) {
        mark = text.find(kLogReportMark, mark == npos ? 0 : mark + 1);
        if (mark == npos) return {};
    }
    std::size_t at = mark;
    // Passes three more headers and rules, then skips the rest of the last rule line.
    for (int i = 0; i < 3; ++i) {
        at = text.find(kHeaderRule, at);
        if (at == npos) return {};
        at += kHeaderRule.size();
    }
    const std::size_t lineEnd = text.find(kCrLf, at);
    if (lineEnd == npos) return {};
    const std::size_t from = lineEnd + 2;
    const std::size_t end = text.find(kBlankLine, from);
    if (end == npos) return {};
    return text.substr(from, end - from);
}

std::string TLogFile::GetLogVersion(int index) const {
    if (!InRange(index)) return {};
    const std::string& text = reports_[index];
    const std::string first = text.substr(0, text.find(kCrLf));
    // The first line from index 10 on; a line of ten or fewer characters gives no version.
    return first.size() > 10 ? first.substr(10) : std::string();
}

std::string TLogFile::GetItem_GeneralsXML(int index) const {
    const std::string general = GetItem_Generals(index);
    if (general.empty()) return {};
    TXMLItem root("General");
    TXMLItem* group = nullptr;
    std::string groupTitle;
    bool groupNamed = false;
    TXMLItem* line = nullptr;
    std::string id, label;
    TItemAt item;
    std::vector<std::string> valueLines;
    // Writes the pending line's ID, Label and joined Value, then clears it. It runs at blank
    // lines, rules, titles, new items and the end.
    auto finishLine = [&] {
        if (!line) return;
        Field(line, "ID", id);
        Field(line, "Label", label);
        Field(line, "Value", ValueFromLines(valueLines));
        line = nullptr;
        valueLines.clear();
    };
    const std::vector<std::string> lines = Lines(general);
    // The first two lines of the generals are skipped.
    for (std::size_t n = 2; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        if (text.empty()) {
            finishLine();
        } else if (IsItemLine(text)) {
            finishLine();
            const std::size_t blank = text.find(' ', 2);
            // An item line with no blank after its number has no label and is ignored.
            if (blank == npos) continue;
            id = text.substr(2, blank - 2);
            const std::size_t sep = text.find(": ", blank);
            label = Trim(text.substr(blank + 1, sep == npos ? npos : sep - blank - 1));
            // Items before any title go into a group with an empty title.
            if (!group) group = root.AddItem("Group");
            // A group's ID and Label are written at its first item, the ID being the number before
            // the first '.', so "1.2" gives "1". A group with no items gets neither.
            if (!groupNamed) {
                Field(group, "ID", id.substr(0, id.find('.')));
                Field(group, "Label", groupTitle);
                groupNamed = true;
            }
            line = group->AddItem("Line");
            // An item line without ": " has an empty value, and its continuation column is the
            // line end.
            item.ValueStart = sep == npos ? text.size() : sep + 2;
            item.Column = item.ValueStart;
            valueLines.assign(1, text.substr(item.ValueStart));
        } else if (text[0] == ' ') {
            // Indented lines before any item are ignored.
            if (!line) continue;
            std::size_t blanks = 0;
            while (blanks < text.size() && blanks < item.Column && text[blanks] == ' ') ++blanks;
            valueLines.push_back(text.substr(blanks));
        } else if (text.find_first_not_of('-') == npos) {
            finishLine();
        } else {
            finishLine();
            group = root.AddItem("Group");
            // "Exception:" gives the title "Exception".
            groupTitle = EndsWith(text, ":") ? text.substr(0, text.size() - 1) : text;
            groupNamed = false;
        }
    }
    finishLine();
    return root.GetXMLText();
}

std::string TLogFile::GetItem_CallStackXML(int index) const {
    const std::string table = GetItem_CallStack(index);
    if (table.empty()) return {};
    TXMLItem root("CallStack");
    TXMLItem* topThread = nullptr;
    TXMLItem* thread = nullptr;
    bool newTopLevel = false;
    const bool decipher = !password_.empty();
    const TCipherKey key = decipher ? MakeCipherKey(password_) : TCipherKey{};
    const std::vector<std::string> lines = Lines(table);
    // The first three lines of the table are skipped.
    for (std::size_t n = 3; n < lines.size(); ++n) {
        if (!IsTableRow(lines[n])) continue;
        std::vector<std::string> cells = RowCells(lines[n]);
        // Rows with fewer than six cells are thread title rows. An empty title marks that the next
        // title opens a top-level thread.
        if (cells.size() < 6) {
            const std::string& title = cells.empty() ? std::string() : cells[0];
            if (title.empty()) {
                newTopLevel = true;
                continue;
            }
            const std::size_t colon = title.find(':');
            const std::string kind = Trim(title.substr(0, colon));
            // The rest starts two past the colon, after the colon and its blank.
            const std::string rest = colon == npos ? std::string() : title.substr(std::min(title.size(), colon + 2));
            // The first title is the exception's thread. A title after an empty row, or whose kind
            // equals the running title, opens a RunningThread at the root. Any other title opens a
            // CallingThread inside the latest top-level thread.
            if (!topThread) {
                thread = topThread = root.AddItem("ExceptionThread");
            } else if (newTopLevel || kind == runningTitle_) {
                thread = topThread = root.AddItem("RunningThread");
            } else {
                thread = topThread->AddItem("CallingThread");
            }
            newTopLevel = false;
            // "ID=..; Priority=..; Class=..[; [Main]]"
            const std::vector<std::string> parts = Split(rest, ';');
            static constexpr std::array<const char*, 3> kFields{"ID", "Priority", "Class"};
            for (std::size_t i = 0; i < kFields.size() && i < parts.size(); ++i)
                Field(thread, kFields[i], AfterEquals(parts[i]));
            // A fourth part, such as a main-thread mark, makes it "True".
            Field(thread, "MainThread", parts.size() >= 4 ? "True" : "False");
            continue;
        }
        std::string unit = cells[2], cls = cells[3], procedure = cells[4];
        // Cells are deciphered only when a password is set and the unit cell is enciphered. All
        // three cells must decipher, and the unit must be non-empty, or the stored text is kept.
        if (decipher && !unit.empty() && unit[0] == '?') {
            std::string u, c, p;
            if (DecipherCell(key, unit, u) && DecipherCell(key, cls, c) && DecipherCell(key, procedure, p) &&
                !u.empty()) {
                // A deciphered unit without an extension gets ".cpp".
                if (u.find('.') == npos) u += ".cpp";
                unit = u;
                cls = c;
                procedure = p;
            }
        }
        if (!procedure.empty() && procedure[0] == '@') procedure[0] = '_';
        const std::string& lineCell = cells[5];
        // "123[4]" gives Number "123" and Offset "4". Without '[' the whole cell is the number and
        // the offset is empty.
        const std::size_t open = lineCell.find('[');
        std::string offset;
        if (open != npos) {
            const std::size_t close = lineCell.find(']', open);
            offset = lineCell.substr(open + 1, close == npos ? npos : close - open - 1);
        }
        // Rows before any thread title go directly under the root.
        TXMLItem* row = (thread ? thread : &root)->AddItem("Line");
        Field(row, "Address", cells[0]);
        Field(row, "Module", cells[1]);
        Field(row, "Unit", unit);
        Field(row, "Class", cls);
        Field(row, "Procedure", procedure);
        Field(row, "Number", Trim(lineCell.substr(0, open)));
        Field(row, "Offset", offset);
    }
    return root.GetXMLText();
}

std::string TLogFile::GetItem_ModulesXML(int index) const {
    const std::string table = GetItem_Modules(index);
    if (table.empty()) return {};
    TXMLItem root("Modules");
    const std::vector<std::string> lines = Lines(table);
    for (std::size_t n = 3; n < lines.size(); ++n) {
        if (!IsTableRow(lines[n])) continue;
        const std::vector<std::string> cells = RowCells(lines[n]);
        // Rows of other widths are skipped. A seven-cell row holds Modified at index 5, and Path
        // is always the last cell.
        if (cells.size() != 6 && cells.size() != 7) continue;
        TXMLItem* module = root.AddItem("Module");
        static constexpr std::array<const char*, 5> kFirst{"Handle", "Name", "Description", "Version", "Size"};
        for (std::size_t i = 0; i < kFirst.size(); ++i) Field(module, kFirst[i], cells[i]);
        if (cells.size() == 7) Field(module, "Modified", cells[5]);
        Field(module, "Path", cells.back());
    }
    return root.GetXMLText();
}

std::string TLogFile::GetItem_CPUXML(int index) const {
    const std::string cpu = GetItem_CPU(index);
    if (cpu.empty()) return {};
    TXMLItem root("CPU");
    TXMLItem* registers = root.AddItem("Registers");
    // A register missing from the text still gets a field, with an empty value.
    for (const char* name : {"EAX", "EBX", "ECX", "EDX", "EDI", "ESI", "ESP", "EIP"}) {
        const std::string key = std::string(name) + ": ";
        const std::size_t at = cpu.find(key);
        std::string value;
        if (at != npos) {
            const std::size_t from = at + key.size();
            // The value runs to the next blank or CR, or to the end of the text.
            value = cpu.substr(from, cpu.find_first_of(" \r", from) - from);
        }
        Field(registers, name, value);
    }
    TXMLItem* stack = root.AddItem("Stack");
    TXMLItem* dump = root.AddItem("MemoryDump");
    // The dump lines follow the registers' blank line, a title line and a
    // rule: "SSSSSSSS: VVVVVVVV   MMMMMMMM:  XX XX ... XX  chars".
    const std::size_t blank = cpu.find(kBlankLine);
    const std::vector<std::string> lines =
        blank == npos ? std::vector<std::string>() : Lines(std::string_view(cpu).substr(blank + kBlankLine.size()));
    for (std::size_t n = 2; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        // Each dump line must hold ": ", then three blanks, then ": "; lines without them are
        // skipped. Each line that has them gives both a Stack line and a MemoryDump line.
        const std::size_t a = text.find(": ");
        if (a == npos) continue;
        const std::size_t b = text.find("   ", a + 2);
        if (b == npos) continue;
        const std::size_t c = text.find(": ", b + 3);
        if (c == npos) continue;
        TXMLItem* s = stack->AddItem("Line");
        Field(s, "Address", text.substr(0, a));
        Field(s, "Value", text.substr(a + 2, b - a - 2));
        const std::string rest = text.substr(c + 2);
        TXMLItem* d = dump->AddItem("Line");
        Field(d, "Address", Trim(text.substr(b + 3, c - b - 3)));
        // The hex bytes are the first 48 characters after the second ": ", and the characters
        // start at 49.
        Field(d, "Bytes", Trim(rest.substr(0, 48)));
        Field(d, "Chars", rest.size() > 49 ? rest.substr(49) : std::string());
    }
    return root.GetXMLText();
}

std::string TLogFile::GetItem_ReproduceXML(int index) const {
    // Only reports whose version sorts below "5.0.0" character by character have this form. The
    // comparison is by characters, so "10.0.0" and an empty version also count as below.
    if (!InRange(index) || !(GetLogVersion(index) < "5.0.0")) return {};
    const std::string text = GetItem_Reproduce(index);
    if (text.empty()) return {};
    TXMLItem root("HoToReproduce");
    Field(&root, "Text", text);
    return root.GetXMLText();
}

std::string TLogFile::GetItem_XML(int index) const {
    if (!InRange(index)) return {};
    // Empty forms add nothing. The forms are indented two blanks inside a Log element whose
    // version attribute is encoded.
    const std::string forms = GetItem_GeneralsXML(index) + GetItem_CallStackXML(index) + GetItem_ModulesXML(index) +
                              GetItem_CPUXML(index) + GetItem_ReproduceXML(index);
    return "<Log Version=\"" + TXMLItem::EncodedString(XmlSafe(GetLogVersion(index))) + "\">\r\n" +
           Indented(forms, "  ") + "</Log>\r\n";
}

std::string TLogFile::GetXML() const {
    std::string items;
    // With no reports the result is "<Doc>\r\n</Doc>\r\n".
    for (int i = 0; i < GetCount(); ++i) items += GetItem_XML(i);
    return "<Doc>\r\n" + Indented(items, "  ") + "</Doc>\r\n";
}
