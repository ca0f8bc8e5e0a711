#pragma once
// Message boxes and the common file dialog.
#include <windows.h>

#include <string>
#include <string_view>

// A plain information message: the application's title as caption, an OK
// button and no icon, owned by the active window.
void ShowMessage(std::string_view text);

// A message box owned by a given window.
int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned flags);

// The standard save-file dialog. One object is kept and reused, so the
// confirmed name is offered again next time.
class TSaveDialog {
public:
    std::string Title;
    // Pairs of description and pattern separated by "|".
    std::string Filter;
    int FilterIndex = 1;
    // Appended when the typed name has no extension; "*.jobs" and "jobs" both
    // mean the extension jobs.
    std::string DefaultExt;
    bool OverwritePrompt = false;
    std::string FileName;

    // Shows the dialog; true and FileName set when the user confirmed.
    bool Execute(HWND owner);
};
