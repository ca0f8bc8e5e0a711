// The PNG files as Python's zlib/struct/binascii (png_check.py) and
// ImageMagick read them. Native only: the readers are the build machine's.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "crash/dialogs/screenshot/palette_encoding.h"
#include "crash/dialogs/screenshot/png_writer.h"

namespace fs = std::filesystem;

namespace {
// The checker script is found next to this source file through __FILE__, so the test needs the
// source tree present where it runs.
const fs::path kChecker = fs::path(__FILE__).parent_path() / "png_check.py";

// Runs the command through popen with stderr merged into stdout and reads the output in 64 KiB
// blocks until fread returns 0. The status is the exit code, or -1 if popen failed or the process
// did not exit normally (for example, it was killed by a signal).
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return {-1, ""};
    char buf[65536];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    const int status = pclose(f);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// indices holds w * h bytes, with row y starting at y * w. table is zero-initialised, so entries
// the test does not set are black.
struct TPicture {
    std::uint32_t w, h;
    std::vector<std::uint8_t> indices;  // rows top down
    TColorTable table{};
};

// Each field is filled from a checker line of the form "key value". A field whose key never
// appears stays empty, which the tests then see as a mismatch.
struct TChecked {
    std::vector<std::string> chunks;  // "TYPE LENGTH CRC_OK"
    std::string signature, ihdr, plte, trailing, complete, level, raw;
};

// Writes the picture to a file and has the checker read it.
TChecked WriteAndCheck(const TPicture& p, const fs::path& file) {
    std::string png;
    // The row callback hands the writer a pointer to the first index of row y, so the writer reads
    // exactly w bytes per row from the picture.
    WritePalettePng(png, p.w, p.h, p.table, [&](std::uint32_t y) { return &p.indices[std::size_t{y} * p.w]; });
    std::ofstream(file, std::ios::binary) << png;
    auto [rc, out] = Shell("python3 '" + kChecker.string() + "' '" + file.string() + "'");
    // A nonzero exit is reported with the checker's output, but parsing still goes on, so later
    // expectations show what was read.
    EXPECT_EQ(rc, 0) << out;
    TChecked c;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        // Each line is split at its first space. A line without a space gives an empty value, and
        // unknown keys are ignored.
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "chunk") c.chunks.push_back(value);
        else if (key == "signature") c.signature = value;
        else if (key == "ihdr") c.ihdr = value;
        else if (key == "plte") c.plte = value;
        else if (key == "trailing") c.trailing = value;
        else if (key == "complete") c.complete = value;
        else if (key == "level") c.level = value;
        else if (key == "raw") c.raw = value;
    }
    return c;
}

// Lowercase, two digits per byte, high nibble first: bytes 0x00 0x02 give "0002", the form in
// which the checker prints raw and plte.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    for (unsigned char b : bytes) h += digits[b >> 4], h += digits[b & 15];
    return h;
}

// The image data as the format wants it: filter 0, then the row's indices.
std::string ExpectedRaw(const TPicture& p) {
    // One filter byte 0 per row, then that row's w indices. The 1x3 picture {2, 0, 1} gives "0002"
    // "0000" "0001".
    std::string raw;
    for (std::uint32_t y = 0; y < p.h; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&p.indices[std::size_t{y} * p.w]), p.w);
    }
    return Hex(raw);
}

