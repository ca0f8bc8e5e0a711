// The main window at start-up and on close, with its remembered settings and
// template sets.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <thread>
#include <tuple>

#include "tests/e2e/default_templates.h"
#include "tests/e2e/tarnix_app_win.h"

using namespace driver;

namespace {

// Expected class, caption and position of one control. A null caption skips the text check.
struct ControlSpec {
    int id;
    const char* className;
    const char* caption;
    RECT bounds;  // left, top, right, bottom in the parent's client area
};

}  // namespace

TEST(MainWindow, FirstStartShowsTheLayoutWritesTheDefaultSetAndSixSettingsLines) {
    TarnixApp app;
    app.Start();
    HWND main = app.Main();
    // The main window and the hidden application window (class TApplication) have different
    // captions. Message boxes use the application window's caption.
    EXPECT_EQ(Text(main), "Morvane(R) Tarnix V1.3");
    HWND appWindow = app.Process().FindWindowOfClass("TApplication");
    ASSERT_NE(appWindow, nullptr);
    EXPECT_EQ(Text(appWindow), "Morvane(R) Tarnix V1");

    RECT client = ClientRectOf(main);
    // The client area is 417 by 502 pixels.
    EXPECT_EQ(client.right, 417);
    EXPECT_EQ(client.bottom, 502);
    // The window has a minimize box but no maximize box and no resizing border, so its size stays
    // fixed.
    LONG style = GetWindowLongA(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT outer;
    GetWindowRect(main, &outer);
    // Centred on the screen within one pixel, which allows for rounding when a size is odd.
    EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    // Button3 and Button4 have tops of 8 and lie in the panel's horizontal range, so their bounds
    // are measured inside Panel1, not the main window.
    const ControlSpec controls[] = {
        {idStringGrid1, "TStringGrid", nullptr, {0, 0, 417, 249}},
        {idButton1, "Button", "Добавить", {8, 256, 83, 276}},
        {idButton2, "Button", "Удалить", {96, 256, 171, 276}},
        {idCheckBox2, "Button", "Искать рекурсивно", {8, 288, 137, 305}},
        {idEdit1, "Edit", "", {96, 312, 353, 333}},
        {idButton5, "Button", "...", {360, 312, 411, 337}},
        {idCheckBox1, "Button", "Воссоздать путь?", {8, 336, 137, 353}},
        {idCheckBox3, "Button", "Не выводить сообщения об ошибках создания", {8, 384, 281, 401}},
        {idCheckBox4, "Button", "Игнорировать ошибку \"Не могу открыть видео поток\"", {8, 408, 305, 425}},
        {idPanel1, "TPanel", nullptr, {8, 435, 409, 476}},
        {idButton3, "Button", "Создать скрипт", {16, 8, 121, 33}},
        {idButton4, "Button", "Выход", {310, 8, 385, 33}},
        {idStatusBar1, "msctls_statusbar32", "", {0, 483, 417, 502}},
    };
    for (const ControlSpec& c : controls) {
        SCOPED_TRACE(c.id);
        HWND h = app.Control(c.id);
        EXPECT_EQ(ClassOf(h), c.className);
        if (c.caption) {
            EXPECT_EQ(Text(h), c.caption);
        }
        RECT r = BoundsInParent(h);
        EXPECT_EQ(r.left, c.bounds.left);
        EXPECT_EQ(r.top, c.bounds.top);
        EXPECT_EQ(r.right, c.bounds.right);
        EXPECT_EQ(r.bottom, c.bounds.bottom);
        EXPECT_TRUE(IsWindowVisible(h));
    }
    // Labels size themselves to their captions.
    for (auto [id, caption, left, top] : {std::tuple{idLabel1, "Складывать в:", 8, 312}, {idLabel2, "Шаблон", 8, 360}}) {
        HWND h = app.Control(id);
        EXPECT_EQ(Text(h), caption);
        RECT r = BoundsInParent(h);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
    }
    RECT combo = BoundsInParent(app.Control(idComboBox1));
    EXPECT_EQ(combo.left, 96);
    EXPECT_EQ(combo.top, 360);
    EXPECT_EQ(combo.right, 281);
    // The two memos are hidden. They hold the texts of the selected template set.
    EXPECT_FALSE(IsWindowVisible(app.Control(idMemo1)));
    EXPECT_FALSE(IsWindowVisible(app.Control(idMemo2)));
    EXPECT_EQ(Text(app.Control(idMemo1)), kVideoAudio);
    EXPECT_EQ(Text(app.Control(idMemo2)), kVideoOnly);
    // The default push style on Button3 is what lets Enter start a run from any control.
    EXPECT_TRUE(GetWindowLongA(app.Control(idButton3), GWL_STYLE) & BS_DEFPUSHBUTTON);

    // Initial states.
    EXPECT_TRUE(app.Checked(idCheckBox1));
    EXPECT_FALSE(app.Checked(idCheckBox2));
    EXPECT_FALSE(app.Checked(idCheckBox3));
    EXPECT_FALSE(app.Checked(idCheckBox4));
    EXPECT_EQ(app.GridRowCount(), 1);
    EXPECT_EQ(app.GridText(), "");
    EXPECT_EQ(app.ComboCount(), 1);
    EXPECT_EQ(app.ComboText(), "default");

    EXPECT_EQ(ReadFile(app / "templates\\default\\videoaudio.cfg"), kVideoAudio);
    EXPECT_EQ(ReadFile(app / "templates\\default\\videoonly.cfg"), kVideoOnly);

    app.Exit();
    EXPECT_EQ(app.Process().ExitCode(), 0u);
    // On exit the settings file gets the six settings lines and no source rows, since the only row
    // is empty.
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), kDefaultSettings);
}

