#include "tests/crash/dialogs/exception/dialog_test_support_win.h"

#include <commctrl.h>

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
    return out.substr(at, out.find_first_of("\r\n", at) - at);
}

std::string TDemoDialog::Close(int id) {
    if (!CloseDialog(dialog_, id)) return "(still open)";
    return ChoicesLine();
}

HWND TDemoDialog::PageHeader() const {
    HWND header = nullptr;
    WaitUntil([&] { return (header = Child(Item(1000), 102)) != nullptr; });
    return header;
}

RECT ClientOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

RECT BoundsOf(HWND control) { return BoundsInParent(control); }

void KeepPicture(HWND window, const std::string& name) {
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("DIALOG_PICTURES", folder, sizeof folder)) return;
    const std::string path = WindowsPath(folder);
    CreateDirectoryA(path.c_str(), nullptr);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    SavePicture(PictureOf(window), path + "\\" + name + ".bmp");
}

std::vector<std::string> TabTexts(TProcess& process, HWND tabs) {
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char* remote = static_cast<char*>(process.CopyIntoProcess(std::string(sizeof(TCITEMA) + 256, '\0')));
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = remote + sizeof(TCITEMA);
        item.cchTextMax = 256;
        HANDLE h = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, process.Id());
        SIZE_T done = 0;
        WriteProcessMemory(h, remote, &item, sizeof item, &done);
        SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(remote));
        char text[257] = {};
        ReadProcessMemory(h, remote + sizeof(TCITEMA), text, 256, &done);
        CloseHandle(h);
        texts.push_back(text);
    }
    return texts;
}