struct TTempDir {
    // Named after the process id so that concurrent test processes do not share a directory. The
    // destructor removes the whole tree, so files written into it must be checked before it goes
    // out of scope.
    fs::path path = fs::temp_directory_path() / ("tarnix-png-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(path); }
    ~TTempDir() { fs::remove_all(path); }
};

TEST(PngWriter, OnePixelWidePicture) {
    TTempDir dir;
    TPicture p{1, 3, {2, 0, 1}};
    p.table[0] = {255, 0, 0};
    p.table[1] = {0, 128, 0};
    p.table[2] = {1, 2, 3};
    const TChecked c = WriteAndCheck(p, dir.path / "narrow.png");
    EXPECT_EQ(c.signature, "1");
    ASSERT_EQ(c.chunks.size(), 4u);
    EXPECT_EQ(c.chunks[0], "IHDR 13 1");
    // 768 bytes is 256 entries of three bytes: the full table is written even though only three
    // entries are set, which is why plte expects 253 * 6 zero digits after them.
    EXPECT_EQ(c.chunks[1], "PLTE 768 1");
    EXPECT_EQ(c.chunks[2].substr(0, 5), "IDAT ");
    EXPECT_EQ(c.chunks[2].substr(c.chunks[2].size() - 2), " 1");
    EXPECT_EQ(c.chunks[3], "IEND 0 1");
    // IHDR fields in order: width 1, height 3, bit depth 8, colour type 3 (indexed), and zero
    // compression, filter and interlace methods.
    EXPECT_EQ(c.ihdr, "1 3 8 3 0 0 0");
    EXPECT_EQ(c.plte, "ff0000" "008000" "010203" + std::string(253 * 6, '0'));
    EXPECT_EQ(c.raw, "0002" "0000" "0001");
    EXPECT_EQ(c.complete, "1");
    EXPECT_EQ(c.level, "3");  // the header's mark for the best compression
    EXPECT_EQ(c.trailing, "0");

    // ImageMagick sees the same three pixels.
    auto [rc, rgb] = Shell("convert '" + (dir.path / "narrow.png").string() + "' rgb:- | od -An -tx1 -v | tr -d ' \\n'");
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rgb, "010203" "ff0000" "008000");
}

TEST(PngWriter, CompressedDataPastOneBufferGoesIntoSeveralFullChunks) {
    TTempDir dir;
    struct TCase {
        const char* name;
        std::uint32_t w, h;
        bool noise;
        std::size_t idats;  // at least
    };
    // Noise gives 1000 * 700 random indices plus 700 filter bytes, which barely compress and so
    // spread over several IDATs. A flat picture of index 7 compresses into one.
    const TCase cases[] = {
        {"noise, three buffers", 1000, 700, true, 3},
        {"flat, one chunk", 1280, 1024, false, 1},
    };
    std::mt19937 rng(5);
    for (const TCase& k : cases) {
        TPicture p{k.w, k.h, std::vector<std::uint8_t>(std::size_t{k.w} * k.h)};
        for (auto& i : p.indices) i = k.noise ? static_cast<std::uint8_t>(rng()) : 7;
        // Entry i is (i, 255 - i, 9), so every entry is distinct and any index the writer stores
        // decodes to a known colour.
        for (int i = 0; i < 256; ++i) p.table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9};
        const TChecked c = WriteAndCheck(p, dir.path / "big.png");
        ASSERT_GE(c.chunks.size(), 3 + k.idats) << k.name;
        EXPECT_EQ(c.chunks.front(), "IHDR 13 1");
        EXPECT_EQ(c.chunks[1], "PLTE 768 1");
        EXPECT_EQ(c.chunks.back(), "IEND 0 1");
        // IHDR, PLTE and IEND are always present, so every other chunk counts as an IDAT.
        const std::size_t idats = c.chunks.size() - 3;
        EXPECT_GE(idats, k.idats) << k.name;
        for (std::size_t i = 0; i < idats; ++i) {
            const std::string& chunk = c.chunks[2 + i];
            // Every IDAT but the last is full at 262143 bytes; the last is nonempty and has a
            // valid CRC.
            if (i + 1 < idats)
                EXPECT_EQ(chunk, "IDAT 262143 1") << k.name << " chunk " << i;
            else
                EXPECT_TRUE(chunk.starts_with("IDAT ") && chunk.ends_with(" 1") && chunk != "IDAT 0 1") << chunk;
        }
        EXPECT_EQ(c.complete, "1") << k.name;
        // raw is the decompressed stream of all the IDATs joined, so this checks that the split
        // across chunks loses and reorders nothing.
        EXPECT_EQ(c.raw, ExpectedRaw(p)) << k.name;
        // ImageMagick decodes it too and finds the picture's size.
        auto [rc, size] = Shell("identify -format '%w %h' '" + (dir.path / "big.png").string() + "'");
        EXPECT_EQ(rc, 0) << size;
        EXPECT_EQ(size, std::to_string(k.w) + " " + std::to_string(k.h)) << k.name;
    }
}

std::vector<std::uint8_t> Unhex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits at a time; a trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct TEncoded {
    std::string ihdr;
    std::vector<std::uint8_t> plte, raw;
};