TEST(MainWindow, TabOrderFollowsTheForm) {
    TarnixApp app;
    app.Start();
    const int order[] = {idStringGrid1, idEdit1,     idButton1,   idButton2,   idButton3,  idButton4,
                         idCheckBox1,   idButton5,   idComboBox1, idCheckBox2, idCheckBox3, idCheckBox4};
    HWND h = GetNextDlgTabItem(app.Main(), nullptr, FALSE);
    for (int id : order) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetDlgCtrlID(h), id);
        h = GetNextDlgTabItem(app.Main(), h, FALSE);
    }
    // After the last check box, tabbing wraps back to the grid.
    EXPECT_EQ(GetDlgCtrlID(h), idStringGrid1);
    app.Exit();
}

TEST(MainWindow, RestoresTheSettingsAndWritesThemBackOnTheCloseBox) {
    TarnixApp app;
    // The trailing blank in "D:\out " and the duplicate "C:\clips" row both survive, and the file
    // is written back byte for byte.
    const std::string settings =
        "D:\\out \r\ndefault\r\n0\r\n1\r\n1\r\n1\r\nC:\\clips\r\nD:\\more clips\\\r\nC:\\clips\r\n";
    WriteFile(app / "dirs.cfg", settings);
    app.Start();
    EXPECT_EQ(Text(app.Control(idEdit1)), "D:\\out ");
    EXPECT_FALSE(app.Checked(idCheckBox1));
    EXPECT_TRUE(app.Checked(idCheckBox2));
    EXPECT_TRUE(app.Checked(idCheckBox3));
    EXPECT_TRUE(app.Checked(idCheckBox4));
    EXPECT_EQ(app.GridRowCount(), 3);
    EXPECT_EQ(app.GridText(), "C:\\clips\r\nD:\\more clips\\\r\nC:\\clips");
    app.CloseWindow();
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), settings);
}

