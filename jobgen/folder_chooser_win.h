#pragma once
// The folder chooser of the main window: the shell's folder browser, centred,
// tree from the desktop, only file-system folders can be confirmed.
#include <windows.h>

#include <optional>
#include <string>

#include "rt/browse_dialog_win.h"

class TFolderChooser {
public:
    // The chosen folder's path, or nothing when the user cancelled.
    std::optional<std::string> Choose(HWND owner, const std::string& prompt, const std::string& initialFolder);

private:
    TBrowseDialog dialog_;
};
