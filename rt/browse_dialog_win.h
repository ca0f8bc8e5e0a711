#pragma once
// The shell's folder browser.
#include <windows.h>

#include <string>

class TBrowseDialog {
public:
    // Text shown above the tree.
    std::string Prompt;
    // Folder made current when the dialog opens.
    std::string SelectedFolder;
    // Only file-system folders can be confirmed.
    bool FileSystemOnly = true;
    bool CenterOnScreen = true;

    // Shows the dialog modally; true and SelectedFolder set when the user
    // confirmed a folder.
    bool Execute(HWND owner);
};
