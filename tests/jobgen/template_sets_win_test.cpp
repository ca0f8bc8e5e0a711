/*
 * Runs the template-set functions against a temporary folder, where a set is a folder under
 * "templates" holding videoaudio.cfg and videoonly.cfg. EnsureDefaultSet writes the built-in pair
 * into "default", ListTemplateSets names the set folders, and LoadTemplateSet reads one pair.
 */
#include "jobgen/template_sets_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "rt/files_win.h"
#include "tests/support/driver_win.h"

TEST(TemplateSets, DefaultSetIsWrittenWhenMissingAndNeverOverwritten) {
    driver::TTempFolder dir;
    EnsureDefaultSet(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir / "templates\\default\\videoaudio.cfg"), BuiltInVideoAudioTemplate());
    EXPECT_EQ(ReadFileBytes(dir / "templates\\default\\videoonly.cfg"), BuiltInVideoOnlyTemplate());
    // With one file edited and the other deleted, the second call must rewrite only the missing
    // one.
    WriteFileBytes(dir / "templates\\default\\videoaudio.cfg", "edited");
    DeleteFileA((dir / "templates\\default\\videoonly.cfg").c_str());
    EnsureDefaultSet(dir.Path());
    EXPECT_EQ(ReadFileBytes(dir / "templates\\default\\videoaudio.cfg"), "edited");
    EXPECT_EQ(ReadFileBytes(dir / "templates\\default\\videoonly.cfg"), BuiltInVideoOnlyTemplate());
}

TEST(TemplateSets, ListingHasEveryVisibleFolder) {
    driver::TTempFolder dir;
    EXPECT_TRUE(ListTemplateSets(dir.Path()).empty());
    for (const char* set : {"b", "a", "hidden", "system"}) ForceDirectories(dir / "templates\\" + set);
    SetFileAttributesA((dir / "templates\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // Hidden and system folders and a plain file must all stay out of the listing. The result is
    // sorted because its order is not fixed.
    SetFileAttributesA((dir / "templates\\system").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
    WriteFileBytes(dir / "templates\\file.cfg", "");
    std::vector<std::string> sets = ListTemplateSets(dir.Path());
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (std::vector<std::string>{"a", "b"}));
}

TEST(TemplateSets, LoadingMakesEveryLineBreakCrLfOrReportsMissingFiles) {
    driver::TTempFolder dir;
    ForceDirectories(dir / "templates\\s");
    WriteFileBytes(dir / "templates\\s\\videoaudio.cfg", "a\nb\rc\n\rd");
    // With only one of the two files the set cannot load. In the loaded text, the lone CR, the LF
    // and the LF CR pair each become one CR LF.
    EXPECT_FALSE(LoadTemplateSet(dir.Path(), "s").has_value());
    WriteFileBytes(dir / "templates\\s\\videoonly.cfg", "only\n");
    auto pair = LoadTemplateSet(dir.Path(), "s");
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->VideoAudio, "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(pair->VideoOnly, "only\r\n");
    EXPECT_FALSE(LoadTemplateSet(dir.Path(), "").has_value());
}
