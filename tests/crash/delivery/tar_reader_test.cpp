/*
 * Checks the tar reader: SafeRelativePath decides whether an entry name may be written and turns
 * it into a backslash-separated relative path, ReadTarEntries walks the 512-byte blocks and calls
 * a callback for each entry, and ExtractTar hands files and folders to a TTarSink while listing
 * the names it refused. The helpers build headers with MakeTarHeader and change bytes in them to
 * imitate other writers, and TMemorySink keeps in memory what would have been written.
 */
#include "crash/delivery/tar_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "crash/delivery/tgz.h"

namespace {
// Remembers what an extraction would write.
struct TMemorySink : TTarSink {
    // Keyed by the converted relative path, so a path written twice keeps the last data.
    std::map<std::string, std::string> files;
    std::vector<std::string> folders;
    void MakeFolder(const std::string& path) override { folders.push_back(path); }
    // The time argument is ignored; only paths and bytes are compared here.
    void WriteFile(const std::string& path, std::string_view data, double) override {
        files[path] = std::string(data);
    }
};

// A header as another tar writer could make it.
std::string Header(const std::string& name, std::int64_t size, char type = '0') {
    // Byte 156 is the type flag; MakeTarHeader writes '0' there, so the wanted type is set
    // afterwards.
    std::string h = MakeTarHeader({name, size, 0});
    h[156] = type;
    return h;
}

// Adds zero bytes up to the next multiple of 512: 5 bytes get 507 more, 512 bytes get none, and an
// empty string stays empty.
std::string Padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }
}  // namespace

// Accepted names lose "." parts, repeated separators and a trailing separator, and "/" becomes
// "\". Refused names are empty, climb with "..", are rooted, carry a drive or stream colon, end a
// part with a dot or blank, use a reserved device name with or without an extension, or hold a
// control or wildcard character. Lookalikes such as CONSOLE.txt and com10 stay allowed.
TEST(TarReader, SafeRelativePaths) {
    const struct {
        const char* name;
        const char* path;  // nullptr: must not be written
    } cases[] = {
        {"report.bcr", "report.bcr"},
        {"sub/dir/file.txt", "sub\\dir\\file.txt"},
        {"sub\\file.txt", "sub\\file.txt"},
        {"./a//b/./c", "a\\b\\c"},
        {"./", ""},
        {"dir/", "dir"},
        {"\xCE\xF2\xF7\xB8\xF2.txt", "\xCE\xF2\xF7\xB8\xF2.txt"},  // code page 1251
        {"..a/b..c/.d", "..a\\b..c\\.d"},
        {"", nullptr},
        {"..", nullptr},
        {"../evil", nullptr},
        {"a/../../evil", nullptr},
        {"a\\..\\..\\evil", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\Windows\\win.ini", nullptr},
        {"\\\\server\\share\\f", nullptr},
        {"\\\\?\\C:\\f", nullptr},
        {"C:\\evil", nullptr},
        {"C:evil", nullptr},
        {"c:/evil", nullptr},
        {"file.txt:stream", nullptr},
        {".. /evil", nullptr},  // Windows drops the trailing blank
        {"a/.../evil", nullptr},
        {"a/b./c", nullptr},
        {"CON", nullptr},
        {"sub/nul.txt", nullptr},
        {"com1", nullptr},
        {"LPT9.log", nullptr},
        {"conin$", nullptr},
        {"a\tb", nullptr},
        {"a?b", nullptr},
        {"a*b", nullptr},
        {"a|b", nullptr},
        {"a<b>", nullptr},
        {"a\"b", nullptr},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"com10", "com10"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> got = SafeRelativePath(c.name);
        if (c.path) {
            EXPECT_EQ(got, std::optional<std::string>(c.path)) << c.name;
        } else {
            // value_or shows what was returned when a name that should be refused got through.
            EXPECT_FALSE(got.has_value()) << c.name << " -> " << got.value_or("");
        }
    }
}

TEST(TarReader, ReadsBackWhatTheWriterWrote) {
    TTarArchive tar;
    // Sizes 0, 1, 512 and 513 cover no data block, a partial block, an exact block and one byte
    // into a second block.
    const std::string sizes[] = {"", "1", std::string(512, 'x'), std::string(513, 'y')};
    // Entry i is stamped i days after the Unix epoch, since times are day counts, so
    // DateTimeToTarTime must read back i * 86400 seconds.
    for (int i = 0; i < 4; ++i) tar.AddStream(sizes[i], "f" + std::to_string(i), kUnixEpochDateTime + i);
    std::string name(120, 'L');
    // A 120-character name is cut to the 100-byte name field when written, so only its first 100
    // characters come back.
    tar.AddStream("long", name, 0);
    std::string data = tar.Finish();

    std::vector<TTarEntry> seen;
    std::vector<std::string> bodies;
    ReadTarEntries(data, [&](const TTarEntry& e) {
        seen.push_back(e);
        bodies.emplace_back(e.Data);
    });
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].Name, "f" + std::to_string(i));
        EXPECT_EQ(seen[i].Type, '0');
        EXPECT_EQ(bodies[i], sizes[i]);
        EXPECT_EQ(DateTimeToTarTime(seen[i].Time), i * 86400);
    }
    EXPECT_EQ(seen[4].Name, name.substr(0, 100));
}

