/*
 * Tests reading and writing the reporter data stored in a module. ParseBeaconResource and
 * ParseTrailingBlock split raw bytes into a TBeaconData holding the version, compilation date,
 * section table, options area and the bytes after it. LoadOptionsFromBeaconData then reads the
 * options area into a TBeaconModuleOptions and fills Remainder, and BuildBeaconResource and
 * BuildTrailingBlock write both forms. The bytes are assembled from little-endian helpers, the
 * zlib codec and a saved options stream with a few changed values. Failure cases check the
 * returned status and that a failed parse leaves Version unchanged.
 */
#include "crash/report/options_container.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crash/delivery/zlib_codec.h"
#include "crash/report/options.h"
#include "crash/report/options_stream.h"

namespace {
// These are little-endian writers. U16 keeps the low two bytes, U32 writes four bytes lowest
// first, and F64 writes the double's bit pattern as two U32 halves, low half first.
std::string U16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}
std::string F64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return U32(static_cast<std::uint32_t>(bits)) + U32(static_cast<std::uint32_t>(bits >> 32));
}
const std::string Magic("\x10\xAB\x0F\x00", 4);

// An options stream with a few values that differ from the defaults.
std::string SampleStream() {
    TBeaconModuleOptions o("", false);
    o.SetActivateLog(true);
    o.SetSMTPHost("127.0.0.1");
    o.SetCustomizedTexts(mtDialog_Caption, "Ошибка.");
    std::string s;
    o.SaveToStream(s);
    return s;
}

void ExpectSampleValues(const TBeaconModuleOptions& o) {
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_EQ(o.SMTPHost(), "127.0.0.1");
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_Caption), "Ошибка.");
}

// Compares every value with a default TBeaconOptionValues, so any field changed by a partial load
// makes this false.
bool Untouched(const TBeaconModuleOptions& o) { return o.Values() == TBeaconOptionValues{}; }
}  // namespace

TEST(OptionsContainer, ResourceOfTheCurrentVersion) {
    std::string stream = SampleStream();
    std::string section("\x01\x00\x10\x40\x00\x20\x00\x00\x00", 9);
    std::string packed = ZDeflate(stream);
    std::string after = Magic + "debug data";
    // This is the current layout: magic, version bytes F8 13 (0x13F8 = 5112), date, a
    // section-table size of 9, the table, the packed size, the zlib data, then the bytes that
    // follow the options block.
    std::string resource = Magic + "\xF8\x13" + F64(45000.25) + U32(9) + section + U32(static_cast<std::uint32_t>(packed.size())) +
                           packed + after;

    TBeaconData data;
    ASSERT_EQ(ParseBeaconResource(resource, data), TBeaconDataStatus::Ok);
    EXPECT_EQ(data.Source, TBeaconDataSource::Resource);
    EXPECT_EQ(data.Version, 5112);
    EXPECT_EQ(data.CompilationDate, 45000.25);
    EXPECT_EQ(data.SectionTable, section);
    EXPECT_EQ(data.OptionsArea, stream);
    EXPECT_EQ(data.AfterOptionsBlock, after);

    // Resetting the recorded version first guarantees that the 5112 checked below comes from this
    // load.
    SetLastReadOptionsVersion(0);
    TBeaconModuleOptions o("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    ExpectSampleValues(o);
    EXPECT_EQ(LastReadOptionsVersion(), 5112);
    // After loading, Remainder holds the same bytes as AfterOptionsBlock.
    EXPECT_EQ(data.Remainder, after);
}

TEST(OptionsContainer, OlderCompressedLayout) {
    // Version 460: everything after the date is one zlib stream that begins
    // with the options stream.
    std::string stream;
    stream += std::string("\x01\x01\x30\x01\x00", 5);  // switches, the dialog byte
    stream += "\x01\x01\x01";                        // entire log, screenshot, send dialog
    stream += std::string("\x00\x00\x00\x01", 4);  // SaveLogFile, tab, look and feel, freeze
    stream += U32(60) + U32(0);                      // timeout, message
    // The sender is stored as length 2 followed by bytes 0x31 0x39. XOR with 0x5C turns these into
    // 0x6D 0x65.
    stream += U32(2) + "\x31\x39" + U32(0) + U16(25) + U32(0) + U32(0) + '\x01';
    stream += std::string("\x01", 1) + U32(10) + U32(3) + U32(0) + U32(0) + '\x00';
    stream += std::string("\xFF\xFF\xFF\xFF", 4) + U32(0) + U32(0) + U32(0);
    for (int i = 0; i < MessageTypeCount; ++i)
        if (TextStoredInVersion(static_cast<TMessageType>(i), 460)) stream += U32(0);
    // There is no section table and no packed size; the zlib stream starts right after the date.
    // Only the inflated bytes after the options become Remainder, so the junk behind the zlib
    // stream is not part of it.
    std::string resource = Magic + U16(460) + F64(1.5) + ZDeflate(stream + "DEBUG") + "junk after the zlib stream";

    TBeaconData data;
    ASSERT_EQ(ParseBeaconResource(resource, data), TBeaconDataStatus::Ok);
    EXPECT_EQ(data.Version, 460);
    EXPECT_TRUE(data.SectionTable.empty());
    TBeaconModuleOptions o("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_TRUE(o.FreezeActivate());
    EXPECT_EQ(o.SMTPFrom(), "me");  // "1" "9" XOR the key
    EXPECT_EQ(o.ErrorsNumberToSave(), 10);
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_Caption), "");
    // Version 460 does not store this text, so it keeps its default, while the stored empty
    // caption above replaces its default.
    EXPECT_EQ(o.GetCustomizedTexts(mtSend_FailureMsg), "Sorry, sending the message didn't work.");
    EXPECT_EQ(LastReadOptionsVersion(), 460);
    EXPECT_EQ(data.Remainder, "DEBUG");
}