TEST(MainWindow, TrimsSourceRowsAndKeepsDefaultsForMissingLines) {
    TarnixApp app;
    // The line ends are a bare \n and then a bare \r, and both split lines. That gives "C:\out",
    // "none" and " 1", and the missing flag lines keep their defaults.
    WriteFile(app / "dirs.cfg", "C:\\out\nnone\r 1\r\n");
    app.Start();
    EXPECT_EQ(Text(app.Control(idEdit1)), "C:\\out");
    EXPECT_FALSE(app.Checked(idCheckBox1));  // " 1" is not "1"
    EXPECT_EQ(app.ComboText(), "default");   // no set "none": the first
    app.Exit();
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), "C:\\out\r\ndefault\r\n0\r\n0\r\n0\r\n0\r\n");

    TarnixApp second;
    // Four row lines give three grid rows, with the outer blanks and the tab removed and one empty
    // row between.
    WriteFile(second / "dirs.cfg", "\r\n\r\n1\r\n0\r\n0\r\n0\r\n  C:\\a \t\r\n\r\n   \r\nC:\\b\r\n");
    second.Start();
    EXPECT_EQ(second.GridText(), "C:\\a\r\n\r\nC:\\b");
    second.Exit();
    // The empty second line becomes "default", and empty rows are not written back.
    EXPECT_EQ(ReadFile(second / "dirs.cfg"), "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\nC:\\a\r\nC:\\b\r\n");
}

TEST(MainWindow, SelectsTheRememberedSetWithoutRegardToLetterCase) {
    TarnixApp app;
    MakeFolder(app / "templates\\Набор Один");
    WriteFile(app / "templates\\Набор Один\\videoaudio.cfg", "a\n");
    MakeFolder(app / "templates\\half");  // one file only: still listed
    WriteFile(app / "templates\\half\\videoonly.cfg", "b\n");
    MakeFolder(app / "templates\\hidden");
    SetFileAttributesA((app / "templates\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteFile(app / "templates\\plain file", "");
    // The remembered name differs from the folder only in letter case. The combo selects the
    // folder and shows its own spelling, which is also what gets written back.
    WriteFile(app / "dirs.cfg", "\r\nнАБОР одИН\r\n");
    app.Start();
    EXPECT_EQ(app.ComboText(), "Набор Один");
    EXPECT_EQ(app.ComboCount(), 3);  // default, half and the set; not the hidden folder or the file
    app.Exit();
    EXPECT_EQ(ReadFile(app / "dirs.cfg"), "\r\nНабор Один\r\n1\r\n0\r\n0\r\n0\r\n");
}

// Only missing template files of the default set are written. An existing videoonly.cfg keeps its
// content.
TEST(MainWindow, AnEditedDefaultSetIsNeverOverwritten) {
    TarnixApp app;
    MakeFolder(app / "templates\\default");
    WriteFile(app / "templates\\default\\videoonly.cfg", "mine\n");
    app.Start();
    app.Exit();
    EXPECT_EQ(ReadFile(app / "templates\\default\\videoonly.cfg"), "mine\n");
    EXPECT_EQ(ReadFile(app / "templates\\default\\videoaudio.cfg"), kVideoAudio);
}

TEST(MainWindow, AnErrorInCreationIsShownAndTheWindowStillOpens) {
    TarnixApp app;
    // A plain file named "templates" prevents the folder from being made, so start-up raises the
    // creation error.
    WriteFile(app / "templates", "a file where the folder should be");
    WriteFile(app / "dirs.cfg", "C:\\out\r\n");
    // The process is started directly because the exception dialog has to be answered before the
    // main window can be waited for.
    app.Process().Start(app / "tarnix.exe");
    const TarnixApp::TExceptionDialogView dialog = app.AnswerExceptionDialog();
    EXPECT_EQ(dialog.Caption, "Error.");
    EXPECT_NE(dialog.Message.find("Cannot create file"), std::string::npos) << dialog.Message;
    HWND main = app.Process().WaitForWindow(kForm1ClassName);
    ASSERT_NE(main, nullptr);
    // The settings were read before the error; the set list was not filled.
    EXPECT_EQ(Text(Child(main, idEdit1)), "C:\\out");
    // The error struck before the template sets were listed, so the combo has no items.
    EXPECT_EQ(SendMessageA(Child(main, idComboBox1), CB_GETCOUNT, 0, 0), 0);
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(app.Process().WaitExit());
}

TEST(MainWindow, SettingsThatCannotBeWrittenAreReportedOnceAndTheProgramStillEnds) {
    for (bool viaExitButton : {true, false}) {
        SCOPED_TRACE(viaExitButton);
        TarnixApp app;
        MakeFolder(app / "dirs.cfg");  // cannot be written as a file, even by root
        app.Start();
        if (viaExitButton)
            app.Press(idButton4);
        else
            PostMessageA(app.Main(), WM_CLOSE, 0, 0);
        const TarnixApp::TExceptionDialogView dialog = app.AnswerExceptionDialog();
        EXPECT_NE(dialog.Message.find("dirs.cfg"), std::string::npos) << dialog.Message;
        EXPECT_TRUE(app.Process().WaitExit());
        // #32770 is the standard dialog class. None remains after exit, so the write error was
        // shown once.
        EXPECT_EQ(app.Process().FindWindowOfClass("#32770"), nullptr);
    }
}

TEST(FolderChooser, OpensCentredOnTheOutputFolderAndFillsTheEditBox) {
    TarnixApp app;
    app.Start();
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\windows\\", "C:\\windows"},  // one trailing backslash dropped
        {"C:", "C:\\"},                    // a bare drive opens on its root
    };
    for (auto [initial, chosen] : cases) {
        SCOPED_TRACE(initial);
        SetText(app.Control(idEdit1), initial);
        app.Press(idButton5);
        HWND dialog = app.Process().WaitForDialog();
        ASSERT_NE(dialog, nullptr);
        std::string statics;
        for (const std::string& t : StaticTexts(dialog)) statics += t + "|";
        EXPECT_NE(statics.find("Выберите целевую директорию копирования"), std::string::npos) << statics;
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
        // The chooser is owned by the main window, so it stays in front of it.
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), app.Main());
        PressDialogButton(dialog, IDOK);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
        EXPECT_EQ(Text(app.Control(idEdit1)), chosen);
    }
    // Cancel leaves the folder as it is.
    app.Press(idButton5);
    HWND dialog = app.Process().WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The selection is moved before Cancel so that a discarded choice can be seen. The box keeps
    // "C:\" from the last case.
    void* remote = app.Process().CopyIntoProcess("C:\\windows\\system32");
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
    PressDialogButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(Text(app.Control(idEdit1)), "C:\\");
    app.Exit();
}

