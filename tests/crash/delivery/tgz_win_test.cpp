/*
 * Checks the Windows file layer. TTGZWriter collects files from disk and streams from memory, and
 * writes the compressed tar only at its end; until then an existing file stays untouched.
 * TTGZExtractor unpacks an archive into a folder when it is constructed and lists the names it
 * refused. The tests read the written archive back byte by byte and through the extractor. They
 * also check that writer errors raise without hiding an error already unwinding, and that hostile
 * names write nothing outside the target.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "crash/delivery/tgz_win.h"
#include "crash/delivery/zlib_codec.h"
#include "rt/exception.h"
#include "rt/files_win.h"
#include "tests/support/driver_win.h"

namespace {
// Sets only the last-write time. FILETIME counts 100-nanosecond ticks from an epoch 11644473600
// seconds before the Unix one, so the seconds are shifted, multiplied by 10^7, and split into low
// and high 32-bit halves.
void SetWriteTime(const std::string& path, std::uint64_t unixSeconds) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // On failure, ASSERT in a void helper only returns from the helper.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::uint64_t ticks = (unixSeconds + 11644473600ull) * 10000000ull;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

// Bytes (i * 37 + 11) modulo 256.
std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 37 + 11);
    return s;
}
}  // namespace

TEST(TGZWriter, WritesTheArchiveOnDestructionAndTheExtractorReadsItBack) {
    driver::TTempFolder dir;
    driver::WriteFile(dir / "report.bcr", "report\r\n");
    driver::WriteFile(dir / "Screenshot.png", Bytes(513));
    driver::WriteFile(dir / "empty.txt", "");
    SetWriteTime(dir / "report.bcr", 1000000000);
    driver::WriteFile(dir / "CompressFiles.tgz", "an older archive");
    {
        TTGZWriter writer(dir / "CompressFiles.tgz");
        writer.AddFile(dir / "report.bcr");
        // The second argument is the stored name; only its last part is kept.
        writer.AddFile(dir / "Screenshot.png", "C:\\elsewhere\\Shot_20240101.png");  // folders dropped
        // An empty name keeps the file's own name, as the extracted empty.txt below shows.
        writer.AddFile(dir / "empty.txt", "");
        writer.AddStream("from memory", "memo.txt", kUnixEpochDateTime + 1);
        EXPECT_EQ(driver::ReadFile(dir / "CompressFiles.tgz"), "an older archive");  // nothing yet
    }
    const std::string gz = driver::ReadFile(dir / "CompressFiles.tgz");
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0", 10));
    EXPECT_EQ(gz.substr(10, 18), std::string("CompressFiles.tar\0", 18));

    // The tar data: header of report.bcr carries its write time.
    const std::string tar = ExtractGZipStream(gz);
    // Blocks: report.bcr 1+1, the 513-byte screenshot 1+2, empty.txt 1, memo.txt 1+1, plus the end
    // block.
    ASSERT_EQ(tar.size(), 512u * (2 + 3 + 1 + 2 + 1));
    EXPECT_EQ(tar.substr(0, 11), std::string("report.bcr\0", 11));
    // The write time set above, one billion seconds, appears as octal 7346545000.
    EXPECT_EQ(tar.substr(136, 12), " 7346545000 ");

    TTGZExtractor extractor(dir / "CompressFiles.tgz", "  " + dir / "out" + "  ");  // trimmed, "\" added
    EXPECT_TRUE(extractor.Skipped().empty());
    EXPECT_EQ(driver::ReadFile(dir / "out\\report.bcr"), "report\r\n");
    EXPECT_EQ(driver::ReadFile(dir / "out\\Shot_20240101.png"), Bytes(513));
    EXPECT_EQ(driver::ReadFile(dir / "out\\empty.txt"), "");
    EXPECT_EQ(driver::ReadFile(dir / "out\\memo.txt"), "from memory");
    // FileTimeUTC gives the last-write time as a day count like kUnixEpochDateTime, so one billion
    // seconds equals kUnixEpochDateTime + 1e9 / 86400.
    EXPECT_NEAR(FileTimeUTC(dir / "report.bcr"), kUnixEpochDateTime + 1e9 / 86400, 1e-9);
    EXPECT_EQ(FileTimeUTC(dir / "out"), 0);  // a folder
    EXPECT_EQ(FileTimeUTC(dir / "missing"), 0);
}

TEST(TGZWriter, ArchiveOfNoFilesIsOneEndBlock) {
    driver::TTempFolder dir;
    { TTGZWriter writer(dir / "none.tgz"); }
    EXPECT_EQ(ExtractGZipStream(driver::ReadFile(dir / "none.tgz")), std::string(512, '\0'));
}

TEST(TGZWriter, FailuresRaiseAndDoNotMaskAnEarlierError) {
    driver::TTempFolder dir;
    {
        TTGZWriter writer(dir / "a.tgz");
        // A missing file raises EFOpenError and the writer stays usable; Close afterwards still
        // succeeds and ends any further adding.
        EXPECT_THROW(writer.AddFile(dir / "missing.txt"), EFOpenError);
        writer.Close();
        // Adding after Close raises ETGZError.
        EXPECT_THROW(writer.AddStream("late", "late.txt", 0), ETGZError);
    }
    // Creating the writer succeeds, as the next case shows; the EFCreateError comes when the block
    // ends and the archive is written into a folder that does not exist.
    EXPECT_THROW({ TTGZWriter writer(dir / "no\\such\\folder\\a.tgz"); }, EFCreateError);
    // While an error unwinds, a failing write is dropped in its favour.
    try {
        TTGZWriter writer(dir / "no\\such\\folder\\b.tgz");
        // The writer's failing write of b.tgz happens while EAbort unwinds, and the catch must
        // still see "first".
        throw EAbort("first");
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "first");
    }
}

TEST(TGZExtractor, NeverWritesOutsideItsFolder) {
    driver::TTempFolder dir;
    TTarArchive tar;
    // Of the eight names only "ok\inner.txt" is allowed; the others climb, are rooted, carry a
    // drive, name a device or carry a stream colon, so seven are skipped.
    for (const char* name : {"..\\up.txt", "../up2.txt", "C:\\Windows\\evil.txt", "\\rooted.txt", "sub\\..\\..\\up3.txt",
                             "ok\\inner.txt", "nul", "file.txt:stream"})
        tar.AddStream("evil", name, 0);
    driver::WriteFile(dir / "h.tgz", MakeGZip(tar.Finish(), "h.tar"));
    // Only "a" exists; the extractor creates "a\b" itself, and escapes are checked at both levels
    // above it.
    driver::MakeFolder(dir / "a");

    TTGZExtractor extractor(dir / "h.tgz", dir / "a\\b");
    EXPECT_EQ(extractor.Skipped().size(), 7u);
    EXPECT_EQ(driver::ReadFile(dir / "a\\b\\ok\\inner.txt"), "evil");
    for (const char* escaped : {"up.txt", "up2.txt", "a\\up.txt", "a\\up2.txt", "a\\up3.txt", "up3.txt", "file.txt"})
        EXPECT_FALSE(driver::Exists(dir / escaped)) << escaped;
    EXPECT_FALSE(driver::Exists("C:\\Windows\\evil.txt"));
    EXPECT_FALSE(driver::Exists("C:\\rooted.txt"));

    driver::WriteFile(dir / "bad.tgz", "not gzip at all");
    // A file that is not gzip makes the constructor raise EZLibError.
    EXPECT_THROW(TTGZExtractor(dir / "bad.tgz", dir / "c"), EZLibError);
}
