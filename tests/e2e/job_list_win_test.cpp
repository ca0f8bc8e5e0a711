// Source folders and a whole generation run, driven through the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include "tests/e2e/default_templates.h"
#include "tests/e2e/tarnix_app_win.h"
#include "tests/support/avi_writer.h"

using namespace driver;

namespace {

// Control ids of the file name box and the file type combo in the save dialog. The tests find
// these controls with Child and read or set their text.
const int kSaveFileNameId = 0x47C;
const int kSaveFilterId = 0x470;

// Chooses a folder in the folder chooser that is open.
void ChooseInBrowser(TarnixApp& app, const std::string& folder) {
    HWND dialog = app.Process().WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    // Select once the tree is filled, and again until the selection leaves
    // the root: the dialog may still be setting its own first selection.
    void* remote = app.Process().CopyIntoProcess(folder);
    ASSERT_TRUE(WaitUntil([&] {
        HWND tree = ChildOfClass(dialog, "SysTreeView32");
        // TVGN_ROOT yields 0 while the tree has no items yet. The lambda then returns false, and
        // WaitUntil polls again.
        LRESULT root = tree ? SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) : 0;
        if (!root) return false;
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
        LRESULT caret = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        // TVGN_CARET is the selected item. Success needs a selection that exists and is not the
        // root.
        return caret != 0 && caret != root;
    }));
    CloseDialog(dialog, IDOK);
}

// Starts a run, saves the job list under the given name and waits until it
// is complete.
void Generate(TarnixApp& app, const std::string& path, std::string& jobs) {
    // Button3 starts the run. With no error to report, the next dialog is the save dialog, whose
    // file name box gets the full path.
    app.Press(idButton3);
    HWND save = app.Process().WaitForDialog();
    ASSERT_NE(save, nullptr);
    SetText(Child(save, kSaveFileNameId), path);
    CloseDialog(save, IDOK);
    ASSERT_TRUE(WaitUntil([&] {
        jobs = Exists(path) ? ReadFile(path) : "";
        // The job list is written in stages, so the file is read again on every poll until it ends
        // with the "// $done" line. A missing file counts as empty text.
        return jobs.ends_with("// $done\r\n");
    }));
}

// The names in a folder and its subfolders, with their sizes.
std::string Listing(const std::string& folder) {
    std::string all;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return all;
    do {
        const std::string name = fd.cFileName;
        // The "." and ".." entries are skipped. Following them would list the folder again or
        // climb out of it.
        if (name == "." || name == "..") continue;
        all += folder + name + " " + std::to_string(fd.nFileSizeLow) + "\n";
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) all += Listing(folder + name + "\\");
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return all;
}

std::string Doubled(std::string s) {
    // A second backslash is inserted in front of each one, and i += 2 jumps past the pair so the
    // inserted one is not found again. For example, "C:\a\b" becomes "C:\\a\\b", as paths appear
    // in the script text.
    for (std::size_t i = 0; (i = s.find('\\', i)) != std::string::npos; i += 2) s.insert(i, "\\");
    return s;
}

// The built-in video-only template with its two placeholders filled.
std::string FilledVideoOnly(const std::string& input, const std::string& output) {
    std::string t = kVideoOnly;
    // 7 and 8 are the lengths of "<INAVI>" and "<OUTAVI>". Each placeholder appears once in
    // kVideoOnly and is replaced by the quoted, doubled path.
    t.replace(t.find("<INAVI>"), 7, "\"" + Doubled(input) + "\"");
    t.replace(t.find("<OUTAVI>"), 8, "\"" + Doubled(output) + "\"");
    return t;
}

}  // namespace

