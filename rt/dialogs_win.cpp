/*
 * Wraps the Windows message box and the ANSI save-file dialog. A message goes through the
 * application object when one exists. TSaveDialog::Execute turns its string fields into an
 * OPENFILENAMEA and, on confirmation, copies the chosen name and filter index back, so a reused
 * object starts from the last choice.
 */
#include "rt/dialogs_win.h"

#include <commdlg.h>

#include <vector>

#include "rt/application_win.h"

void ShowMessage(std::string_view text) {
    // Without an application the caption is an empty string.
    std::string title = Application ? Application->Title() : std::string();
    if (Application)
        Application->MessageBox(text, title, MB_OK);
    else
        MessageBoxA(nullptr, std::string(text).c_str(), title.c_str(), MB_OK);
}

int ShowMessageBox(HWND owner, std::string_view text, std::string_view caption, unsigned flags) {
    return MessageBoxA(owner, std::string(text).c_str(), std::string(caption).c_str(), flags);
}

bool TSaveDialog::Execute(HWND owner) {
    // The filter's separators become NULs, ending in a double NUL.
    std::string filter = Filter;
    for (char& c : filter)
        if (c == '|') c = '\0';
    filter.append(2, '\0');
    std::string ext = DefaultExt;
    // Both "*.jobs" and ".jobs" reduce to "jobs", the form lpstrDefExt takes, without a dot.
    if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);

    // The dialog may fill 32768 characters; copying at most one fewer keeps a NUL terminator even
    // when FileName is longer.
    std::vector<char> name(32768, '\0');
    FileName.copy(name.data(), name.size() - 1);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR |
                (OverwritePrompt ? OFN_OVERWRITEPROMPT : 0);
    // On cancel or failure FileName and FilterIndex keep their old values.
    if (!GetSaveFileNameA(&ofn)) return false;
    FileName = name.data();
    FilterIndex = static_cast<int>(ofn.nFilterIndex);
    return true;
}
