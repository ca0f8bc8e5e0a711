/*
 * Tests ReadExportedNames, which reads the named exports of a PE export directory through a
 * TImageBytes reader and returns each name with its code offset, leaving out forwarders. TLayout
 * builds a valid image, and each case damages one count, table offset or name. Entries that fail a
 * check or cannot be read are dropped, and the others still come back. TFakeImage serves the bytes
 * and can refuse one range, which makes that stretch unreadable.
 */
#include "crash/capture/callstack/export_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "rt/byte_io.h"

namespace {

// An image in a buffer; reads outside it, or inside a hole, fail.
class TFakeImage : public TImageBytes {
public:
    explicit TFakeImage(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t Size() const override { return static_cast<std::uint32_t>(bytes_.size()); }
    // Comparing size with the bytes left after offset means offset + size is never formed and
    // cannot overflow. Any overlap with [holeStart, holeEnd) fails the whole read.
    bool Read(std::uint32_t offset, void* to, std::uint32_t size) override {
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        if (offset < holeEnd && offset + size > holeStart) return false;
        std::memcpy(to, bytes_.data() + offset, size);
        return true;
    }
    // Both default to 0, an empty range, so no read fails.
    std::uint32_t holeStart = 0, holeEnd = 0;

private:
    std::string bytes_;
};

void Put32At(std::string& s, std::size_t at, std::uint32_t v) {
    // Writes v low byte first into s[at] to s[at + 3], which must already exist.
    for (int i = 0; i < 4; ++i, v >>= 8) s[at + i] = static_cast<char>(v & 0xFF);
}

// A 4 KiB image: the directory at 0x100 (size 0x200), function addresses at
// 0x140, name offsets at 0x160, ordinals at 0x180, names from 0x400.
// Exports: "alpha" -> 0x1000, "beta" -> 0x1010, "fwd" -> a forwarder inside
// the directory.
struct TLayout {
    std::string image = std::string(0x1000, '\0');
    std::uint32_t functions = 3, names = 3;
    std::function<void(TLayout&)> damage;

