// Whole generation runs over a real folder tree, with the system's AVI file
// services, driven through a host that stands in for the window.
#include "jobgen/job_generator_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "jobgen/avi_services_win.h"
#include "rt/exception.h"
#include "rt/files_win.h"
#include "tests/support/avi_writer.h"
#include "tests/support/driver_win.h"

namespace {

// Answers the generator from plain fields and records every message, question and save prompt in
// shown, so tests can assert on what the user saw and in what order.
class FakeHost : public TJobHost {
public:
    std::string setName = "mine", output;
    bool recreate = true, recursive = true, suppress = false, ignore = false;
    std::vector<std::string> rows;
    TStringList errorLog;
    TTemplatePair working;
    bool answerYes = true;
    std::optional<std::string> saveAs;
    std::vector<std::string> shown;  // every message and question, in order

    std::string TemplateSetName() const override { return setName; }
    std::string OutputFolderText() const override { return output; }
    bool RecreatePath() const override { return recreate; }
    bool SearchRecursive() const override { return recursive; }
    bool SuppressMessages() const override { return suppress; }
    bool IgnoreVideoStreamError() const override { return ignore; }
    int SourceRowCount() const override { return static_cast<int>(rows.size()); }
    std::string SourceRow(int row) const override { return rows.at(static_cast<std::size_t>(row)); }
    void SetWorkingTemplates(const TTemplatePair& t) override { working = t; }
    TStringList& ErrorLines() override { return errorLog; }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        shown.push_back("ask: " + caption + ": " + text);
        return answerYes;
    }
    void ShowError(const std::string& text) override { shown.push_back("error: " + text); }
    void ShowInformation(const std::string& text) override { shown.push_back("info: " + text); }
    // An empty saveAs stands for a cancelled save dialog.
    std::optional<std::string> ChooseJobListFile() override {
        shown.push_back("save");
        return saveAs;
    }
};

// One job block written straight from the format's table.
std::string Block(int n, const std::string& input, const std::string& row3, const std::string& script) {
    // Lines inside a block end in \n, and only the closing separator line ends in \r\n; the script
    // text sits between $script and $endjob.
    return "// $job \"Job" + std::to_string(n) + "\"\n// $input \"" + input + "\"\n// $output \"" + row3 +
           "\"\n// $state 0\n// $start_time 0 0\n// $end_time 0 0\n// $script\n\n" + script +
           "\n// $endjob\n//\n//--------------------------------------------------\r\n";
}

std::string Header(int count) {
    return "// VirtualDub job list (Sylia script format)\n// This is a program generated file -- edit at your own "
           "risk.\n//\n// $numjobs " +
           std::to_string(count) + "\n//\n\n\r\n";
}

std::string Doubled(std::string s) {
    // Doubles each backslash; i steps past both so the inserted one is not found again, e.g. C:\a
    // becomes C:\\a.
    for (std::size_t i = 0; (i = s.find('\\', i)) != std::string::npos; i += 2) s.insert(i, "\\");
    return s;
}

// The drive-free form of a folder on drive C:.
std::string NoDrive(const std::string& folder) { return folder.substr(2); }

