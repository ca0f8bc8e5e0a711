/*
 * Checks the built-in template texts, the message and folder for a set missing its files, the
 * choice of which set to preselect, and the folder the chooser opens at.
 */
#include "jobgen/templates.h"

#include <gtest/gtest.h>

#include "jobgen/folder_chooser.h"
#include "rt/string_list.h"
#include "rt/strings.h"

TEST(Templates, BuiltInSetsHaveTheirLinesEachEndingInCrLf) {
    const std::string& va = BuiltInVideoAudioTemplate();
    const std::string& vo = BuiltInVideoOnlyTemplate();
    std::vector<std::string> a = SplitLines(va), o = SplitLines(vo);
    ASSERT_EQ(a.size(), 23u);
    ASSERT_EQ(o.size(), 20u);
    EXPECT_EQ(JoinLines(a), va);  // CR LF after every line, the last one too
    EXPECT_EQ(JoinLines(o), vo);
    EXPECT_EQ(a[15], "VirtualDub.video.filters.Add(\"resize\");");
    EXPECT_EQ(a[18], "VirtualDub.SaveWAV(<OUTWAV>);");
    // Video only: line 1, audio off, lines 4 to 18 of the other, save, close.
    EXPECT_EQ(o[0], a[0]);
    EXPECT_EQ(o[1], "VirtualDub.audio.SetSource(0);");
    EXPECT_EQ(o[2], "VirtualDub.audio.SetMode(0);");
    EXPECT_EQ(std::vector<std::string>(o.begin() + 3, o.begin() + 18), std::vector<std::string>(a.begin() + 3, a.begin() + 18));
    EXPECT_EQ(o[18], "VirtualDub.SaveAVI(<OUTAVI>);");
    EXPECT_EQ(o[19], "VirtualDub.Close();");
}

TEST(Templates, MissingFilesMessageNamesTheSetFolder) {
    // The message names the set folder without its trailing backslash, while TemplateSetFolder
    // ends in one.
    EXPECT_EQ(MissingTemplatesMessage("C:\\prog\\", "half"),
              "Отсутствуют файлы \"videoaudio.cfg\" и \"videoonly.cfg\"\nВ каталоге C:\\prog\\templates\\half");
    EXPECT_EQ(TemplateSetFolder("C:\\prog\\", "default"), "C:\\prog\\templates\\default\\");
}

TEST(Templates, ChooseTemplateSetPrefersTheRememberedNameElseTheFirst) {
    std::vector<std::string> sets{"default", "Night", "night"};
    // Names compare through the given function, so "NIGHT" finds "Night" at index 1, the first
    // match. No match or an empty name gives 0, and an empty list gives -1.
    EXPECT_EQ(ChooseTemplateSet(sets, "NIGHT", SameText), 1);
    EXPECT_EQ(ChooseTemplateSet(sets, "none", SameText), 0);
    EXPECT_EQ(ChooseTemplateSet(sets, "", SameText), 0);
    EXPECT_EQ(ChooseTemplateSet({}, "x", SameText), -1);
}

TEST(FolderChooser, InitialFolderDropsOneBackslashAndKeepsADriveRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\video\\", "C:\\video"}, {"C:\\video\\\\", "C:\\video\\"}, {"C:\\", "C:\\"},
        {"C:", "C:\\"},               {"", ""},                          {"ab\\", "ab\\"},
    };
    // Only one trailing backslash is removed. A bare drive becomes its root, a drive root stays as
    // it is, and "ab\" comes back unchanged here.
    for (auto [in, out] : cases) EXPECT_EQ(InitialBrowseFolder(in), out) << in;
}
