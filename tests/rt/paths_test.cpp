#include "rt/paths.h"

#include <gtest/gtest.h>

TEST(Paths, PartsEndAtTheLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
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
    EXPECT_EQ(ChangeFileExt("batch.jobs", ".jobs.log"), "batch.jobs.log");
    EXPECT_EQ(ChangeFileExt("", ".wav"), ".wav");
}

TEST(Paths, TrailingBackslash) {
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingBackslash(""), "");
}
