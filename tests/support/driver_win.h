#pragma once
// Drives a program under test from outside, the way a person would: finds its
// windows, reads them, presses buttons and answers its dialogs.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace driver {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kWait = 15s;

// Polls until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWait);

// A fresh, empty folder for one test; removed with everything in it at the end.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    const std::string& Path() const { return path_; }  // with a trailing backslash
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// A copy of a program started in its own folder.
class TProcess {
public:
    TProcess() = default;
    TProcess(const TProcess&) = delete;
    ~TProcess();
    void Start(const std::string& exe, const std::string& args = {});
    // The same, with standard output and error written to a file.
    void StartWithOutput(const std::string& exe, const std::string& args, const std::string& outputFile);
    DWORD Id() const { return info_.dwProcessId; }
    bool WaitExit(std::chrono::milliseconds timeout = kWait);
    DWORD ExitCode() const;
    void Kill();

    // A visible top-level window of the process of the given class, or null.
    HWND FindWindowOfClass(const std::string& className) const;
    HWND WaitForWindow(const std::string& className, std::chrono::milliseconds timeout = kWait) const;
    // All visible top-level windows of the process of the given class.
    std::vector<HWND> WindowsOfClass(const std::string& className) const;
    // A dialog box (message box, file or folder dialog) of the process.
    HWND WaitForDialog(std::chrono::milliseconds timeout = kWait) const;

    // Copies a string into the process, for messages that carry a pointer.
    void* CopyIntoProcess(const std::string& text);
    // The texts of a list view's rows, every column, read through memory
    // of the list's process.
    std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns);
    // The texts of a tab control's tabs, read the same way.
    std::vector<std::string> TabTexts(HWND tabs);

private:
    static constexpr std::size_t kRemoteText = 1024;
    // Memory of the process for a record of `recordSize` bytes followed by
    // a text buffer of kRemoteText bytes.
    char* RemoteBlock(std::size_t recordSize);
    // Writes the record into the block, sends the message with the block's
    // address and gives back the text the control wrote behind the record.
    std::string AskText(char* block, const void* record, std::size_t recordSize, HWND window, UINT msg,
                        WPARAM wParam);

    PROCESS_INFORMATION info_{};
    std::vector<void*> remote_;
};

std::string Text(HWND window);
void SetText(HWND window, const std::string& text);
std::string ClassOf(HWND window);
HWND Child(HWND parent, int id);  // searches all descendants
// The texts of every static (label) control of a dialog.
std::vector<std::string> StaticTexts(HWND dialog);
RECT ClientRectOf(HWND window);
// Position and size relative to the parent's client area.
RECT BoundsInParent(HWND window);
// Presses a button without waiting for what its handler does.
void Click(HWND button);
// Presses the dialog's button with the given id.
void PressDialogButton(HWND dialog, int id);
// Presses the button and waits until the dialog is gone; false if it stays.
bool CloseDialog(HWND dialog, int id);
HWND ChildOfClass(HWND parent, const std::string& className);
// Sends a key press (down and up) to the window that has the keyboard focus
// in the window's thread.
void PressKey(HWND anyWindowOfThread, WORD virtualKey);
HWND FocusOf(HWND anyWindowOfThread);

// What a message box shows. Read from the window itself: under Wine the icon
// is control 0x440 (0x14 on Windows), icon handles of another process differ
// from this one's, and DM_GETDEFID answers IDOK for every box.
enum class TBoxIcon { None, Stop, Question, Warning, Information, Other };
std::ostream& operator<<(std::ostream& out, TBoxIcon icon);
struct TMessageBoxView {
    std::string Caption;
    std::string Text;
    std::vector<int> Buttons;  // the ids of its visible buttons, in order
    int DefaultButton = 0;     // the button drawn as the default one
    TBoxIcon Icon = TBoxIcon::None;
};
// Reads a message box of another process; the icon is told apart by comparing
// its pixels on the screen with the standard icons drawn here.
TMessageBoxView ReadMessageBox(HWND box);

// What a window shows on the screen now, as rows of 0xRRGGBB from the top.
struct TPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    // Whether any pixel of the rectangle has the colour.
    bool Holds(const RECT& r, std::uint32_t rgb) const;
};
TPicture PictureOf(HWND window);  // the window rectangle, frame included
// Writes the picture as a 24-bit BMP file.
void SavePicture(const TPicture& picture, const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);
// The Windows form of a path given by the build (a Unix path under Wine).
std::string WindowsPath(const std::string& path);
// The path of the program under test, from the environment variable.
std::string ProgramFromEnvironment(const char* variable);

}  // namespace driver