// The user's file is locked while the program starts: the window opens on the
// defaults, and closing leaves the file as it was and says so once.
TEST(MainWindow, SettingsThatCouldNotBeReadAreNeverOverwritten) {
    for (bool viaExitButton : {true, false}) {
        SCOPED_TRACE(viaExitButton);
        TarnixApp app;
        const std::string settings = "D:\\out\r\nmine\r\n0\r\n1\r\n1\r\n1\r\nC:\\clips\r\n";
        WriteFile(app / "dirs.cfg", settings);
        // Share mode 0 keeps any other opener out, so the program's read at start fails.
        HANDLE held = CreateFileA((app / "dirs.cfg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        app.Process().Start(app / "tarnix.exe");
        TarnixApp::TExceptionDialogView dialog = app.AnswerExceptionDialog();
        // The handle is released right after the start-up error. When the window closes the file
        // could be written, yet the program still leaves it alone.
        CloseHandle(held);
        EXPECT_EQ(dialog.Caption, "Error.");
        EXPECT_EQ(dialog.Message.rfind("Cannot open file \"" + (app / "dirs.cfg") + "\". ", 0), 0u) << dialog.Message;
        HWND main = app.Process().WaitForWindow(kForm1ClassName);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(Text(Child(main, idEdit1)), "");  // the defaults
        if (viaExitButton)
            Click(Child(main, idButton4));
        else
            PostMessageA(main, WM_CLOSE, 0, 0);
        dialog = app.AnswerExceptionDialog();
        EXPECT_EQ(dialog.Message, "Cannot create file \"" + (app / "dirs.cfg") +
                                      "\". It could not be read at start, so it is left as it was.");
        EXPECT_TRUE(app.Process().WaitExit());
        EXPECT_EQ(app.Process().FindWindowOfClass("#32770"), nullptr);
        // The user's settings are intact, even though the window ran on defaults.
        EXPECT_EQ(ReadFile(app / "dirs.cfg"), settings);
    }
}
