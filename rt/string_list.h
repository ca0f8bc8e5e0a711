#pragma once
// An ordered list of text lines and the line-break rules of text files.
#include <string>
#include <string_view>
#include <vector>

// Splits text into lines: a line ends at CR LF, at a lone CR or at a lone LF.
// A final line break does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Turns every line break (CR LF, LF CR, lone CR, lone LF) into CR LF and
// leaves everything else as it is.
std::string AdjustLineBreaks(std::string_view text);

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<std::size_t>(i)); }
    std::string& operator[](int i) { return lines_.at(static_cast<std::size_t>(i)); }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(int at, std::string line);
    void Delete(int at);
    void Clear() { lines_.clear(); }

    // The lines joined, each followed by CR LF.
    std::string Text() const { return JoinLines(lines_); }
    void SetText(std::string_view text) { lines_ = SplitLines(text); }

    const std::vector<std::string>& Lines() const { return lines_; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

    friend bool operator==(const TStringList&, const TStringList&) = default;

private:
    std::vector<std::string> lines_;
};
