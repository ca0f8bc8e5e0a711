/*
 * Wraps the shell's folder picker. The dialog object reaches the callback through lParam, and once
 * the picker is initialized the callback centers the window and preselects SelectedFolder.
 */
#include "rt/browse_dialog_win.h"

#include <ole2.h>
#include <shlobj.h>

namespace {
struct BrowseState {
    const TBrowseDialog* dialog;
};

int CALLBACK BrowseCallback(HWND window, UINT msg, LPARAM, LPARAM data) {
    // Only the initialization notice is handled; every other one returns 0.
    if (msg != BFFM_INITIALIZED) return 0;
    const auto* state = reinterpret_cast<const BrowseState*>(data);
    if (state->dialog->CenterOnScreen) {
        RECT r;
        GetWindowRect(window, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                     0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!state->dialog->SelectedFolder.empty())
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(state->dialog->SelectedFolder.c_str()));
    return 0;
}
}  // namespace

bool TBrowseDialog::Execute(HWND owner) {
    BrowseState state{this};
    // pszDisplayName must point to a buffer of MAX_PATH characters.
    char display[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.hwndOwner = owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = Prompt.c_str();
    bi.ulFlags = FileSystemOnly ? BIF_RETURNONLYFSDIRS : 0;
    bi.lpfn = BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&state);
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    if (!item) return false;
    char path[MAX_PATH] = {};
    BOOL ok = SHGetPathFromIDListA(item, path);
    // The item list is freed before the result is checked, whether or not a path came out of it.
    CoTaskMemFree(item);
    // A virtual folder with no file-system path ends here and leaves SelectedFolder unchanged.
    if (!ok) return false;
    SelectedFolder = path;
    return true;
}
