/*
 * Exercises the job-list builder on plain strings: the output folder for an input, the filled
 * script template, the bytes of one job block and of the whole list, and the log file name.
 * Nothing here touches the disk.
 */
#include "jobgen/job_list.h"

#include <gtest/gtest.h>

TEST(JobList, OutputFolderRecreatesTheInputFolderWithoutItsDrive) {
    struct Case {
        const char* output;
        const char* input;
        bool recreate;
        const char* folder;
    };
    // With recreate set, "C:\video\clips\a.avi" loses "C:" and "\video\clips" is appended to the
    // output folder. A share input also loses its server and share. A file in a drive root or
    // under a lone backslash adds just a backslash, while one directly in a share adds nothing.
    // Without recreate the output folder is only trimmed of blanks.
    const Case cases[] = {
        {"D:\\out", "C:\\video\\clips\\a.avi", true, "D:\\out\\video\\clips"},
        {"D:\\out", "C:\\a.avi", true, "D:\\out\\"},
        {"D:\\out", "C:\\\\a.avi", true, "D:\\out\\"},  // a drive root from the chooser
        {"D:\\out", "\\\\srv\\share\\x\\a.avi", true, "D:\\out\\x"},
        {"D:\\out", "\\\\srv\\share\\a.avi", true, "D:\\out"},
        {"D:\\out", "\\a.avi", true, "D:\\out\\"},
        {"D:\\out", "\\\\a.avi", true, "D:\\out\\"},  // looks like a share but has none
        {" \tD:\\out\\ ", "C:\\v\\a.avi", false, "D:\\out\\"},
        {"", "C:\\v\\a.avi", true, "\\v"},
        {"", "C:\\v\\a.avi", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(JobOutputFolder(c.output, c.input, c.recreate), c.folder);
    }
}

TEST(JobList, PlaceholdersAreQuotedWithEveryBackslashDoubled) {
    const std::string tpl =
        "VirtualDub.Open(<INAVI>,0,0);\r\n<INWAV>|<OUTAVI>|<OUTWAV>|<inavi>|<INAVI>\r\nVirtualDub.SaveWAV(<OUTWAV>);\r\n";
    // Placeholders match by case, so <inavi> stays. Each becomes a quoted path with every
    // backslash doubled; the .wav ones take the input's name with that extension.
    EXPECT_EQ(FillTemplate(tpl, "C:\\clips\\a.avi", "D:\\out"),
              "VirtualDub.Open(\"C:\\\\clips\\\\a.avi\",0,0);\r\n"
              "\"C:\\\\clips\\\\a.wav\"|\"D:\\\\out\\\\a.avi\"|\"D:\\\\out\\\\a.wav\"|<inavi>|\"C:\\\\clips\\\\a.avi\"\r\n"
              "VirtualDub.SaveWAV(\"D:\\\\out\\\\a.wav\");\r\n");
    // Trailing backslashes of the folder go before the name is added.
    EXPECT_EQ(FillTemplate("<OUTAVI>", "C:\\a.b\\clip", "D:\\out\\\\"), "\"D:\\\\out\\\\clip\"");
    EXPECT_EQ(FillTemplate("<OUTWAV>", "C:\\clip", ""), "\"\\\\clip.wav\"");
    EXPECT_EQ(FillTemplate("no placeholders\r\n", "C:\\a.avi", "D:\\"), "no placeholders\r\n");
    // Each placeholder is replaced in the text the one before left, so one
    // typed into the output folder is filled in turn.
    EXPECT_EQ(FillTemplate("<OUTAVI>", "C:\\a.avi", "D:\\<OUTWAV>"),
              "\"D:\\\\\"D:\\\\<OUTWAV>\\\\a.wav\"\\\\a.avi\"");
}

TEST(JobList, BlockHeaderAndFileBytes) {
    // Header lines end in LF and the script keeps its own CR LF. The output path joins folder,
    // backslash and name without trimming, hence the doubled backslash. No break follows the dash
    // line.
    const std::string block = JobBlock(3, "C:\\clips\\a.avi", "D:\\out\\", "T1\r\nT2\r\n");
    EXPECT_EQ(block,
              "// $job \"Job3\"\n"
              "// $input \"C:\\clips\\a.avi\"\n"
              "// $output \"D:\\out\\\\a.avi\"\n"
              "// $state 0\n"
              "// $start_time 0 0\n"
              "// $end_time 0 0\n"
              "// $script\n"
              "\n"
              "T1\r\nT2\r\n"
              "\n"
              "// $endjob\n"
              "//\n"
              "//--------------------------------------------------");
    EXPECT_EQ(JobListText({JobListHeader(0), kJobListDone}),
              "// VirtualDub job list (Sylia script format)\n"
              "// This is a program generated file -- edit at your own risk.\n"
              "//\n"
              "// $numjobs 0\n"
              "//\n"
              "\n\r\n"
              "// $done\r\n");
    // Every item gets a CR LF, even an empty one or one already ending in LF.
    EXPECT_EQ(JobListText({"a", "", "b\n"}), "a\r\n\r\nb\n\r\n");
}

TEST(JobList, LogNameAppendsLogAfterTheExtension) {
    EXPECT_EQ(GenerationLogName("C:\\out\\batch.jobs"), "C:\\out\\batch.jobs.log");
    // A dot in the folder is not an extension; the name gets ".log" after its own extension.
    EXPECT_EQ(GenerationLogName("C:\\out.d\\batch"), "C:\\out.d\\batch.log");
}