// Pixels are 32-bit words read w per row at a pitch of stride words. The directory lives only
// inside this call, so results are parsed before it is removed.
TEncoded EncodeAndRead(const std::vector<std::uint32_t>& pixels, std::uint32_t w, std::uint32_t h, std::uint32_t stride) {
    TTempDir dir;
    std::string png;
    EncodePalettePng(png, pixels.data(), w, h, stride);
    const fs::path file = dir.path / "encoded.png";
    std::ofstream(file, std::ios::binary) << png;
    auto [rc, out] = Shell("python3 '" + kChecker.string() + "' '" + file.string() + "'");
    EXPECT_EQ(rc, 0) << out;
    TEncoded e;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("plte ")) e.plte = Unhex(line.substr(5));
        if (line.starts_with("raw ")) e.raw = Unhex(line.substr(4));
        if (line.starts_with("ihdr ")) e.ihdr = line.substr(5);
    }
    return e;
}

// Squared RGB distance between a word (red in bits 16–23, green 8–15, blue 0–7) and palette entry
// i, stored at bytes i * 3 to i * 3 + 2.
int Distance(std::uint32_t c, const std::vector<std::uint8_t>& plte, int i) {
    const int dr = int(c >> 16 & 255) - plte[i * 3], dg = int(c >> 8 & 255) - plte[i * 3 + 1],
              db = int(c & 255) - plte[i * 3 + 2];
    return dr * dr + dg * dg + db * db;
}

// Fills the columns past the width, so any magenta on screen would mean the encoder read the
// padding.
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

TEST(PaletteEncoding, EveryPixelShowsANearestPaletteColour) {
    // 61 wide (stride 64), 2,440 colours.
    const std::uint32_t w = 61, h = 40, stride = 64;
    std::vector<std::uint32_t> pixels(std::size_t{stride} * h, kMagenta);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) pixels[y * stride + x] = (x * 4) << 16 | (y * 6) << 8 | ((x * y) & 255);
    const TEncoded e = EncodeAndRead(pixels, w, h, stride);
    EXPECT_EQ(e.ihdr, "61 40 8 3 0 0 0");
    ASSERT_EQ(e.plte.size(), 768u);
    ASSERT_EQ(e.raw.size(), std::size_t{w + 1} * h);
    int wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Each row of raw is one filter byte 0 followed by w indices, hence the (w + 1) pitch.
        EXPECT_EQ(e.raw[y * (w + 1)], 0);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t c = pixels[y * stride + x];
            int best = 1 << 30;
            for (int i = 0; i < 256; ++i) best = std::min(best, Distance(c, e.plte, i));
            // Only the distance is compared, so when two entries tie, either index counts as
            // nearest.
            wrong += Distance(c, e.plte, e.raw[y * (w + 1) + 1 + x]) != best;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PaletteEncoding, TheStrideColumnsCountForTheTableButAreNotShown) {
    // 5 wide (stride 8): three colours, and magenta only past the width.
    const std::uint32_t w = 5, h = 2, stride = 8;
    const std::uint32_t a = 0x00102030u, b = 0x00808080u, c = 0x00F0E0D0u;
    // Rows hold a, b, c in five visible columns, then three magenta padding words.
    const std::vector<std::uint32_t> pixels = {a, b, c, a, b, kMagenta, kMagenta, kMagenta,
                                               c, c, b, a, a, kMagenta, kMagenta, kMagenta};
    const TEncoded e = EncodeAndRead(pixels, w, h, stride);
    EXPECT_EQ(e.ihdr, "5 2 8 3 0 0 0");
    ASSERT_EQ(e.plte.size(), 768u);
    int found = 0;
    for (std::uint32_t colour : {a, b, c, kMagenta})
        for (int i = 0; i < 4; ++i) found += Distance(colour, e.plte, i) == 0;
    // Four exact matches within the first four entries: magenta from the stride columns takes a
    // palette slot although no shown pixel uses it.
    EXPECT_EQ(found, 4);
    ASSERT_EQ(e.raw.size(), std::size_t{w + 1} * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(Distance(pixels[y * stride + x], e.plte, e.raw[y * (w + 1) + 1 + x]), 0) << x << "," << y;
}

}  // namespace
#endif