TEST(JobListRun, AddsFoldersGeneratesAndWritesTheJobListAndLog) {
    TarnixApp app;
    const std::string src1 = app / "src1", src2 = app / "src2", out = app / "out";
    MakeFolder(src1);
    MakeFolder(src2);
    MakeFolder(out);
    WriteFile(src1 + "\\clip.avi", MakeAvi({TAviStream::Video}));
    WriteFile(src2 + "\\bad.avi", "text, not a video");
    // The lines of dirs.cfg are: the output folder, the template set, then one flag each for
    // CheckBox1 to CheckBox4, followed by the source rows. Here recreate-path and recursive search
    // are both off.
    WriteFile(app / "dirs.cfg", out + "\r\ndefault\r\n0\r\n0\r\n0\r\n0\r\n");
    app.Start();

    app.Press(idButton1);
    ChooseInBrowser(app, src1);
    EXPECT_EQ(app.GridText(), src1);  // the single empty row is filled
    app.Press(idButton1);
    ChooseInBrowser(app, src2);
    EXPECT_EQ(app.GridText(), src1 + "\r\n" + src2);

    // bad.avi is not a video, so the run reports it first with a Stop icon. Only after OK does it
    // ask where to save.
    app.Press(idButton3);
    const std::string error = "Не могу открыть \"" + src2 + "\\bad.avi\"";
    TMessageBoxView box = app.AnswerMessageBox(IDOK);
    EXPECT_EQ(box.Text, error);
    EXPECT_EQ(box.Caption, "Error");
    EXPECT_EQ(box.Buttons, std::vector<int>{IDOK});
    EXPECT_EQ(box.Icon, TBoxIcon::Stop);

    HWND save = app.Process().WaitForDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(Text(save), "Куда сохранить скрипт?");
    EXPECT_EQ(Text(Child(save, kSaveFilterId)), "VD job script (*.jobs)");
    SetText(Child(save, kSaveFileNameId), out + "\\batch");
    CloseDialog(save, IDOK);

    box = app.AnswerMessageBox(IDOK);
    EXPECT_EQ(box.Caption, "Morvane(R) Tarnix V1");
    EXPECT_EQ(box.Text, "Во время создания скрипта возникли ошибки\r\nИнформация о них сохранена в файле " + out +
                            "\\batch.jobs.log");
    EXPECT_EQ(box.Buttons, std::vector<int>{IDOK});
    EXPECT_EQ(box.Icon, TBoxIcon::None);

    const std::string clip = src1 + "\\clip.avi";
    // Line ends are mixed: the header and job block end in "\n", the line after the header is
    // "\n\r\n", and the closing lines end in "\r\n". The comparison is byte exact. The skipped
    // bad.avi gets no job, so $numjobs is 1. With recreate-path off, the output is the output
    // folder plus the file name.
    const std::string expected =
        "// VirtualDub job list (Sylia script format)\n"
        "// This is a program generated file -- edit at your own risk.\n"
        "//\n"
        "// $numjobs 1\n"
        "//\n"
        "\n\r\n"
        "// $job \"Job1\"\n"
        "// $input \"" + clip + "\"\n"
        "// $output \"" + out + "\\clip.avi\"\n"
        "// $state 0\n"
        "// $start_time 0 0\n"
        "// $end_time 0 0\n"
        "// $script\n"
        "\n"
        + FilledVideoOnly(clip, out + "\\clip.avi") +
        "\n"
        "// $endjob\n"
        "//\n"
        "//--------------------------------------------------\r\n"
        "\r\n"
        "// $done\r\n";
    EXPECT_EQ(ReadFile(out + "\\batch.jobs"), expected);
    // The log next to the job list holds each error message followed by CRLF.
    EXPECT_EQ(ReadFile(out + "\\batch.jobs.log"), error + "\r\n");

    // The confirmed name is offered again by the next run.
    app.Press(idButton3);
    // The second run meets the same bad.avi error first, so it is answered before the save dialog
    // appears.
    app.AnswerDialog(IDOK);
    save = app.Process().WaitForDialog();
    ASSERT_NE(save, nullptr);
    // "batch" was saved as batch.jobs, and that name is what the file name box now offers.
    EXPECT_NE(Text(Child(save, kSaveFileNameId)).find("batch.jobs"), std::string::npos);
    CloseDialog(save, IDCANCEL);
    app.Exit();
    // On exit the grid rows are written after the six settings lines, one row per line.
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), out + "\r\ndefault\r\n0\r\n0\r\n0\r\n0\r\n" + src1 + "\r\n" + src2 + "\r\n");
}

