/*
 * Runs a private copy of the program named by TARNIX_EXE from a temporary folder and drives it
 * from outside. Start launches that copy and waits for the main window by its class name. Every
 * control reader and Press find a child of that window by id, so Start must come first. Exit and
 * CloseWindow end the program and wait for it. The Answer methods wait for the process's next
 * dialog, read it and close it with a button. A missing window, a dialog that will not close or a
 * program that does not end is thrown as std::runtime_error.
 */
#include "tests/e2e/tarnix_app_win.h"

#include <stdexcept>

using namespace driver;

// folder_ is declared before exe_, so it is built first and exe_ can be a path inside it; the copy
// overwrites any file already there.
TarnixApp::TarnixApp() : exe_(folder_ / "tarnix.exe") {
    if (!CopyFileA(ProgramFromEnvironment("TARNIX_EXE").c_str(), exe_.c_str(), FALSE))
        throw std::runtime_error("cannot copy the program");
}

void TarnixApp::Start() {
    process_.Start(exe_);
    main_ = process_.WaitForWindow(kForm1ClassName);
    if (!main_) throw std::runtime_error("the main window did not appear");
}

HWND TarnixApp::Control(int id) const {
    HWND h = Child(main_, id);
    if (!h) throw std::runtime_error("no control " + std::to_string(id));
    return h;
}

bool TarnixApp::Checked(int id) const { return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

int TarnixApp::GridRowCount() const {
    return static_cast<int>(SendMessageA(Control(idStringGrid1), LB_GETCOUNT, 0, 0));
}

// LB_GETCURSEL returns -1 when no row is selected.
int TarnixApp::GridRow() const { return static_cast<int>(SendMessageA(Control(idStringGrid1), LB_GETCURSEL, 0, 0)); }

std::string TarnixApp::GridText() const { return Text(Control(idStringGrid1)); }

std::string TarnixApp::ComboText() const { return Text(Control(idComboBox1)); }

int TarnixApp::ComboCount() const { return static_cast<int>(SendMessageA(Control(idComboBox1), CB_GETCOUNT, 0, 0)); }

void TarnixApp::Exit() {
    Press(idButton4);
    if (!process_.WaitExit()) throw std::runtime_error("the program did not end");
}

void TarnixApp::CloseWindow() {
    // Posted rather than sent, so this call does not wait for the program to handle the close;
    // WaitExit does the waiting.
    PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (!process_.WaitExit()) throw std::runtime_error("the program did not end");
}

std::string TarnixApp::AnswerDialog(int buttonId, std::string* caption) {
    HWND dialog = process_.WaitForDialog();
    if (!dialog) throw std::runtime_error("no dialog appeared");
    if (caption) *caption = Text(dialog);
    std::string texts;
    for (const std::string& t : StaticTexts(dialog)) texts += t;
    if (!CloseDialog(dialog, buttonId)) throw std::runtime_error("the dialog did not close");
    return texts;
}

TarnixApp::TExceptionDialogView TarnixApp::AnswerExceptionDialog() {
    constexpr int idOk = 2, idMessage = 101;
    HWND dialog = process_.WaitForDialog();
    if (!dialog) throw std::runtime_error("no exception dialog appeared");
    // Caption and message are read before closing, while the dialog still exists.
    TExceptionDialogView view{Text(dialog), Text(GetDlgItem(dialog, idMessage))};
    if (!CloseDialog(dialog, idOk)) throw std::runtime_error("the exception dialog did not close");
    return view;
}

TMessageBoxView TarnixApp::AnswerMessageBox(int buttonId) {
    HWND box = process_.WaitForDialog();
    if (!box) throw std::runtime_error("no message box appeared");
    TMessageBoxView view = ReadMessageBox(box);
    if (!CloseDialog(box, buttonId)) throw std::runtime_error("the message box did not close");
    return view;
}
