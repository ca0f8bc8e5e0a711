/*
 * Encodes bytes three at a time into four alphabet characters and decodes four characters back
 * into up to three bytes, padding a short last group with "=". The size helpers give the exact
 * lengths the raw encoder and decoder write, and the string wrappers allocate those lengths before
 * calling them.
 */
#include "crash/delivery/base64.h"

#include <array>
#include <cstdint>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes outside the alphabet in the decode table; no real sextet reaches it, since the
// alphabet has only 64 positions.
constexpr std::uint8_t kBad = 255;

// Indexed by every possible byte, so that no input reads outside the table.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> t{};
    // Every entry starts as kBad, then each alphabet character's entry gets its position, e.g. 'A'
    // gets 0 and '/' gets 63; the table is built at compile time.
    for (auto& v : t) v = kBad;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}
constexpr auto kDecode = MakeDecodeTable();

std::uint8_t Sextet(char c) { return kDecode[static_cast<unsigned char>(c)]; }
}  // namespace

// Rounds up to whole groups: 4 bytes give (1 + 1) * 4 = 8 characters, 3 give 4, 0 give 0.
std::size_t CalcEncodedSize(std::size_t size) { return (size / 3 + (size % 3 != 0)) * 4; }

std::size_t CalcDecodedSize(const char* input, std::size_t size) {
    if (size == 0 || size % 4 != 0) return 0;
    std::size_t n = size / 4 * 3;
    // Only the last two characters are read: "QQ==" gives 3 - 2 = 1 byte, "QUI=" gives 3 - 1 = 2.
    if (input[size - 2] == '=') return n - 2;
    if (input[size - 1] == '=') return n - 1;
    return n;
}

void Base64Encode(const void* input, std::size_t size, char* output) {
    const auto* in = static_cast<const unsigned char*>(input);
    for (; size >= 3; size -= 3, in += 3) {
        std::uint32_t v = (in[0] << 16) | (in[1] << 8) | in[2];
        *output++ = kAlphabet[v >> 18];
        *output++ = kAlphabet[(v >> 12) & 63];
        *output++ = kAlphabet[(v >> 6) & 63];
        *output++ = kAlphabet[v & 63];
    }
    if (size == 0) return;
    // One leftover byte yields two real characters then "==", two leftover bytes yield three then
    // "=", which fills the group CalcEncodedSize counted.
    std::uint32_t v = (in[0] << 16) | (size == 2 ? in[1] << 8 : 0);
    *output++ = kAlphabet[v >> 18];
    *output++ = kAlphabet[(v >> 12) & 63];
    *output++ = size == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *output = '=';
}

std::size_t Base64Decode(const char* input, std::size_t size, void* output) {
    if (size % 4 != 0) return 0;
    auto* out = static_cast<unsigned char*>(output);
    std::size_t written = 0;
    for (std::size_t at = 0; at < size; at += 4) {
        const char* g = input + at;
        const bool last = at + 4 == size;
        // The same rule as CalcDecodedSize: a "=" third ends the text after
        // one byte (whatever the fourth holds), a "=" fourth after two.
        const int keep = last && g[2] == '=' ? 1 : last && g[3] == '=' ? 2 : 3;
        std::uint32_t v = 0;
        // Reads keep + 1 characters, so padding is never looked up; a bad character ends decoding
        // before this group writes anything, leaving only earlier groups' bytes counted.
        for (int i = 0; i < keep + 1; ++i) {
            std::uint8_t s = Sextet(g[i]);
            if (s == kBad) return written;
            v |= static_cast<std::uint32_t>(s) << (18 - 6 * i);
        }
        out[written++] = static_cast<unsigned char>(v >> 16);
        if (keep > 1) out[written++] = static_cast<unsigned char>(v >> 8);
        if (keep > 2) out[written++] = static_cast<unsigned char>(v);
    }
    return written;
}

std::string Base64EncodeToString(const void* bytes, std::size_t size) {
    // Sized first because Base64Encode writes exactly that many characters and adds no terminator
    // of its own.
    std::string out(CalcEncodedSize(size), '\0');
    Base64Encode(bytes, size, out.data());
    return out;
}

std::string Base64EncodeString(std::string_view text) { return Base64EncodeToString(text.data(), text.size()); }

std::string Base64DecodeString(std::string_view text) {
    std::string out(CalcDecodedSize(text.data(), text.size()), '.');
    Base64Decode(text.data(), text.size(), out.data());
    return out;
}
