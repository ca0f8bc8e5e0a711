/*
 * Builds a minimal PE32 image byte by byte and checks that TPeImage reads the image base and finds
 * sections by short or string-table name, returning only their virtual-size bytes. It also checks
 * that non-images, truncated files and section data past the end throw std::runtime_error.
 */
#include "tools/debugdata/pe_image.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/tools/debugdata/dwarf_bytes.h"

namespace {

// Section headers follow the 4-byte signature, the 20-byte file header and the 96-byte optional
// header.
constexpr std::uint32_t kHeaders = 0x40, kSections = kHeaders + 24 + 96, kText = 0x200, kLines = 0x400,
                        kStrings = 0x600;

// A PE32 file with ".text" and a section whose long name stands in the
// string table after the (empty) symbol table.
std::string SmallImage() {
    TDwarfBytes b;
    // "MZ" plus 0x3A zeros reaches offset 0x3C, where the offset of the PE headers is stored.
    b.Raw("MZ").Raw(std::string(0x3A, '\0')).U32(kHeaders);
    b.Raw(std::string("PE\0\0", 4)).U16(0x14C).U16(2).U32(0).U32(kStrings).U32(0).U16(96).U16(0x102);
    b.U16(0x10B).Raw(std::string(26, '\0')).U32(0x400000).Raw(std::string(96 - 32, '\0'));
    auto section = [&](std::string name, std::uint32_t virtualSize, std::uint32_t offset) {
        name.resize(8, '\0');
        b.Raw(name).U32(virtualSize).U32(0x1000).U32(0x200).U32(offset).Raw(std::string(16, '\0'));
    };
    section(".text", 3, kText);
    section("/4", 5, kLines);
    std::string bytes = b.Bytes();
    bytes.resize(kStrings, '\0');
    bytes.replace(kText, 3, "\x90\x90\xC3");
    bytes.replace(kLines, 5, "lines");
    // The string table's size of 16 counts its own 4 bytes plus the 11 of ".debug_line" and the
    // terminator; "/4" points just past that size field.
    return bytes + TDwarfBytes().U32(16).Str(".debug_line").Bytes();
}

}  // namespace

TEST(PeImage, FindsSectionsByTheirLongNamesWithoutThePadding) {
    const TPeImage image(SmallImage());
    EXPECT_EQ(image.ImageBase(), 0x400000u);
    EXPECT_EQ(image.Section(".text"), "\x90\x90\xC3");
    EXPECT_EQ(image.Section(".debug_line"), "lines");
    EXPECT_TRUE(image.Section(".debug_info").empty());
}

TEST(PeImage, RefusesWhatIsNotAWholeImage) {
    const std::string good = SmallImage();
    EXPECT_THROW(TPeImage("ELF"), std::runtime_error);
    EXPECT_THROW(TPeImage(good.substr(0, 0x100)), std::runtime_error);
    std::string outside = good;
    // Byte 20 of the second 40-byte section header holds that section's file offset.
    outside.replace(kSections + 40 + 20, 4, std::string("\xFF\xFF\xFF\x00", 4));  // the second section's data
    EXPECT_THROW(TPeImage{outside}, std::runtime_error);
}
