// Our archives against the real tools, both ways: gzip, GNU tar and
// Python's tarfile read what we write, and we read what they write. Native
// only: the tools are the build machine's.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "crash/delivery/md5.h"
#include "crash/delivery/tar_reader.h"
#include "crash/delivery/tgz.h"

namespace fs = std::filesystem;

namespace {
// The Python helper lies beside this source file and is called with the modes list, make and
// hostile.
const fs::path kHelper = fs::path(__FILE__).parent_path() / "tgz_tools.py";
const double kBillion = kUnixEpochDateTime + 1e9 / 86400;

// Gives a fresh, empty folder per instance, named from the process id and a counter so that
// several instances do not collide; the destructor deletes the folder with everything below it.
struct TTempDir {
    fs::path path;
    TTempDir() {
        static int n = 0;
        path = fs::temp_directory_path() / ("tarnix-tgz-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        // Clears leftovers from an earlier process that had the same id.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TTempDir() { fs::remove_all(path); }
};

// Single quotes keep the shell from splitting or expanding the path.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs a shell command; its output (stderr included) and exit status.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    // Appending 2>&1 folds stderr into the captured output, so failures show the tool's own
    // message.
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return {-1, ""};
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    int status = pclose(f);
    // The status is -1 when popen fails or the command did not exit normally, for example when a
    // signal killed it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each command -v fails when its tool is missing and && stops there, so status 0 means all three
// were found.
bool HaveTools() { return Shell("command -v tar && command -v gzip && command -v python3").first == 0; }

void Put(const fs::path& p, const std::string& bytes) {
    // Creates missing parent folders, so nested paths such as sub/deeper/empty can be written
    // directly.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Get(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string Hex(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) (h += d[c >> 4]) += d[c & 15];
    return h;
}

// Bytes (i * 131 + seed) modulo 256; different seeds give different contents of the same length.
std::string Bytes(std::size_t n, int seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 131 + seed) & 255);
    return s;
}

// Writes entries below a real folder, as the Windows sink does.
struct TDiskSink : TTarSink {
    fs::path root;
    std::map<std::string, std::int64_t> times;
    // SafeRelativePath joins parts with "\", so these are turned into "/" before a POSIX path is
    // built.
    static std::string Slashed(std::string p) {
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
    void MakeFolder(const std::string& rel) override { fs::create_directories(root / Slashed(rel)); }
    void WriteFile(const std::string& rel, std::string_view data, double time) override {
        Put(root / Slashed(rel), std::string(data));
        // Stores times in whole seconds under the relative path as given, so they compare directly
        // with Unix times.
        times[rel] = DateTimeToTarTime(time);
    }
};

// Every file below a folder, by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? Get(e.path()) : "?";
    return files;
}
}  // namespace

TEST(TgzTools, GzipTarAndPythonReadOurArchives) {
    if (!HaveTools()) GTEST_SKIP() << "tar, gzip or python3 missing";
    TTempDir dir;
    const struct {
        std::string name;
        std::string data;
        double time;
    } entries[] = {
        {"report.bcr", "Bugbeacon report\r\nline 2\r\n", kBillion},
        {"empty.txt", "", kBillion},
        {"block.bin", Bytes(512, 1), kUnixEpochDateTime},
        {"block1.bin", Bytes(513, 2), 0},  // time unknown
        {"\xCE\xF2\xF7\xB8\xF2.txt", "code page 1251 name", kBillion + 1},
        {std::string(100, 'n'), "a name of the full 100 characters", kBillion},
    };
    TTarArchive tar;
    for (const auto& e : entries) tar.AddStream(e.data, e.name, e.time);
    const fs::path archive = dir.path / "CompressFiles.tgz";
    // The name stored in the gzip header is derived from the archive path.
    Put(archive, MakeGZip(tar.Finish(), GZipStoredName(archive.string())));

    // gzip -t checks the deflate data and both trailer checks.
    auto [gzipStatus, gzipOut] = Shell("gzip -t " + Quote(archive));
    EXPECT_EQ(gzipStatus, 0) << gzipOut;

    auto [pyStatus, pyOut] = Shell("python3 " + Quote(kHelper) + " list " + Quote(archive));
    ASSERT_EQ(pyStatus, 0) << pyOut;
    std::ostringstream expected;
    for (const auto& e : entries)
        expected << Hex(e.name) << ' ' << e.data.size() << ' ' << DateTimeToTarTime(e.time) << " 0 " << MD5Hex(e.data)
                 << '\n';
    EXPECT_EQ(pyOut, expected.str());

    // GNU tar lists every entry; it only remarks on the single end block.
    auto [tarStatus, tarOut] = Shell("TZ=UTC LC_ALL=C tar -tzvf " + Quote(archive));
    EXPECT_EQ(tarStatus, 0) << tarOut;
    for (const char* line : {" 0/0              26 2001-09-09 01:46 report.bcr", " 0/0               0 2001-09-09 01:46 empty.txt",
                             " 0/0             512 1970-01-01 00:00 block.bin", " 0/0             513 1970-01-01 00:00 block1.bin"})
        EXPECT_NE(tarOut.find(line), std::string::npos) << line << "\n" << tarOut;

    // A full extraction by GNU tar must succeed and give back the 513-byte file intact.
    auto [xStatus, xOut] = Shell("cd " + Quote(dir.path) + " && mkdir x && tar -xzf CompressFiles.tgz -C x");
    EXPECT_EQ(xStatus, 0) << xOut;
    EXPECT_EQ(Get(dir.path / "x" / "block1.bin"), Bytes(513, 2));
}