// Refused entries appear in skipped under their raw names, in archive order, while accepted ones
// reach the sink converted.
TEST(TarReader, ExtractsFilesAndFoldersAndSkipsWhatWouldLeaveTheFolder) {
    std::string tar;
    auto add = [&](const std::string& name, const std::string& data, char type = '0') {
        tar += Header(name, static_cast<std::int64_t>(data.size()), type) + Padded(data);
    };
    // "./" converts to an empty path, so no folder is made for it; only "docs" and "old-dir" reach
    // the sink.
    add("./", "", '5');
    add("docs/", "", '5');
    add("docs/readme.txt", "hello");
    add("../outside.txt", "evil");
    add("/etc/evil", "evil");
    add("C:\\evil.txt", "evil");
    // Types '2' and '1' are link entries; both land in skipped and nothing is written for them.
    add("docs/link", "", '2');         // a symbolic link is never followed
    add("docs/hard", "", '1');
    // An 'L' entry's data is the full name of the next entry, replacing its cut name
    // "docs/long-na".
    add("././@LongLink", "docs/long-name.txt", 'L');  // long names of other writers
    add("docs/long-na", "long");
    // 'g' is a global extended header and 'x' one for the next entry. Each record starts with its
    // own total length: "8 a=b c\n" is 8 bytes and "26 path=docs/pax-name.txt\n" is 26. The path
    // record renames the next entry, and neither header becomes a file.
    add("pax_global_header", "8 a=b c\n", 'g');
    add("PaxHeaders/pax", "26 path=docs/pax-name.txt\n", 'x');
    add("docs/pax", "pax");
    // A replacing long name is checked like any other, so the entry "harmless" that follows is
    // skipped under the name "../../evil".
    add("././@LongLink", "../../evil", 'L');           // a long name may not climb either
    add("harmless", "evil");
    // A zero type byte is read as a regular file.
    add("plain.bin", std::string("\0\x01\xFF", 3), '\0');
    // Type '0' with a name ending in "/" is taken as a folder.
    add("old-dir/", "");              // a folder in the oldest form
    // Type '7' is read as a regular file.
    add("cont.bin", "c", '7');
    tar += std::string(1024, '\0');

    TMemorySink sink;
    std::vector<std::string> skipped;
    ExtractTar(tar, sink, &skipped);
    EXPECT_EQ(sink.folders, (std::vector<std::string>{"docs", "old-dir"}));
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"docs\\readme.txt", "hello"},
                                                              {"docs\\long-name.txt", "long"},
                                                              {"docs\\pax-name.txt", "pax"},
                                                              {"plain.bin", std::string("\0\x01\xFF", 3)},
                                                              {"cont.bin", "c"}}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"../outside.txt", "/etc/evil", "C:\\evil.txt", "docs/link",
                                                 "docs/hard", "../../evil"}));
}

TEST(TarReader, UstarPrefixIsJoinedToTheName) {
    std::string h = Header("file.txt", 2);
    // Offset 257 holds the eight-byte magic and version "ustar\0" "00", which makes the reader use
    // the prefix field at offset 345; the prefix is joined before the name with a separator.
    h.replace(257, 8, std::string("ustar\0" "00", 8));
    h.replace(345, 7, "a/b/dir");
    TMemorySink sink;
    ExtractTar(h + Padded("ok"), sink);
    EXPECT_EQ(sink.files["a\\b\\dir\\file.txt"], "ok");
}

// An archive ends at the first all-zero block, at a header whose name starts with a zero byte, or
// when fewer than 512 bytes remain; nothing after that end is read.
TEST(TarReader, EndsAtAZeroBlockOrAShortRest) {
    std::string one = Header("one", 1) + Padded("1");
    std::string two = Header("two", 1) + Padded("2");
    const struct {
        std::string tar;
        std::size_t entries;
    } cases[] = {
        {"", 0},
        {one, 1},
        {one + std::string(512, '\0') + two, 1},        // nothing after the end block
        {one + two.substr(0, 511), 1},                  // a rest shorter than a block
        {one + std::string(1, '\0') + two.substr(1), 1},             // a header whose name starts with zero
        {one + two, 2},
    };
    for (const auto& c : cases) {
        std::size_t n = 0;
        ReadTarEntries(c.tar, [&](const TTarEntry&) { ++n; });
        EXPECT_EQ(n, c.entries) << c.tar.size();
    }
}

TEST(TarReader, DamagedHeadersRaise) {
    // Replaces the 12-byte size field at offset 124.
    auto withSize = [](const std::string& field) {
        std::string h = Header("f", 0);
        h.replace(124, 12, field);
        return h;
    };
    // Each case raises ETGZError: a non-octal digit ('x' or '9'), a base-256 size marked by the
    // high bit, data that the remaining bytes cannot hold, and the largest 11-digit octal size
    // followed by only one data block.
    const std::string cases[] = {
        withSize("       12x  "),                   // not octal
        withSize("         9  "),
        withSize(std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12)),  // base-256 sizes are not read
        Header("f", 1),                              // data missing entirely
        Header("f", 600) + std::string(512, 'x'),    // data cut short
        withSize("77777777777 ") + std::string(512, '\0'),
    };
    for (const std::string& tar : cases) EXPECT_THROW(ReadTarEntries(tar, [](const TTarEntry&) {}), ETGZError);
    // Blanks or zero bytes around the digits are what other writers leave.
    for (const char* field : {"00000000002\0", "2           ", "          2 ", "\0\0\0\0\0\0\0\0\0\0\0\0"}) {
        // Leading zeros with a zero end byte, a left-aligned number and a right-aligned one all
        // read as 2; a field of only zero bytes reads as size 0.
        std::string h = withSize(std::string(field, 12)) + Padded("ab");
        std::int64_t size = -1;
        ReadTarEntries(h, [&](const TTarEntry& e) { size = e.Size; });
        EXPECT_EQ(size, field[0] == '\0' ? 0 : 2) << field;
    }
}