TEST(JobListRun, DeleteAsksAndShiftsTheRowsUp) {
    TarnixApp app;
    // Recreate-path is on and there are three source rows. The row selected next is index 1,
    // "C:\two".
    WriteFile(app / "dirs.cfg", "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\nC:\\one\r\nC:\\two\r\nC:\\three\r\n");
    app.Start();
    HWND grid = app.Control(idStringGrid1);
    SendMessageA(grid, LB_SETCURSEL, 1, 0);
    // No and Cancel leave the rows as they were. Only Yes removes the selected row, and "C:\three"
    // moves up into its place.
    const std::pair<int, const char*> answers[] = {
        {IDNO, "C:\\one\r\nC:\\two\r\nC:\\three"},
        {IDCANCEL, "C:\\one\r\nC:\\two\r\nC:\\three"},
        {IDYES, "C:\\one\r\nC:\\three"},
    };
    for (auto [answer, rows] : answers) {
        app.Press(idButton2);
        const TMessageBoxView box = app.AnswerMessageBox(answer);
        EXPECT_EQ(box.Text, "Действительно удалить?");
        EXPECT_EQ(box.Caption, "Удаление записи");
        EXPECT_EQ(box.Buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        EXPECT_EQ(box.Icon, TBoxIcon::Question);
        ASSERT_TRUE(WaitUntil([&] { return app.GridText() == rows; })) << app.GridText();
    }
    for (int left = 2; left > 0; --left) {
        app.Press(idButton2);
        app.AnswerDialog(IDYES);
        // Each Yes removes one row, but the grid keeps at least one. With left equal to 1,
        // std::max(left - 1, 1) still expects one row, which is then empty.
        ASSERT_TRUE(WaitUntil([&] { return app.GridRowCount() == std::max(left - 1, 1); }));
    }
    EXPECT_EQ(app.GridText(), "");  // one empty row remains
    app.Exit();
    // The empty row is not written, so only the six settings lines remain.
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\n");
}

TEST(JobListRun, EnterAnywhereRunsCreateScript) {
    TarnixApp app;
    // The set "half" lacks videoonly.cfg, so every attempt to run stops at this message before any
    // save dialog. That makes the message proof that Enter started a run.
    MakeFolder(app / "templates\\half");
    WriteFile(app / "templates\\half\\videoaudio.cfg", "x");
    WriteFile(app / "dirs.cfg", "\r\nhalf\r\n");
    app.Start();
    for (int focus : {idStringGrid1, idEdit1, idCheckBox2}) {
        SCOPED_TRACE(focus);
        HWND target = app.Control(focus);
        // The posted click moves focus to the control, and the wait makes sure it arrived before
        // Enter is sent. Otherwise Enter could land on the previous control.
        PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        ASSERT_TRUE(WaitUntil([&] { return FocusOf(app.Main()) == target; }));
        PressKey(app.Main(), VK_RETURN);
        std::string caption;
        EXPECT_EQ(app.AnswerDialog(IDOK, &caption), "Отсутствуют файлы \"videoaudio.cfg\" и \"videoonly.cfg\"\nВ каталоге " +
                                                        app.Folder() + "templates\\half");
        EXPECT_EQ(caption, "Morvane(R) Tarnix V1");
    }
    app.Exit();
}

TEST(JobListRun, AJobListThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
    TarnixApp app;
    WriteFile(app / "dirs.cfg", app / "out\r\ndefault\r\n");
    app.Start();
    app.Press(idButton3);
    HWND save = app.Process().WaitForDialog();
    ASSERT_NE(save, nullptr);
    // The folder does not exist, so creating the job list fails once the name is confirmed.
    SetText(Child(save, kSaveFileNameId), app / "no such folder\\batch.jobs");
    CloseDialog(save, IDOK);
    // The error reaches the crash reporter: its dialog, its log beside the
    // program; the run stops there and the program goes on.
    const std::string message = "Cannot create file \"" + (app / "no such folder\\batch.jobs") + "\". ";
    const TarnixApp::TExceptionDialogView dialog = app.AnswerExceptionDialog();
    EXPECT_EQ(dialog.Caption, "Error.");
    // rfind(message, 0) returns 0 only when Message starts with the expected text. Whatever
    // follows it is not checked.
    EXPECT_EQ(dialog.Message.rfind(message, 0), 0u) << dialog.Message;
    // No further dialog within 500 ms shows that the run ended at the error.
    EXPECT_EQ(app.Process().WaitForDialog(std::chrono::milliseconds(500)), nullptr);
    EXPECT_FALSE(Exists(app / "no such folder"));
    // The crash log beside the program must name the message, the exception class, the executable,
    // the source file and a register line.
    ASSERT_TRUE(Exists(app / "tarnix.bcr"));
    const std::string log = ReadFile(app / "tarnix.bcr");
    for (const std::string& part : {message, std::string("EFCreateError"), std::string("tarnix.exe"),
                                    std::string("form1_win.cpp"), std::string("EAX: ")})
        EXPECT_NE(log.find(part), std::string::npos) << part;
    app.Exit();
    // Exit code 0 shows that the exception did not end the process.
    EXPECT_EQ(app.Process().ExitCode(), 0u);
}

TEST(JobListRun, AnEmptyOutputFolderIsQuestionedWithNoAsTheDefaultAndNoWritesNothing) {
    TarnixApp app;
    const std::string src = app / "src";
    MakeFolder(src);
    WriteFile(src + "\\clip.avi", MakeAvi({TAviStream::Video}));
    WriteFile(app / "dirs.cfg", "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\n" + src + "\r\n");
    app.Start();
    // The first line of dirs.cfg is empty, so the output folder box starts empty. That is what
    // triggers the warning.
    ASSERT_EQ(Text(app.Control(idEdit1)), "");
    // This listing of the whole program folder is compared after the No answer to show that
    // nothing was written.
    const std::string before = Listing(app.Folder());
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        app.Press(idButton3);
        const TMessageBoxView box = app.AnswerMessageBox(answer);
        EXPECT_EQ(box.Caption, "Пустой каталог для выходных файлов");
        EXPECT_EQ(box.Text,
                  "Вы не указали куда складывать готовые файлы\nЭто значит, что они будут перезаписываться\n"
                  "Вы действительно хотите ЭТОГО?");
        EXPECT_EQ(box.Buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(box.DefaultButton, IDNO);
        EXPECT_EQ(box.Icon, TBoxIcon::Warning);
        if (answer == IDNO) {
            // The run ends: no save dialog, no other message.
            EXPECT_EQ(app.Process().WaitForDialog(std::chrono::milliseconds(700)), nullptr);
            EXPECT_EQ(Listing(app.Folder()), before);
        }
    }
    // Only Yes goes on, to the save dialog.
    HWND save = app.Process().WaitForDialog();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(Text(save), "Куда сохранить скрипт?");
    CloseDialog(save, IDCANCEL);
    app.Exit();
}

// Two sibling folders with a child each: a breadth-first scan would list both
// siblings' files before either child's.
TEST(JobListRun, TheRecursiveScanGoesDepthFirst) {
    TarnixApp app;
    const std::string src = app / "src";
    for (const char* folder : {"\\A\\A1", "\\B\\B1"}) MakeFolder(src + folder);
    const std::string avi = MakeAvi({TAviStream::Video});
    for (const char* file : {"\\top.avi", "\\A\\a.avi", "\\A\\A1\\a1.avi", "\\B\\b.avi", "\\B\\B1\\b1.avi"})
        WriteFile(src + file, avi);
    WriteFile(app / "dirs.cfg", app / "out\r\ndefault\r\n0\r\n1\r\n0\r\n0\r\n" + src + "\r\n");
    app.Start();
    ASSERT_TRUE(app.Checked(idCheckBox2));
    std::string jobs;
    ASSERT_NO_FATAL_FAILURE(Generate(app, app / "batch.jobs", jobs));
    std::vector<std::string> inputs;
    for (std::size_t at = 0; (at = jobs.find("// $input \"", at)) != std::string::npos;) {
        // 11 is the length of the prefix "// $input \"". The text up to the next quote is the
        // path, and dropping src.size() characters leaves it relative to src, as in "\A\a.avi".
        at += 11;
        inputs.push_back(jobs.substr(at, jobs.find('"', at) - at).substr(src.size()));
    }
    // The siblings may come in either order; each child follows its parent.
    const std::vector<std::string> aFirst = {"\\top.avi", "\\A\\a.avi", "\\A\\A1\\a1.avi", "\\B\\b.avi", "\\B\\B1\\b1.avi"};
    const std::vector<std::string> bFirst = {"\\top.avi", "\\B\\b.avi", "\\B\\B1\\b1.avi", "\\A\\a.avi", "\\A\\A1\\a1.avi"};
    // Only the order of A and B is free. Each child's file must come right after its parent's
    // file.
    EXPECT_TRUE(inputs == aFirst || inputs == bFirst) << jobs;
    app.Exit();
}

// The output folder is typed with a trailing backslash and does not exist yet:
// the job list keeps the doubled backslash, the folder is made with the path.
TEST(JobListRun, AnOutputFolderEndingInABackslashIsCreatedWithTheRecreatedPath) {
    TarnixApp app;
    const std::string src = app / "src";
    MakeFolder(src);
    WriteFile(src + "\\clip.avi", MakeAvi({TAviStream::Video}));
    const std::string typed = app / "new out\\";
    WriteFile(app / "dirs.cfg", typed + "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\n" + src + "\r\n");
    ASSERT_FALSE(Exists(app / "new out"));
    app.Start();
    ASSERT_TRUE(app.Checked(idCheckBox1));
    std::string jobs;
    ASSERT_NO_FATAL_FAILURE(Generate(app, app / "batch.jobs", jobs));
    const std::string folder = typed + src.substr(2);  // "...\new out\" + "\users\...\src"
    const std::string clip = src + "\\clip.avi";
    // The typed folder ends in a backslash and src.substr(2) starts with one, so the $output line
    // carries two backslashes after "new out".
    EXPECT_NE(jobs.find("// $output \"" + folder + "\\clip.avi\"\n"), std::string::npos) << jobs;
    // FilledVideoOnly doubles every backslash, so in the script that pair becomes four.
    EXPECT_NE(jobs.find(FilledVideoOnly(clip, folder + "\\clip.avi")), std::string::npos) << jobs;
    // The folder is checked with a single separator. Its existence shows that the missing folders
    // along the path were made.
    const DWORD made = GetFileAttributesA(((app / "new out") + src.substr(2)).c_str());
    EXPECT_TRUE(made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY));
    app.Exit();
}