class Generation : public testing::Test {
protected:
    // A template set "mine" whose videoonly.cfg uses a bare \r, and sources covering an upper-case
    // extension, a file that is not a video, audio with video, a stray .txt, a nested file with a
    // WAV beside it, a deeper one and one in a hidden folder; in1 is listed twice.
    void SetUp() override {
        ForceDirectories(dir / "templates\\mine");
        WriteFileBytes(dir / "templates\\mine\\videoaudio.cfg", "VA <INAVI> <INWAV>\n<OUTAVI> <OUTWAV>\n");
        WriteFileBytes(dir / "templates\\mine\\videoonly.cfg", "VO <INAVI>\r<OUTAVI>");
        ForceDirectories(dir / "in1");
        ForceDirectories(dir / "in2");
        ForceDirectories(dir / "in3\\sub\\deep");
        ForceDirectories(dir / "in3\\.hidden");
        ForceDirectories(dir / "out");
        SetFileAttributesA((dir / "in3\\.hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
        WriteFileBytes(dir / "in1\\a.AVI", MakeAvi({TAviStream::Video}));
        WriteFileBytes(dir / "in2\\bad.avi", "not a video");
        WriteFileBytes(dir / "in3\\b.avi", MakeAvi({TAviStream::Video, TAviStream::Audio}));
        WriteFileBytes(dir / "in3\\notes.txt", "");
        WriteFileBytes(dir / "in3\\sub\\c.avi", MakeAvi({TAviStream::Video}));
        WriteFileBytes(dir / "in3\\sub\\c.wav", "");
        WriteFileBytes(dir / "in3\\sub\\deep\\d.avi", MakeAvi({TAviStream::Video}));
        WriteFileBytes(dir / "in3\\.hidden\\h.avi", MakeAvi({TAviStream::Video}));
        host.rows = {dir / "in1", dir / "in2", dir / "in3", dir / "in1"};
        host.saveAs = dir / "out\\batch.jobs";
    }

    // A fresh generator each run over the same host, folder and services, so only what the host
    // keeps carries over between runs.
    void Run() { TJobGenerator(host, dir.Path(), avi).Run(); }

    // Expected videoaudio script: placeholders become quoted paths with doubled backslashes, the
    // input WAV shares the input's base name, outputs take the file's name inside out, and each \n
    // becomes \r\n.
    std::string VA(const std::string& in, const std::string& out) {
        const std::string name = in.substr(in.rfind('\\') + 1), base = name.substr(0, name.rfind('.'));
        const std::string inBase = in.substr(0, in.rfind('.'));
        return "VA \"" + Doubled(in) + "\" \"" + Doubled(inBase + ".wav") + "\"\r\n\"" + Doubled(out + "\\" + name) +
               "\" \"" + Doubled(out + "\\" + base + ".wav") + "\"\r\n";
    }
    std::string VO(const std::string& in, const std::string& out) {
        // Expected videoonly script: the bare \r becomes \r\n and, as in the template, nothing
        // follows the output.
        return "VO \"" + Doubled(in) + "\"\r\n\"" + Doubled(out + in.substr(in.rfind('\\'))) + "\"";
    }

    driver::TTempFolder dir;
    TVfwAviServices avi;
    FakeHost host;
};

}  // namespace

TEST_F(Generation, WritesEveryJobInScanOrderWithRecreatedFoldersAndTheLog) {
    // Blanks around the output folder do not reach the paths written.
    host.output = " " + (dir / "out") + " ";
    Run();
    const std::string out = dir / "out";
    const std::string a = dir / "in1\\a.AVI", b = dir / "in3\\b.avi", c = dir / "in3\\sub\\c.avi",
                      d = dir / "in3\\sub\\deep\\d.avi", bad = dir / "in2\\bad.avi";
    // Each file's folder, drive removed, recreated under out: a file C:\t\in1\a.AVI maps to out
    // followed by \t\in1.
    auto folder = [&](const std::string& p) { return out + NoDrive(p.substr(0, p.rfind('\\'))); };
    // Five jobs in scan order: the rejected file adds only a blank line, notes.txt and the hidden
    // folder's file are absent, and in1's file comes again at the end.
    const std::string expected = Header(5) +                                                    //
                                 Block(1, a, folder(a) + "\\a.AVI", VO(a, folder(a))) +       //
                                 "\r\n" +                                                       // the rejected file
                                 Block(2, b, folder(b) + "\\b.avi", VA(b, folder(b))) +       //
                                 Block(3, c, folder(c) + "\\c.avi", VA(c, folder(c))) +       // a WAV beside it
                                 Block(4, d, folder(d) + "\\d.avi", VO(d, folder(d))) +       //
                                 Block(5, a, folder(a) + "\\a.AVI", VO(a, folder(a))) +       // listed twice
                                 "// $done\r\n";
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs"), expected);
    EXPECT_TRUE(DirectoryExists(folder(d)));
    // JobCount ends equal to the number of jobs written.
    EXPECT_EQ(JobCount, 5);
    const std::string message = "Не могу открыть \"" + bad + "\"";
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs.log"), message + "\r\n");
    // The error is shown as it happens, before the save prompt, and the closing information names
    // the log.
    EXPECT_EQ(host.shown, (std::vector<std::string>{
                              "error: " + message, "save",
                              "info: Во время создания скрипта возникли ошибки\r\nИнформация о них сохранена в файле " +
                                  dir / "out\\batch.jobs.log"}));
    // SetWorkingTemplates receives videoonly.cfg with its bare \r turned into \r\n.
    EXPECT_EQ(host.working.VideoOnly, "VO <INAVI>\r\n<OUTAVI>");

    // A second run starts again from job 1 and an empty error log.
    host.rows = {dir / "in2"};
    host.suppress = true;  // the log is written all the same
    Run();
    // Only the rejected file's blank line sits between header and done.
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs"), Header(0) + "\r\n// $done\r\n");
    // One line only, so the log was emptied before this run.
    EXPECT_EQ(host.errorLog.Count(), 1);
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs.log"), message + "\r\n");
    EXPECT_EQ(host.shown.size(), 5u);  // save and the information; no error box
}

// Without recreating, files go straight into the output folder, whose trailing backslash stays and
// gives a doubled separator in $output. The non-recursive scan of in3 finds only b.avi, and with
// no errors there is no log and no information.
TEST_F(Generation, WithoutRecreateAnOutputFolderEndingInABackslashIsWrittenAsItComes) {
    host.output = dir / "out\\";
    host.recreate = false;
    host.recursive = false;
    host.rows = {dir / "in3"};
    Run();
    const std::string b = dir / "in3\\b.avi", out = dir / "out";
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs"),
              Header(1) + Block(1, b, out + "\\\\b.avi", VA(b, out)) + "// $done\r\n");
    EXPECT_FALSE(FileExists(dir / "out\\batch.jobs.log"));
    EXPECT_EQ(host.shown, std::vector<std::string>{"save"});
}

