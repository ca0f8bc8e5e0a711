/*
 * Checks the tar writer and the gzip framing byte for byte. MakeTarHeader builds one 512-byte
 * header from a name, size and time, and TTarArchive appends entries, with Finish returning the
 * data plus the end block. MakeGZip wraps data in a gzip member that ExtractGZipStream unpacks.
 * Times are day counts held as doubles, which DateTimeToTarTime turns into whole Unix seconds. The
 * helpers sum header bytes for the checksum and read little-endian trailer words.
 */
#include "crash/delivery/tgz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "crash/delivery/crc32.h"
#include "crash/delivery/zlib_codec.h"

namespace {
// One billion seconds after the Unix epoch, expressed in days: 1e9 / 86400 is about 11574.07.
const double kBillion = kUnixEpochDateTime + 1e9 / 86400;  // 2001-09-09 01:46:40 UTC

unsigned ByteSum(const std::string& h) {
    unsigned s = 0;
    for (unsigned char c : h) s += c;
    return s;
}

// Assembles bytes at to at + 3 with the last one most significant, matching the byte order of the
// gzip trailer.
std::uint32_t LE32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}
}  // namespace

TEST(TarHeader, OldOctalFieldsByteForByte) {
    std::string h = MakeTarHeader({"a.txt", 1, kBillion});
    ASSERT_EQ(h.size(), 512u);
    EXPECT_EQ(h.substr(0, 100), "a.txt" + std::string(95, '\0'));
    // Mode, owner and group: a six-wide octal 0, a blank and a zero byte.
    EXPECT_EQ(h.substr(100, 8), std::string("     0 \0", 8));
    EXPECT_EQ(h.substr(108, 8), std::string("     0 \0", 8));
    EXPECT_EQ(h.substr(116, 8), std::string("     0 \0", 8));
    EXPECT_EQ(h.substr(124, 12), "          1 ");  // ten blanks, "1", blank
    // One billion seconds is octal 7346545000, right-aligned in 11 places and followed by a blank.
    EXPECT_EQ(h.substr(136, 12), " 7346545000 ");
    EXPECT_EQ(h[156], '0');
    EXPECT_EQ(h.substr(157, 100), std::string(100, '\0'));
    EXPECT_EQ(h.substr(257, 8), "ustar   ");
    EXPECT_EQ(h.substr(265), std::string(247, '\0'));

    // The checksum is the byte sum taken with the field as eight blanks.
    std::string blanked = h;
    // While the sum is taken, checksum bytes 148 to 155 count as eight blanks (8 * 32 = 256).
    blanked.replace(148, 8, 8, ' ');
    char field[9];
    // Six octal digits and a blank; the header then ends the field with a zero byte, so seven
    // characters are compared before the '\0'.
    std::snprintf(field, sizeof field, "%6o ", ByteSum(blanked));
    EXPECT_EQ(h.substr(148, 8), std::string(field, 7) + '\0');
}

TEST(TarHeader, LongNamesAreCutAndHugeSizesRefused) {
    std::string name(150, 'n');
    name[99] = 'x';
    std::string h = MakeTarHeader({name, 0, 0});
    EXPECT_EQ(h.substr(0, 100), name.substr(0, 100));  // no room for a zero byte
    // The mode field begins right after the name, with its padding blank.
    EXPECT_EQ(h[100], ' ');
    EXPECT_EQ(h.substr(124, 12), "          0 ");
    EXPECT_EQ(h.substr(136, 12), "          0 ");  // time unknown
    // kMaxTarNumber is the largest value in 11 octal digits, all sevens; one more, or a negative
    // size, throws.
    EXPECT_EQ(MakeTarHeader({"big", kMaxTarNumber, 0}).substr(124, 12), "77777777777 ");
    EXPECT_THROW(MakeTarHeader({"big", kMaxTarNumber + 1, 0}), ETGZError);
    EXPECT_THROW(MakeTarHeader({"neg", -1, 0}), ETGZError);
}