TEST(JobListRun, TheSaveDialogOffersTheJobListFilterEveryTime) {
    TarnixApp app;
    WriteFile(app / "dirs.cfg", app / "out\r\ndefault\r\n");
    app.Start();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        app.Press(idButton3);
        HWND save = app.Process().WaitForDialog();
        ASSERT_NE(save, nullptr);
        HWND filter = Child(save, kSaveFilterId);
        EXPECT_EQ(Text(filter), "VD job script (*.jobs)");
        // Each time the dialog opens, the filter combo is at index 0, the job list filter, even
        // after the previous run chose index 1.
        EXPECT_EQ(SendMessageA(filter, CB_GETCURSEL, 0, 0), 0);
        // The user picks "All Files" (a pick notifies a change and its end) and saves.
        SendMessageA(filter, CB_SETCURSEL, 1, 0);
        for (WORD note : {CBN_SELCHANGE, CBN_SELENDOK})
            SendMessageA(save, WM_COMMAND, MAKEWPARAM(kSaveFilterId, note), reinterpret_cast<LPARAM>(filter));
        ASSERT_EQ(Text(filter), "All Files (*.*)");
        SetText(Child(save, kSaveFileNameId), app / ("run" + std::to_string(run) + ".jobs"));
        CloseDialog(save, IDOK);
        // The saved file's existence is the sign that this run finished before the next one
        // starts.
        ASSERT_TRUE(WaitUntil([&] { return Exists(app / ("run" + std::to_string(run) + ".jobs")); }));
    }
    app.Exit();
}