TEST_F(Generation, NoFileFoundGivesTheHeaderAndDone) {
    host.output = dir / "out";
    host.rows = {dir / "out", dir / "no such folder"};
    Run();
    // out holds no AVI file and the missing folder yields nothing, so no blank line precedes done.
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs"), Header(0) + "// $done\r\n");
}

TEST_F(Generation, MissingTemplatesEndTheRunBeforeAnythingElse) {
    host.setName = "half";
    ForceDirectories(dir / "templates\\half");
    WriteFileBytes(dir / "templates\\half\\videoonly.cfg", "");
    host.errorLog.Add("from an earlier run");
    Run();
    // The message names both files although only videoaudio.cfg is missing, and nothing else is
    // shown.
    EXPECT_EQ(host.shown, (std::vector<std::string>{"info: Отсутствуют файлы \"videoaudio.cfg\" и \"videoonly.cfg\"\nВ каталоге " +
                                                    dir.Path() + "templates\\half"}));
    // The error log is emptied before the template check ends the run.
    EXPECT_TRUE(host.errorLog.Empty());
    EXPECT_FALSE(FileExists(dir / "out\\batch.jobs"));
}

TEST_F(Generation, AnEmptyOutputFolderIsQuestionedAndOnlyYesGoesOn) {
    const std::string question =
        "ask: Пустой каталог для выходных файлов: Вы не указали куда складывать готовые файлы\nЭто значит, что они "
        "будут перезаписываться\nВы действительно хотите ЭТОГО?";
    // Answering no ends the run after the question alone.
    host.answerYes = false;
    Run();
    EXPECT_EQ(host.shown, std::vector<std::string>{question});
    EXPECT_FALSE(FileExists(dir / "out\\batch.jobs"));

    host.output = " ";  // not empty: no question
    host.answerYes = true;
    host.shown.clear();
    host.rows = {dir / "in1"};
    host.recreate = false;
    Run();
    EXPECT_EQ(host.shown, std::vector<std::string>{"save"});
    const std::string a = dir / "in1\\a.AVI";
    // With a blank output the paths written start at the file name's backslash.
    EXPECT_EQ(ReadFileBytes(dir / "out\\batch.jobs"), Header(1) + Block(1, a, "\\a.AVI", VO(a, "")) + "// $done\r\n");
}

TEST_F(Generation, CancellingTheSaveWritesNothingAndSaysNothing) {
    host.output = dir / "out";
    host.saveAs.reset();
    Run();
    // The rejection of in2's file is still logged in memory, yet no file is written and no
    // information follows the cancelled prompt.
    EXPECT_EQ(host.errorLog.Count(), 1);
    EXPECT_EQ(host.shown.back(), "save");
    EXPECT_FALSE(FileExists(dir / "out\\batch.jobs"));
    EXPECT_FALSE(FileExists(dir / "out\\batch.jobs.log"));
}

TEST_F(Generation, AJobListThatCannotBeWrittenRaisesAndSkipsTheLog) {
    host.output = dir / "out";
    host.saveAs = dir / "no such folder\\batch.jobs";
    // The job list's failure propagates as EFCreateError after the save prompt, before any log or
    // information.
    EXPECT_THROW(Run(), EFCreateError);
    EXPECT_EQ(host.shown.back(), "save");
}

TEST_F(Generation, ALogThatCannotBeWrittenIsStillAnnounced) {
    host.output = dir / "out";
    // A folder at the log's path makes the log unwritable, yet the information about it is still
    // the last thing shown.
    ForceDirectories(dir / "out\\batch.jobs.log");  // a folder where the log should go
    Run();
    EXPECT_TRUE(FileExists(dir / "out\\batch.jobs"));
    EXPECT_EQ(host.shown.back(), "info: Во время создания скрипта возникли ошибки\r\nИнформация о них сохранена в файле " +
                                     dir / "out\\batch.jobs.log");
}