    // Directory offsets 20 to 36 hold, as in the PE format, the function count, the name count,
    // and the offsets of the address, name and ordinal tables.
    std::string Build() {
        std::string s = image;
        Put32At(s, 0x100 + 20, functions);
        Put32At(s, 0x100 + 24, names);
        Put32At(s, 0x100 + 28, 0x140);
        Put32At(s, 0x100 + 32, 0x160);
        Put32At(s, 0x100 + 36, 0x180);
        // 0xF00 and 0xF10 lie outside the directory. 0x120 lies within [0x100, 0x300), which makes
        // "fwd" a forwarder.
        const std::uint32_t code[] = {0xF00, 0xF10, 0x120};
        const char* text[] = {"alpha", "beta", "fwd"};
        std::uint32_t at = 0x400;
        for (int i = 0; i < 3; ++i) {
            Put32At(s, 0x140 + 4 * i, code[i]);
            Put32At(s, 0x160 + 4 * i, at);
            // Each name's 16-bit ordinal is its own index, and the high byte stays 0.
            s[0x180 + 2 * i] = static_cast<char>(i);
            // Names sit 0x20 apart from 0x400, and the zero-filled image supplies their
            // terminators.
            std::memcpy(&s[at], text[i], std::strlen(text[i]));
            at += 0x20;
        }
        return s;
    }
};

std::string Names(const std::vector<TExportedName>& names) {
    std::string r;
    // Offsets print in decimal, so 0xF00 gives "alpha@3840".
    for (const TExportedName& e : names) r += e.Name + "@" + std::to_string(e.Offset) + " ";
    return r;
}

}  // namespace

TEST(ExportDirectory, ReadsNamedExportsAndSkipsForwarders) {
    TLayout layout;
    TFakeImage image(layout.Build());
    EXPECT_EQ(Names(ReadExportedNames(image, 0x100, 0x200)), "alpha@3840 beta@3856 ");
}

// Counts and offsets from a damaged header never lead the reader outside the
// image; what can be checked is left out, the rest still read.
TEST(ExportDirectory, DamagedCountsAndOffsetsAreChecked) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::uint32_t directory, directorySize;
        std::string expected;
    };
    // The header is 40 bytes, so a size of 39 cannot hold it, and 0xFF0 + 0x200 passes the
    // 0x1000-byte image. Damage to one entry drops only that entry. Ordinal 7 exceeds the three
    // functions, 0x2000 lies past the image, and beta's name moved to 0xFFD runs three letters to
    // the end with no terminator.
    const Case cases[] = {
        {"directory past the image", nullptr, 0xFF0, 0x200, ""},
        {"directory size below the header", nullptr, 0x100, 39, ""},
        {"directory offset wraps", nullptr, 0xFFFFFFF0u, 0x200, ""},
        {"huge name count", [](std::string& s) { Put32At(s, 0x100 + 24, 0x40000000); }, 0x100, 0x200, ""},
        {"huge function count", [](std::string& s) { Put32At(s, 0x100 + 20, 0xFFFFFFFF); }, 0x100, 0x200, ""},
        {"name table past the image", [](std::string& s) { Put32At(s, 0x100 + 32, 0xFFC); }, 0x100, 0x200, ""},
        {"ordinal table wraps", [](std::string& s) { Put32At(s, 0x100 + 36, 0xFFFFFFFE); }, 0x100, 0x200, ""},
        {"ordinal beyond the functions", [](std::string& s) { s[0x180] = 7; }, 0x100, 0x200, "beta@3856 "},
        {"name offset past the image", [](std::string& s) { Put32At(s, 0x160, 0x12345678); }, 0x100, 0x200,
         "beta@3856 "},
        {"code offset past the image", [](std::string& s) { Put32At(s, 0x140, 0x2000); }, 0x100, 0x200,
         "beta@3856 "},
        {"name without its end", [](std::string& s) { Put32At(s, 0x164, 0xFFD); std::memset(&s[0xFFD], 'x', 3); },
         0x100, 0x200, "alpha@3840 "},
        {"name too long", [](std::string& s) { Put32At(s, 0x160, 0x500); std::memset(&s[0x500], 'n', 257); },
         0x100, 0x200, "beta@3856 "},
        {"empty name", [](std::string& s) { s[0x420] = 0; }, 0x100, 0x200, "alpha@3840 "},
    };
    for (const Case& c : cases) {
        TLayout layout;
        std::string bytes = layout.Build();
        if (c.damage) c.damage(bytes);
        TFakeImage image(bytes);
        EXPECT_EQ(Names(ReadExportedNames(image, c.directory, c.directorySize)), c.expected) << c.name;
    }
}

TEST(ExportDirectory, NameOfTheLongestLengthIsTaken) {
    TLayout layout;
    std::string bytes = layout.Build();
    Put32At(bytes, 0x160, 0x500);
    // A name of exactly kMaxExportNameLength letters is still taken.
    std::memset(&bytes[0x500], 'n', kMaxExportNameLength);
    TFakeImage image(bytes);
    const auto names = ReadExportedNames(image, 0x100, 0x200);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].Name, std::string(kMaxExportNameLength, 'n'));
}

TEST(ExportDirectory, UnreadableNameIsLeftOut) {
    TLayout layout;
    TFakeImage image(layout.Build());
    // The hole covers all of beta's name, so only that export is lost.
    image.holeStart = 0x420;  // "beta"
    image.holeEnd = 0x430;
    EXPECT_EQ(Names(ReadExportedNames(image, 0x100, 0x200)), "alpha@3840 ");
}

TEST(ExportDirectory, NameEndingJustBeforeAHoleIsRead) {
    TLayout layout;
    std::string bytes = layout.Build();
    Put32At(bytes, 0x160, 0x7FA);  // "alpha" ends at 0x7FF, the hole starts at 0x800
    std::memcpy(&bytes[0x7FA], "alpha", 6);
    TFakeImage image(bytes);
    image.holeStart = 0x800;
    image.holeEnd = 0x1000;
    // The name and its terminator end before the hole, so the read has to stop at the terminator
    // and not touch the hole.
    EXPECT_EQ(Names(ReadExportedNames(image, 0x100, 0x200)), "alpha@3840 beta@3856 ");
}