TEST(OptionsContainer, OldestLayoutIsUncompressed) {
    std::string stream;
    stream += std::string("\x01\x00\x00\x00\x00", 5);  // 410: the dialog byte is inverted
    stream += std::string("\x01\x00\x01", 3);
    stream += std::string("\x01", 1) + U32(8) + U32(3) + U32(0) + U32(0) + '\x00';
    stream += std::string("\x00\x00\x00\x00\x00", 5) + U32(0) + U32(0) + U32(0);
    for (int i = 0; i < MessageTypeCount; ++i)
        if (TextStoredInVersion(static_cast<TMessageType>(i), 410)) stream += U32(0);
    // The stream sits uncompressed right after the date, and whatever follows it becomes
    // Remainder.
    std::string resource = Magic + U16(410) + F64(2.0) + stream + "DBG";

    TBeaconData data;
    ASSERT_EQ(ParseBeaconResource(resource, data), TBeaconDataStatus::Ok);
    TBeaconModuleOptions o("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_EQ(o.ErrorsNumberToSave(), 8);
    EXPECT_TRUE(o.ExceptionDialogOptions().Contains(edoShowExceptionDialog));
    EXPECT_EQ(data.Remainder, "DBG");
}

TEST(OptionsContainer, NewerOrMissingOrDamagedDataIsNotUsed) {
    std::string stream = SampleStream();
    std::string packed = ZDeflate(stream);
    // A well-formed current resource with an empty section table; the cases below cut it or alter
    // it.
    std::string good = Magic + U16(5112) + F64(0) + U32(0) + U32(static_cast<std::uint32_t>(packed.size())) + packed;
    std::string broken = good;
    // Flipping a byte near the end damages the deflate data while the sizes in the header still
    // match.
    broken[broken.size() - 10] ^= 0x55;
    // A stored block that claims more than any options could take.
    const std::string bomb = ZDeflate(std::string(kInflateLimit + 1, ' '));
    const std::string huge = Magic + U16(5112) + F64(0) + U32(0) + U32(static_cast<std::uint32_t>(bomb.size())) + bomb;
    struct {
        const char* Name;
        std::string Resource;
        TBeaconDataStatus Status;
    } cases[] = {
        {"newer", Magic + U16(5113) + F64(0) + U32(0) + U32(static_cast<std::uint32_t>(packed.size())) + packed,
         TBeaconDataStatus::NewerVersion},
        {"no magic", "MZ" + good.substr(2), TBeaconDataStatus::Missing},
        {"empty", "", TBeaconDataStatus::Missing},
        {"only magic", Magic, TBeaconDataStatus::Damaged},
        {"header cut", good.substr(0, 12), TBeaconDataStatus::Damaged},
        {"section table too long", Magic + U16(5112) + F64(0) + U32(1000) + "abc", TBeaconDataStatus::Damaged},
        {"block cut", good.substr(0, good.size() - 3), TBeaconDataStatus::Damaged},
        {"block not zlib", Magic + U16(5112) + F64(0) + U32(0) + U32(4) + "abcd", TBeaconDataStatus::Damaged},
        {"block damaged", broken, TBeaconDataStatus::Damaged},
        {"older, not zlib", Magic + U16(470) + F64(0) + "abcd", TBeaconDataStatus::Damaged},
        {"block inflates past the limit", huge, TBeaconDataStatus::Damaged},
        {"older block inflates past the limit", Magic + U16(470) + F64(0) + bomb, TBeaconDataStatus::Damaged},
    };
    // The current header is 18 bytes: 4 magic, 2 version, 8 date and 4 table size. A 12-byte
    // prefix is therefore damaged, and so is a table size of 1000 with three bytes behind it.
    // Version is preset to 77 and must stay 77, so parsing does not write it when it fails or
    // stops at a newer version.
    for (const auto& c : cases) {
        TBeaconData data;
        data.Version = 77;
        EXPECT_EQ(ParseBeaconResource(c.Resource, data), c.Status) << c.Name;
        EXPECT_EQ(data.Version, 77) << c.Name;
    }
}

TEST(OptionsContainer, AStreamThatBreaksOffLeavesTheOptionsAsTheyWere) {
    std::string stream = SampleStream();
    // Dropping the last byte before compressing still gives a valid zlib block. Parsing succeeds,
    // and only reading the options fails.
    std::string packed = ZDeflate(stream.substr(0, stream.size() - 1));
    std::string resource = Magic + U16(5112) + F64(0) + U32(0) + U32(static_cast<std::uint32_t>(packed.size())) + packed;
    TBeaconData data;
    ASSERT_EQ(ParseBeaconResource(resource, data), TBeaconDataStatus::Ok);
    TBeaconModuleOptions o("", false);
    EXPECT_FALSE(LoadOptionsFromBeaconData(data, o));
    // A failed load leaves every option at its default.
    EXPECT_TRUE(Untouched(o));
}

TEST(OptionsContainer, TrailingBlock) {
    std::string stream = SampleStream();
    std::string block = U16(5112) + F64(44000.0) + stream + "DEBUG";
    // A trailing block holds the version, date, options stream and Remainder, then its own length
    // and the magic at the very end of the file. It has no section table and no compression.
    std::string file = "MZ program bytes" + block + U32(static_cast<std::uint32_t>(block.size())) + Magic;

    // The last 8 bytes (length and magic) are enough to learn how much to read from the end: the
    // block plus those 8.
    ASSERT_EQ(TrailingBlockExtent(file.substr(file.size() - 8)), block.size() + 8);
    TBeaconData data;
    ASSERT_EQ(ParseTrailingBlock(file, data), TBeaconDataStatus::Ok);
    EXPECT_EQ(data.Source, TBeaconDataSource::TrailingBlock);
    EXPECT_EQ(data.Version, 5112);
    EXPECT_EQ(data.CompilationDate, 44000.0);
    TBeaconModuleOptions o("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    ExpectSampleValues(o);
    EXPECT_EQ(data.Remainder, "DEBUG");

    // Only the block's own bytes are needed.
    TBeaconData tail;
    // A slice holding just the block, its length and the magic parses the same as the whole file.
    EXPECT_EQ(ParseTrailingBlock(file.substr(file.size() - block.size() - 8), tail), TBeaconDataStatus::Ok);
}

TEST(OptionsContainer, TrailingBlockFailures) {
    std::string stream = SampleStream();
    // Puts the block behind two bytes and appends the given size and the magic, so the size can
    // disagree with the block.
    auto fileWith = [&](std::string block, std::uint32_t size) { return "MZ" + block + U32(size) + Magic; };
    std::string block = U16(5112) + F64(0) + stream;
    struct {
        const char* Name;
        std::string File;
        TBeaconDataStatus Status;
    } cases[] = {
        {"no magic", "MZ" + block + U32(static_cast<std::uint32_t>(block.size())) + "abcd", TBeaconDataStatus::Missing},
        {"short file", Magic, TBeaconDataStatus::Missing},
        {"size beyond the file", fileWith(block, 100000), TBeaconDataStatus::Damaged},
        {"size at the limit", fileWith(block, 0xFFFFFFFF), TBeaconDataStatus::Missing},
        {"size too small for a header", fileWith(block, 9), TBeaconDataStatus::Damaged},
        {"newer", fileWith(U16(6000) + F64(0) + stream, static_cast<std::uint32_t>(block.size())),
         TBeaconDataStatus::NewerVersion},
    };
    // A claimed size of 9 cannot hold the 10 bytes of version and date, so it is reported as
    // damaged. A size running past the file is damaged too, while 0xFFFFFFFF reports Missing
    // instead.
    for (const auto& c : cases) {
        TBeaconData data;
        EXPECT_EQ(ParseTrailingBlock(c.File, data), c.Status) << c.Name;
    }
}

// The builders write version 5112 in the layout the parsers read. The header takes 18 bytes, the
// 9-byte table starts at 18, the packed size sits at 27 and the zlib data starts at 31.
TEST(OptionsContainer, WrittenResourceAndBlockReadBack) {
    std::string stream = SampleStream();
    std::string section("\x00\x01\x00\x00\x00\x02\x00\x00\x00", 9);
    std::string resource = BuildBeaconResource(45123.5, section, stream, "CHECKdebug");
    // Header fields are where the readers of other versions expect them.
    EXPECT_EQ(resource.substr(0, 18), Magic + U16(5112) + F64(45123.5) + U32(9));
    EXPECT_EQ(resource.substr(18, 9), section);
    // Only the low two bytes of the packed size are read, which is enough for this small stream.
    std::uint32_t packed = static_cast<std::uint8_t>(resource[27]) | static_cast<std::uint8_t>(resource[28]) << 8;
    EXPECT_EQ(ZInflate(resource.substr(31, packed)), stream);
    EXPECT_EQ(resource.substr(31 + packed), "CHECKdebug");

    TBeaconData data;
    ASSERT_EQ(ParseBeaconResource(resource, data), TBeaconDataStatus::Ok);
    TBeaconModuleOptions o("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    ExpectSampleValues(o);
    EXPECT_EQ(data.Remainder, "CHECKdebug");

    std::string block = BuildTrailingBlock(45123.5, stream, "debug");
    // The trailing length 10 + stream + 5 counts the version, date, stream and the five debug
    // bytes. It does not count itself or the magic.
    EXPECT_EQ(block, U16(5112) + F64(45123.5) + stream + "debug" + U32(static_cast<std::uint32_t>(10 + stream.size() + 5)) + Magic);
    TBeaconData fromBlock;
    ASSERT_EQ(ParseTrailingBlock("MZ" + block, fromBlock), TBeaconDataStatus::Ok);
    TBeaconModuleOptions p("", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(fromBlock, p));
    ExpectSampleValues(p);
    EXPECT_EQ(fromBlock.Remainder, "debug");
}
