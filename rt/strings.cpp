/*
 * ASCII-only helpers: trimming, case mapping and comparison affect only bytes up to 0x20 or the
 * letters A-Z and a-z. Every other code-page byte passes through unchanged.
 */
#include "rt/strings.h"

namespace {
// The unsigned cast stops bytes 0x80 and above, which are negative as char, from counting as
// blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    // The do-while always emits at least one digit, so 0 gives "0". IntToHex(255, 4) builds "FF",
    // then pads it to "00FF". A digits value at or below that length adds nothing.
    do {
        r.insert(r.begin(), hex[value & 15]);
        value >>= 4;
    } while (value);
    while (static_cast<int>(r.size()) < digits) r.insert(r.begin(), '0');
    return r;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without moving forward, so the text is
    // returned unchanged.
    if (from.empty()) return std::string(text);
    std::string r;
    r.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        r.append(text.substr(pos, hit - pos));
        r.append(to);
        // The scan resumes after each match, so matches never overlap and inserted text is never
        // rescanned: replacing "aa" by "a" in "aaa" gives "aa".
        pos = hit + from.size();
    }
    r.append(text.substr(pos));
    return r;
}

std::string FormatS(std::string_view pattern, std::string_view arg) {
    std::size_t at = pattern.find("%s");
    // Without "%s" the pattern comes back as is and the argument is dropped.
    if (at == std::string_view::npos) return std::string(pattern);
    std::string r(pattern.substr(0, at));
    r.append(arg);
    r.append(pattern.substr(at + 2));
    return r;
}
