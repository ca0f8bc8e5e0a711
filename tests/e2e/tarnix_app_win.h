#pragma once
// The real tarnix.exe, copied into a fresh folder and driven from outside.
#include <string>

#include "app/form1_ids.h"
#include "tests/support/driver_win.h"

class TarnixApp {
public:
    TarnixApp();

    // The program folder (with a trailing backslash) and paths inside it.
    const std::string& Folder() const { return folder_.Path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    void Start();
    HWND Main() const { return main_; }
    HWND Control(int id) const;
    driver::TProcess& Process() { return process_; }

    bool Checked(int id) const;
    int GridRowCount() const;
    int GridRow() const;
    std::string GridText() const;
    std::string ComboText() const;
    int ComboCount() const;

    void Press(int id) const { driver::Click(Control(id)); }
    // Presses "Выход" and waits for the program to end.
    void Exit();
    // Closes the window with the close box and waits for the program to end.
    void CloseWindow();
    // Answers the next dialog with a button; returns its static texts.
    std::string AnswerDialog(int buttonId, std::string* caption = nullptr);
    // Reads the next message box, then answers it with a button.
    driver::TMessageBoxView AnswerMessageBox(int buttonId);
    // The crash reporter's exception dialog: waits for it, gives its caption
    // and message and closes it with OK.
    struct TExceptionDialogView {
        std::string Caption, Message;
    };
    TExceptionDialogView AnswerExceptionDialog();

private:
    driver::TTempFolder folder_;
    std::string exe_;
    driver::TProcess process_;
    HWND main_ = nullptr;
};

inline constexpr char kDefaultSettings[] = "\r\ndefault\r\n1\r\n0\r\n0\r\n0\r\n";
