/*
 * Runs crashdemo.exe from a temporary folder of its own, with an options file, and drives the
 * exception dialog it shows. The constructor copies the program and writes options.txt before
 * Start launches it with its output captured in output.txt. Restart reuses that folder, so any
 * files written there stay. ChoicesLine and Close wait for the process to end, then read its
 * "dialog:" line from output.txt.
 */
#include "tests/crash/dialogs/exception/dialog_test_support_win.h"

#include <stdexcept>

using namespace driver;

TDemoDialog::TDemoDialog(const std::string& options, const std::string& fault, const std::string& where) {
    const std::string exe = folder_ / "crashdemo.exe";
    if (!CopyFileA(ProgramFromEnvironment("CRASHDEMO_EXE").c_str(), exe.c_str(), FALSE))
        throw std::runtime_error("cannot copy crashdemo.exe");
    WriteFile(folder_ / "options.txt", options);
    Start(fault, where);
}

void TDemoDialog::Start(const std::string& fault, const std::string& where) {
    process_ = std::make_unique<TProcess>();
    process_->StartWithOutput(folder_ / "crashdemo.exe", fault + " " + where + " --dialog --options options.txt",
                              folder_ / "output.txt");
    dialog_ = process_->WaitForDialog();
}

void TDemoDialog::Restart(const std::string& fault) {
    process_->WaitExit();
    Start(fault, "main");
}

std::string TDemoDialog::ChoicesLine() {
    if (!process_->WaitExit()) return "(still running)";
    const std::string out = ReadFile(folder_ / "output.txt");
    const auto at = out.find("dialog: ");
    if (at == std::string::npos) return "";
    // Takes the text up to the first CR or LF. With neither, npos minus at wraps around and substr
    // keeps the rest of the output.
    return out.substr(at, out.find_first_of("\r\n", at) - at);
}

std::string TDemoDialog::Close(int id) {
    if (!CloseDialog(dialog_, id)) return "(still open)";
    return ChoicesLine();
}

HWND TDemoDialog::PageHeader() const {
    HWND header = nullptr;
    // Polls for child 102 under the tab control; if the wait times out, header stays null.
    WaitUntil([&] { return (header = Child(Item(1000), 102)) != nullptr; });
    return header;
}

HWND TDemoDialog::PageContent() const {
    HWND header = PageHeader();
    return header ? Child(GetParent(header), 103) : nullptr;
}

void KeepPicture(HWND window, const std::string& name) {
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("DIALOG_PICTURES", folder, sizeof folder)) return;
    const std::string path = WindowsPath(folder);
    CreateDirectoryA(path.c_str(), nullptr);
    // Forces a full repaint, then pauses so the dialog's own process has drawn before the capture.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    SavePicture(PictureOf(window), path + "\\" + name + ".bmp");
}
