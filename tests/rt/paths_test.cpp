/*
 * Checks the path-string helpers: the folder, name and extension of a path, ChangeFileExt,
 * trailing backslashes, the root and names from SplitPath, and FolderChain, the list of folders
 * below the root that creating a path would need. No file system is touched.
 */
#include "rt/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Paths, PartsEndAtTheLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    // The folder runs through the last backslash or colon, and the extension runs from the last
    // dot of the name. So a dot in a folder never counts, and ".hidden" is all extension.
    const Case cases[] = {
        {"C:\\clips\\a.avi", "C:\\clips\\", "a.avi", ".avi"},
        {"C:a.b.avi", "C:", "a.b.avi", ".avi"},
        {"C:\\dir.x\\file", "C:\\dir.x\\", "file", ""},
        {"\\\\srv\\share\\x.AVI", "\\\\srv\\share\\", "x.AVI", ".AVI"},
        {"noext", "", "noext", ""},
        {"C:\\", "C:\\", "", ""},
        {".hidden", "", ".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    }
}

TEST(Paths, ChangeFileExtCutsOnlyAnExtensionOfTheName) {
    EXPECT_EQ(ChangeFileExt("C:\\a\\clip.avi", ".wav"), "C:\\a\\clip.wav");
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\clip", ".wav"), "C:\\a.b\\clip.wav");
    // Only the name's extension ".jobs" is replaced, which here gives the same text as appending.
    EXPECT_EQ(ChangeFileExt("batch.jobs", ".jobs.log"), "batch.jobs.log");
    EXPECT_EQ(ChangeFileExt("", ".wav"), ".wav");
}

TEST(Paths, TrailingBackslash) {
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
    // Only one trailing backslash is removed.
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingBackslash(""), "");
}

TEST(Paths, FolderChainNamesEveryFolderBelowTheRoot) {
    struct Case {
        const char* path;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        // An output folder with a trailing backslash, joined with "\video\clips".
        {"C:\\out\\\\video\\clips", {"C:\\out", "C:\\out\\video", "C:\\out\\video\\clips"}},
        {"C:\\out\\\\", {"C:\\out"}},  // a file in a drive's root joined to it
        {"C:/a//b/", {"C:\\a", "C:\\a\\b"}},
        {"\\video\\clips", {"\\video", "\\video\\clips"}},  // the current drive's root
        {"outrel\\video", {"outrel", "outrel\\video"}},     // the current folder
        {"C:rel\\x", {"C:rel", "C:rel\\x"}},                // the current folder of drive C
        {"C:\\a\\.\\b\\..\\c", {"C:\\a", "C:\\a\\c"}},
        {"C:\\..\\a", {"C:\\a"}},
        {"..\\..\\a\\..", {"..", "..\\.."}},
        {"\\\\srv\\share\\x\\\\y\\", {"\\\\srv\\share\\x", "\\\\srv\\share\\x\\y"}},
        {"//srv/share/x", {"\\\\srv\\share\\x"}},
        {"\\\\?\\C:\\a\\b", {"\\\\?\\C:\\a", "\\\\?\\C:\\a\\b"}},
        {"\\\\?\\unc\\srv\\share\\a", {"\\\\?\\UNC\\srv\\share\\a"}},
        // Roots alone: nothing to create.
        {"C:\\", {}},
        {"C:\\\\", {}},
        {"C:", {}},
        {"\\", {}},
        {"\\\\srv\\share", {}},
        {"\\\\srv\\share\\", {}},
        {"\\\\srv", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderChain(c.path), c.chain);
    }
}

TEST(Paths, SplitPathKeepsTheRootApart) {
    // A root keeps its trailing backslash, or gains one in the long and device forms. A
    // drive-relative "c:" keeps none, and a relative path has an empty root.
    const std::pair<const char*, const char*> roots[] = {
        {"C:\\out\\\\video", "C:\\"}, {"c:x", "c:"},         {"\\x", "\\"},
        {"x\\y", ""},                 {"\\\\srv\\sh\\x", "\\\\srv\\sh\\"}, {"\\\\?\\UNC\\s\\h", "\\\\?\\UNC\\s\\h\\"},
        {"\\\\.\\D:", "\\\\.\\D:\\"},
    };
    for (auto [path, root] : roots) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SplitPath(path).Root, root);
    }
    // Names skip the empty parts left by doubled or trailing backslashes.
    EXPECT_EQ(SplitPath("C:\\out\\\\video\\clips\\").Names, (std::vector<std::string>{"out", "video", "clips"}));
}
