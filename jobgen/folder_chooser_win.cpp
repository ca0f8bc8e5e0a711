/*
 * Runs the browse dialog with the prompt and the normalised start folder, returning the folder
 * left selected unless Execute reports a cancel.
 */
#include "jobgen/folder_chooser_win.h"

#include "jobgen/folder_chooser.h"

std::optional<std::string> TFolderChooser::Choose(HWND owner, const std::string& prompt,
                                                   const std::string& initialFolder) {
    dialog_.Prompt = prompt;
    dialog_.SelectedFolder = InitialBrowseFolder(initialFolder);
    if (!dialog_.Execute(owner)) return std::nullopt;
    return dialog_.SelectedFolder;
}