// Times at or before the epoch give 0, fractions of a second are dropped, and times past
// kMaxTarNumber seconds or not finite also give 0, the same as an unknown time.
TEST(TarHeader, TimesBefore1970OrOutOfRangeAreZero) {
    const struct {
        double time;
        std::int64_t seconds;
    } cases[] = {
        {0, 0},
        {kUnixEpochDateTime - 1, 0},
        {kUnixEpochDateTime, 0},
        {kUnixEpochDateTime + 1.0 / 86400, 1},  // not a hair less
        {kUnixEpochDateTime + 59.0 / 86400, 59},
        {kUnixEpochDateTime + 1.9 / 86400, 1},  // truncated
        {kBillion, 1000000000},
        {kUnixEpochDateTime + static_cast<double>(kMaxTarNumber) / 86400, kMaxTarNumber},
        {kUnixEpochDateTime + static_cast<double>(kMaxTarNumber + 1) / 86400, 0},
        {1e300, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DateTimeToTarTime(c.time), c.seconds) << c.time;
    EXPECT_EQ(DateTimeToTarTime(TarTimeToDateTime(1234567890)), 1234567890);
}

// An entry takes one header block plus its data rounded up to 512 bytes, so 513 bytes take 2 data
// blocks and 0 bytes none; Finish adds one end block.
TEST(TarArchive, DataIsPaddedToWholeBlocksWithOneEndBlock) {
    const struct {
        std::size_t size;
        std::size_t blocks;  // header included
    } cases[] = {{0, 1}, {1, 2}, {511, 2}, {512, 2}, {513, 3}, {1024, 3}};
    for (const auto& c : cases) {
        TTarArchive tar;
        std::string data(c.size, 'd');
        tar.AddStream(data, "f", 0);
        std::string all = tar.Finish();
        ASSERT_EQ(all.size(), (c.blocks + 1) * 512) << c.size;
        EXPECT_EQ(all.substr(512, c.size), data);
        EXPECT_EQ(all.find_first_not_of('\0', 512 + c.size), std::string::npos) << c.size;
        // Finish hands back the data and leaves the archive empty.
        EXPECT_TRUE(tar.Data().empty());
    }
    TTarArchive none;
    // An archive with no entries is just the single end block.
    EXPECT_EQ(none.Finish(), std::string(512, '\0'));
}

// The stored name is the last part after "\" or ":", with the extension after its last dot
// replaced by ".tar". A name with no dot gets ".tar" added, and a dot in a folder name is ignored.
TEST(GZip, StoredNameIsTheFileNameWithTar) {
    const char* const cases[][2] = {
        {"C:\\Temp\\Bugbeacon\\CompressFiles.tgz", "CompressFiles.tar"},
        {"report.tar.gz", "report.tar.tar"},
        {"D:noext", "noext.tar"},
        {"dir.x\\name", "name.tar"},
    };
    for (const auto& c : cases) EXPECT_EQ(GZipStoredName(c[0]), c[1]) << c[0];
}

TEST(GZip, FramingByteForByte) {
    std::string data;
    // Mostly 'a' with every seventh byte varying, so the deflate data has both runs and literals.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i % 7 == 0 ? i : 'a');
    std::string gz = MakeGZip(data, "CompressFiles.tar");
    // ID bytes 1F 8B, method 8 (deflate), flags 8 (a name follows), a zero time, and zero
    // extra-flags and OS bytes.
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0", 10));
    // The 17-character name and its zero byte fill offsets 10 to 27, so the compressed data starts
    // at 28.
    EXPECT_EQ(gz.substr(10, 18), std::string("CompressFiles.tar\0", 18));
    EXPECT_EQ(LE32(gz, gz.size() - 8), CalcCRC32(data));
    EXPECT_EQ(LE32(gz, gz.size() - 4), data.size());
    // Everything between the 28-byte header and the 8-byte trailer must equal raw deflate at level
    // 9 with a 15-bit window; negative window bits ask zlib for deflate data without its own
    // header and trailer.
    std::string deflated = gz.substr(28, gz.size() - 36);
    EXPECT_EQ(deflated, ZDeflate(data, 9, -15));
    // used receives the number of input bytes that inflate consumed, which must be all of them.
    std::size_t used = 0;
    EXPECT_EQ(ZInflate(deflated, -15, &used), data);
    EXPECT_EQ(used, deflated.size());
    EXPECT_EQ(ExtractGZipStream(gz), data);
    EXPECT_EQ(ExtractGZipStream(MakeGZip("", "e.tar")), "");
}

TEST(GZip, OptionalHeaderPartsAreSkipped) {
    // FEXTRA (6 bytes), FNAME and FCOMMENT, as other gzip writers may add.
    std::string data = "page body";
    // Flag byte 0x1C sets FEXTRA, FNAME and FCOMMENT; the last header byte is the OS field.
    std::string gz("\x1F\x8B\x08\x1C\0\0\0\0\0\x03", 10);
    // A two-byte little-endian length of 6 precedes six extra bytes; the name and the comment each
    // end in a zero byte.
    gz += std::string("\x06\0AB\x02\0xy", 8) + "page.html" + '\0' + "comment" + '\0';
    gz += ZDeflate(data, 6, -15);
    // CRC, then size, each written low byte first.
    for (std::uint32_t v : {CalcCRC32(data), static_cast<std::uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) gz += static_cast<char>(v >> (8 * i));
    EXPECT_EQ(ExtractGZipStream(gz), data);
}

TEST(GZip, DamagedStreamsRaise) {
    const std::string good = MakeGZip("the tar data, the tar data, the tar data", "x.tar");
    // Flips the given bits of one byte in a copy of the good stream.
    auto damaged = [&](std::size_t at, char by) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ by);
        return s;
    };
    // Cases: a bad magic byte, an altered CRC, an altered high byte of the size, the size word cut
    // off, a stream cut inside its header, no bytes at all, and data one byte beyond
    // kInflateLimit. A null message only requires an EZLibError.
    const struct {
        std::string gz;
        const char* message;
    } cases[] = {
        {damaged(0, 1), "incorrect header check"},
        {damaged(good.size() - 8, 1), "incorrect data check"},
        {damaged(good.size() - 1, 1), "incorrect length check"},
        {good.substr(0, good.size() - 4), nullptr},
        {good.substr(0, 12), nullptr},
        {"", nullptr},
        {MakeGZip(std::string(kInflateLimit + 1, 't'), "big.tar"), "inflated data larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        try {
            ExtractGZipStream(c.gz);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.gz.size();
        } catch (const EZLibError& e) {
            if (c.message) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
}
