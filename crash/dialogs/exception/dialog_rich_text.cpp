#include "crash/dialogs/exception/dialog_rich_text.h"

#include <algorithm>
#include <vector>

#include "rt/strings.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Splits at every CR LF; a text that ends in one ends in an empty line.
std::vector<std::string_view> SplitAtLineBreaks(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t at = text.find(kLineBreak);
        if (at == std::string_view::npos) break;
        lines.push_back(text.substr(0, at));
        text.remove_prefix(at + kLineBreak.size());
    }
    lines.push_back(text);
    return lines;
}

std::string EscapedChar(char c) {
    if (c == '\\' || c == '{' || c == '}') return std::string{'\\', c};
    return std::string(1, c);
}

std::string Document(const std::vector<std::string>& lines, int charset, std::string_view fontName, int bodyFontSize) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset" +
                      std::to_string(charset) + " " + std::string(fontName) + ";}}\r\n" +
                      "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
                      "\\red0\\green0\\blue160;}\r\n" +
                      "\\f0\\fs" + std::to_string(2 * bodyFontSize) + "\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += kLineBreak;
        out += lines[i];
    }
    return out + "}";
}

// One escaped line as pieces that positions never split: an escaped
// character and every inserted control word each stay whole, so an edit
// that lands inside one moves to its end. Positions count characters from 1;
// past the end means the end of the line's text, which stays before its
// paragraph mark (else a short line would push its codes into the next).
class TPiecedLine {
public:
    TPiecedLine(std::string_view raw, bool paragraphEnds) : paragraph_(paragraphEnds) {
        for (char c : raw) pieces_.push_back(EscapedChar(c));
    }
    // The empty remainder after a text's last line break.
    bool Remainder() const { return pieces_.empty() && !paragraph_; }
    void Insert(int position, std::string text) {
        pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(Boundary(position)), std::move(text));
    }
    void Delete(int position, int count) {
        const std::size_t at = Boundary(position);
        std::size_t offset = OffsetOf(at);
        const std::size_t end = static_cast<std::size_t>(std::max(position - 1, 0) + std::max(count, 0));
        while (at < pieces_.size() && offset < end) {
            offset += pieces_[at].size();
            pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    // The first `count` characters, and the rest with the paragraph mark.
    std::string Head(int count) const { return Join(0, Boundary(count + 1)); }
    std::string Tail(int count) const { return Join(Boundary(count + 1), pieces_.size()) + Mark(); }
    std::string Text() const { return Join(0, pieces_.size()) + Mark(); }

private:
    // Index of the first piece that starts at or after a character position.
    std::size_t Boundary(int position) const {
        const std::size_t before = static_cast<std::size_t>(std::max(position - 1, 0));
        std::size_t offset = 0;
        std::size_t i = 0;
        while (i < pieces_.size() && offset < before) offset += pieces_[i++].size();
        return i;
    }
    std::size_t OffsetOf(std::size_t index) const {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < index; ++i) offset += pieces_[i].size();
        return offset;
    }
    std::string Join(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += pieces_[i];
        return out;
    }
    std::string Mark() const { return paragraph_ ? "\\par" : ""; }

    std::vector<std::string> pieces_;
    bool paragraph_;
};

// The dump's byte column is 48 characters from its "\cf4 " at 44 (49 to 96
// once that is in), so the colour changes back at 97, after the last byte.
constexpr int kDumpBytesEnd = 97;

std::string CpuLine(int number, TPiecedLine line, int tabStop) {
    if (line.Remainder()) return {};
    switch (number) {
    case 1:
        return "\\cf3\\b " + line.Text() + "\\cf2\\b0";
    case 2:
        return "\\cf3 " + line.Text() + "\\cf2";
    case 3:
    case 4:
    case 5:
    case 6:
        line.Insert(6, "\\cf4 ");
        line.Insert(19, "\\cf2 ");
        line.Insert(32, "\\cf4 ");
        line.Insert(45, "\\cf2 ");
        return line.Text();
    case 7:
        return line.Text();
    case 8:
        return "\\pard\\tx" + std::to_string(tabStop) + "\\cf3\\b " + Trim(line.Head(21)) + "\\tab " +
               Trim(line.Tail(21)) + "\\cf2\\b0";
    case 9:
        line.Delete(19, 3);
        line.Insert(19, "\\tab ");
        return "\\cf3 " + line.Text() + "\\cf2";
    default:
        line.Insert(11, "\\cf4 ");
        line.Insert(24, "\\cf2 ");
        line.Delete(29, 3);
        line.Insert(29, "\\tab ");
        line.Insert(44, "\\cf4 ");
        line.Insert(kDumpBytesEnd, "\\cf2 ");
        return line.Text();
    }
}

}  // namespace

std::string RtfEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == kLineBreak) {
            out += "\\par\r\n";
            ++i;
        } else {
            out += EscapedChar(text[i]);
        }
    }
    return out;
}

std::string GeneralPageRtf(std::string_view generalText, int charset, std::string_view fixedFontName,
                           int bodyFontSize) {
    const std::string escaped = RtfEscape(generalText);
    std::vector<std::string> lines;
    for (std::string_view line : SplitAtLineBreaks(escaped)) {
        std::string text(line);
        if (lines.empty()) {
            lines.push_back("\\cf1\\b " + text + "\\b0");
            continue;
        }
        const std::size_t colon = text.find(':');
        const std::size_t nameEnd = text.find(": ");
        // A title is its name, a colon and the paragraph mark.
        if (colon != std::string::npos && text.size() == colon + 1 + 4)
            text = "\\cf3\\b " + text + "\\b0";
        else if (!text.empty() && text[0] == '-')
            text = "\\cf3 " + text;
        else if (nameEnd != std::string::npos)
            text = "\\cf2 " + text.substr(0, nameEnd + 1) + "\\cf4 " + text.substr(nameEnd + 1);
        lines.push_back(std::move(text));
    }
    return Document(lines, charset, fixedFontName, bodyFontSize);
}

std::string CpuPageRtf(std::string_view cpuText, int charset, std::string_view fixedFontName, int bodyFontSize,
                       int hyphen21Width) {
    const std::vector<std::string_view> raw = SplitAtLineBreaks(cpuText);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < raw.size(); ++i)
        lines.push_back(CpuLine(static_cast<int>(i + 1), TPiecedLine(raw[i], i + 1 < raw.size()), 15 * hyphen21Width));
    return Document(lines, charset, fixedFontName, bodyFontSize);
}
