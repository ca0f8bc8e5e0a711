/*
 * Runs the Windows file helpers against a temporary folder: byte-exact reads and writes, the
 * stream errors they raise, ForceDirectories on absolute, driveless, relative and root paths, the
 * attribute filter of FindEntries, ProgramFolder and AnsiSameText. One test moves the process's
 * current directory into the temp folder and back, so relative paths land there.
 */
#include "rt/files_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "rt/exception.h"
#include "rt/strings_win.h"
#include "tests/support/driver_win.h"

TEST(Files, WriteAndReadKeepEveryByte) {
    driver::TTempFolder dir;
    // The length is given explicitly so the embedded NUL and the high bytes are all written.
    std::string bytes("a\0b\r\n\xE0\xFF\x98", 8);
    WriteFileBytes(dir / "f.bin", bytes);
    EXPECT_EQ(ReadFileBytes(dir / "f.bin"), bytes);
    WriteFileBytes(dir / "f.bin", "");  // replaced, not appended
    EXPECT_EQ(ReadFileBytes(dir / "f.bin"), "");
    EXPECT_TRUE(FileExists(dir / "f.bin"));
    EXPECT_FALSE(DirectoryExists(dir / "f.bin"));
}

TEST(Files, FailuresRaiseTheStreamErrors) {
    driver::TTempFolder dir;
    EXPECT_THROW(ReadFileBytes(dir / "missing"), EFOpenError);
    try {
        WriteFileBytes(dir / "no\\such\\folder\\f", "x");
        FAIL();
    } catch (const EFCreateError& e) {
        // rfind at position 0 checks only the prefix; the system's reason follows it.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + (dir / "no\\such\\folder\\f") + "\". ", 0), 0u) << e.Message();
    }
}

TEST(Files, ForceDirectoriesCreatesEveryMissingParent) {
    driver::TTempFolder dir;
    EXPECT_TRUE(ForceDirectories(dir / "a\\b\\c\\"));
    EXPECT_TRUE(DirectoryExists(dir / "a\\b\\c"));
    EXPECT_TRUE(ForceDirectories(dir / "a\\b"));  // already there
    EXPECT_FALSE(ForceDirectories(""));
    WriteFileBytes(dir / "file", "x");
    // A file in the way makes creation fail and leaves nothing behind.
    EXPECT_FALSE(ForceDirectories(dir / "file\\sub"));
    EXPECT_FALSE(DirectoryExists(dir / "file\\sub"));
}

// Output folders as a job forms them: typed with a trailing backslash, without
// a drive, or relative; each time no part of the folder exists yet.
TEST(Files, ForceDirectoriesResolvesPathsAsTheSystemDoes) {
    driver::TTempFolder dir;
    // The temp path must start with a drive, so that cutting two characters leaves a driveless
    // path on the same drive as the current directory.
    ASSERT_EQ(dir.Path().substr(1, 2), ":\\");
    const std::string withoutDrive = dir.Path().substr(2);  // "\users\...\"
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    struct Case {
        std::string path;
        std::string created;  // the folder that must exist afterwards
    };
    const Case cases[] = {
        {dir / "out\\\\video\\clips", dir / "out\\video\\clips"},  // "C:\out\" + "\video\clips"
        {dir / "root\\\\", dir / "root"},                             // "C:\out\" + "\" of a file in a root
        {withoutDrive + "nodrive\\video\\clips", dir / "nodrive\\video\\clips"},
        {"outrel\\video", dir / "outrel\\video"},
        {dir / "dots\\.\\x\\..\\y", dir / "dots\\y"},
        {dir / "slashes//a/b", dir / "slashes\\a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each folder must be absent first, so success shows it was made. The dots case must
        // resolve "." and ".." before creating anything, which the check after the loop confirms.
        EXPECT_FALSE(DirectoryExists(c.created));
        EXPECT_TRUE(ForceDirectories(c.path));
        EXPECT_TRUE(DirectoryExists(c.created));
    }
    EXPECT_FALSE(DirectoryExists(dir / "dots\\x"));
    SetCurrentDirectoryA(saved);

    // Roots: a drive's root exists; a share that is not there cannot be made.
    EXPECT_TRUE(ForceDirectories(dir.Path().substr(0, 3)));
    EXPECT_TRUE(ForceDirectories(dir.Path().substr(0, 2) + "\\\\"));
    EXPECT_FALSE(ForceDirectories("\\\\127.0.0.1\\tarnix-no-share\\x"));
}

TEST(Files, FindEntriesSkipsHiddenSystemAndFoldersUnlessAsked) {
    driver::TTempFolder dir;
    for (const char* name : {"a.avi", "B.AVI", "c.avi", "d.avi", "e.txt"}) WriteFileBytes(dir / name, "");
    SetFileAttributesA((dir / "c.avi").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((dir / "d.avi").c_str(), FILE_ATTRIBUTE_SYSTEM);
    CreateDirectoryA((dir / "f.avi").c_str(), nullptr);
    auto names = [](const std::vector<TSearchRec>& entries) {
        std::vector<std::string> n;
        for (const auto& e : entries) n.push_back(e.Name);
        std::sort(n.begin(), n.end());
        return n;
    };
    // Hidden, system and folder entries need their own flags, and e.txt fails the pattern. Adding
    // faDirectory lets f.avi in, but not the hidden or system files.
    EXPECT_EQ(names(FindEntries(dir / "*.avi", faArchive | faReadOnly)), (std::vector<std::string>{"B.AVI", "a.avi"}));
    EXPECT_EQ(names(FindEntries(dir / "*.avi", faDirectory)), (std::vector<std::string>{"B.AVI", "a.avi", "f.avi"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(FindEntries(dir / "none\\*.*", faDirectory).empty());
}

TEST(Files, ProgramFolderEndsInABackslash) {
    std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(DirectoryExists(folder));
}

TEST(Strings, AnsiSameTextFoldsTheLettersOfTheCodePage) {
    // Needs ANSI code page 1251 so the Cyrillic letters, ё among them, fold by case. Punctuation
    // still counts.
    ASSERT_EQ(GetACP(), 1251u) << "run under LANG=ru_RU.UTF-8";
    EXPECT_TRUE(AnsiSameText("Набор Один", "нАБОР одИН"));
    EXPECT_TRUE(AnsiSameText("ёлка", "ЁЛКА"));
    EXPECT_FALSE(AnsiSameText("набор", "наборы"));
    EXPECT_FALSE(AnsiSameText("co-op", "coop"));
}