TEST(TgzTools, WeReadTheArchivesOfTarAndPython) {
    if (!HaveTools()) GTEST_SKIP() << "tar, gzip or python3 missing";
    TTempDir dir;
    const fs::path src = dir.path / "src";
    // The names of 60 and 70 characters join into a 135-character path, past the 100-byte name
    // field, so each maker must use its own long-name form.
    const std::string longFolder(60, 'f'), longFile(70, 'l');
    const std::map<std::string, std::string> files = {
        {"a.txt", "hello\n"},
        {"sub/b.bin", Bytes(1000, 3)},
        {"sub/deeper/empty", ""},
        {longFolder + "/" + longFile + ".txt", "long path"},  // beyond 100 characters
    };
    for (const auto& [name, data] : files) Put(src / name, data);
    // Sets a.txt's modification time to one billion Unix seconds, which every reader must pass on
    // to the sink.
    ASSERT_EQ(Shell("touch -d @1000000000 " + Quote(src / "a.txt")).first, 0);

    // The ustar maker names its top-level entries instead of archiving ".".
    const std::pair<const char*, std::string> makers[] = {
        {"GNU tar, gnu format", "tar --format=gnu -czf {} -C " + Quote(src) + " ."},
        {"GNU tar, posix format", "tar --format=posix -czf {} -C " + Quote(src) + " ."},
        {"GNU tar, ustar format", "tar --format=ustar -czf {} -C " + Quote(src) + " a.txt sub " + longFolder},
        {"gzip -9 of a tar", "tar -cf - -C " + Quote(src) + " . | gzip -9 > {}"},
        {"python gnu", "python3 " + Quote(kHelper) + " make {} gnu " + Quote(src)},
        {"python pax", "python3 " + Quote(kHelper) + " make {} pax " + Quote(src)},
        {"python ustar", "python3 " + Quote(kHelper) + " make {} ustar " + Quote(src)},
    };
    int n = 0;
    for (const auto& [label, command] : makers) {
        const fs::path archive = dir.path / ("made" + std::to_string(++n) + ".tgz");
        std::string cmd = command;
        // Each command carries one "{}" placeholder, which is replaced by the quoted archive path.
        cmd.replace(cmd.find("{}"), 2, Quote(archive));
        auto [status, out] = Shell(cmd);
        ASSERT_EQ(status, 0) << label << ": " << out;

        TDiskSink sink;
        sink.root = dir.path / ("out" + std::to_string(n));
        std::vector<std::string> skipped;
        ExtractTar(ExtractGZipStream(Get(archive)), sink, &skipped);
        // Each maker's archive must give the same files and bytes, with none skipped.
        EXPECT_EQ(Tree(sink.root), files) << label;
        // Tree does not list the empty folder sub/deeper, so its creation is checked here.
        EXPECT_TRUE(fs::is_directory(sink.root / "sub" / "deeper")) << label;
        EXPECT_TRUE(skipped.empty()) << label << ": " << skipped.front();
        EXPECT_EQ(sink.times["a.txt"], 1000000000) << label;
    }
}

TEST(TgzTools, HostileArchiveStaysInsideItsFolder) {
    if (!HaveTools()) GTEST_SKIP() << "tar, gzip or python3 missing";
    TTempDir dir;
    // The target is nested three levels below the temp folder, so an entry climbing with
    // "../../../" would still land inside what Tree scans.
    const fs::path work = dir.path / "a" / "b" / "c";
    fs::create_directories(work);
    const fs::path archive = dir.path / "hostile.tgz";
    auto [status, out] = Shell("python3 " + Quote(kHelper) + " hostile " + Quote(archive));
    ASSERT_EQ(status, 0) << out;

    TDiskSink sink;
    sink.root = work / "target";
    std::vector<std::string> skipped;
    ExtractTar(ExtractGZipStream(Get(archive)), sink, &skipped);

    // Nothing anywhere but below the target, and the link was not made.
    EXPECT_EQ(Tree(dir.path), (std::map<std::string, std::string>{
                                  {"hostile.tgz", Get(archive)},
                                  {"a/b/c/target/kept.txt", "kept"},
                                  {"a/b/c/target/link/escaped-via-link.txt", "evil"},
                              }));
    EXPECT_FALSE(fs::is_symlink(sink.root / "link"));
    EXPECT_EQ(skipped, (std::vector<std::string>{"../escaped-parent.txt", "/tmp/escaped-absolute.txt",
                                                 "sub/../../escaped-via-sub.txt",
                                                 "../../../" + std::string(120, 'x') + "/escaped-long.txt", "link",
                                                 "hard"}));
    // The absolute entry must not have landed at its absolute path either.
    EXPECT_FALSE(fs::exists("/tmp/escaped-absolute.txt"));
}
#endif
