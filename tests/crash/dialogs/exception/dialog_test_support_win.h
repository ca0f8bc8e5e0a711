#pragma once
// crashdemo.exe in a folder of its own, showing the exception dialog for a
// report with the options a test gives it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/driver_win.h"

class TDemoDialog {
public:
    // Options in the description form, one per line.
    explicit TDemoDialog(const std::string& options, const std::string& fault = "throw",
                         const std::string& where = "main");
    // A second showing in the same folder (Bugbeacon.ini stays).
    void Restart(const std::string& fault = "throw");

    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    driver::TProcess& Process() { return *process_; }
    // Waits for the end and gives the "dialog:" line ("" without one).
    std::string ChoicesLine();
    // Presses a button of the dialog and gives the "dialog:" line, or
    // "(still open)" when the dialog stays.
    std::string Close(int id);
    // The header of the page the detailed view shows (null when none comes).
    HWND PageHeader() const;
    // The page's content: its rich-text box, list or edit box.
    HWND PageContent() const;
    std::string IniFile() const { return folder_ / "Bugbeacon.ini"; }
    const driver::TTempFolder& Folder() const { return folder_; }

private:
    void Start(const std::string& fault, const std::string& where);

    driver::TTempFolder folder_;
    std::unique_ptr<driver::TProcess> process_;
    HWND dialog_ = nullptr;
};

// Saves a picture of the window under the pictures folder, when one is set.
void KeepPicture(HWND window, const std::string& name);
