#pragma once
// Compares the length decoder with the GNU disassembler: reads the output of
// `objdump -d --insn-width=16` and decodes every instruction it lists from
// the same bytes.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "crash/capture/hook/insn_length.h"

namespace listing {

struct TLine {
    std::size_t Offset;  // within its block
    std::size_t Length;  // as objdump decoded it
    std::string Text;
};

struct TResult {
    std::size_t Checked = 0;  // instructions compared
    std::size_t Skipped = 0;  // lines that are no whole instruction to objdump
    std::size_t Mismatches = 0;
    std::vector<std::string> Samples;  // the first mismatches, described
};

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "  4437c3:\t57                   \tpush   %edi": address, bytes, text.
inline bool ParseLine(const std::string& line, std::uint64_t& address, std::vector<std::uint8_t>& bytes,
                      std::string& text) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    address = 0;
    while (i < line.size() && HexDigit(line[i]) >= 0) address = address * 16 + HexDigit(line[i++]);
    if (i == start || i + 1 >= line.size() || line[i] != ':' || line[i + 1] != '\t') return false;
    i += 2;
    bytes.clear();
    while (i + 1 < line.size() && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
        bytes.push_back(static_cast<std::uint8_t>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1])));
        i += 2;
        if (i < line.size() && line[i] == ' ') ++i;
    }
    if (bytes.empty()) return false;
    const std::size_t tab = line.find('\t', i);
    text = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    return true;
}

class TChecker {
public:
    void Line(std::uint64_t address, const std::vector<std::uint8_t>& bytes, const std::string& text) {
        if (!block_.empty() && address != blockStart_ + block_.size()) Flush();
        if (block_.empty()) blockStart_ = address;
        lines_.push_back({block_.size(), bytes.size(), text});
        block_.insert(block_.end(), bytes.begin(), bytes.end());
    }

    void Flush() {
        for (const TLine& l : lines_) Check(l);
        lines_.clear();
        block_.clear();
    }

    TResult Result() {
        Flush();
        return result_;
    }

private:
    void Compare(std::size_t offset, std::size_t expected, const std::string& text) {
        const std::size_t got = hook::InstructionLength(block_.data() + offset, block_.size() - offset);
        ++result_.Checked;
        if (got == expected) return;
        ++result_.Mismatches;
        if (result_.Samples.size() < 40) {
            std::string hex;
            static const char digits[] = "0123456789abcdef";
            for (std::size_t i = 0; i < expected && offset + i < block_.size(); ++i) {
                hex += digits[block_[offset + i] >> 4];
                hex += digits[block_[offset + i] & 15];
                hex += ' ';
            }
            result_.Samples.push_back(hex + "| objdump " + std::to_string(expected) + ", decoder " +
                                      std::to_string(got) + ": " + text);
        }
    }

    // Data between routines that a symbol cuts short: objdump shows a lone
    // prefix or ".byte", and the decoder finds the bytes run out.
    bool CutShort(const TLine& l) const {
        static const char* const prefixes[] = {"cs", "ds", "es", "fs", "gs", "ss", "data16", "addr16",
                                               "lock", "rep", "repz", "repnz"};
        std::string word = l.Text.substr(0, l.Text.find_last_not_of(" ") + 1);
        bool lone = word.rfind(".byte", 0) == 0;
        for (const char* p : prefixes) lone = lone || word == p;
        return lone && hook::InstructionLength(block_.data() + l.Offset, block_.size() - l.Offset) == 0;
    }

    void Check(const TLine& l) {
        if (l.Text.find("(bad)") != std::string::npos || CutShort(l)) {
            ++result_.Skipped;
            return;
        }
        // objdump folds FWAIT into the x87 instruction after it ("fstsw" for
        // 9B DF E0); to the processor they are two instructions.
        if (block_[l.Offset] == 0x9B && l.Length > 1) {
            Compare(l.Offset, 1, "fwait of " + l.Text);
            Compare(l.Offset + 1, l.Length - 1, l.Text);
            return;
        }
        Compare(l.Offset, l.Length, l.Text);
    }

    std::uint64_t blockStart_ = 0;
    std::vector<std::uint8_t> block_;
    std::vector<TLine> lines_;
    TResult result_;
};

inline TResult CheckListing(std::istream& in) {
    TChecker checker;
    std::string line, text;
    std::vector<std::uint8_t> bytes;
    std::uint64_t address;
    while (std::getline(in, line)) {
        if (ParseLine(line, address, bytes, text))
            checker.Line(address, bytes, text);
        else if (!line.empty() && line[0] != ' ')
            checker.Flush();  // a new section or file starts
    }
    return checker.Result();
}

}  // namespace listing
