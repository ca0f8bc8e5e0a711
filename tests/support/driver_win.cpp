/*
 * Gives tests ways to start a program, find and read its windows and controls, send it input,
 * capture screen pixels, and handle files and paths. TProcess owns the PROCESS_INFORMATION filled
 * by CreateProcessA and a list of memory blocks allocated inside the child. ListViewRows and
 * TabTexts reach those blocks through RemoteBlock and AskText, because a common-control message
 * that carries a record pointer must point into the control's own process. Window lookups
 * enumerate windows with callbacks that fill small search structs passed through LPARAM. Waits for
 * windows, closing dialogs and painted icons poll through WaitUntil every 20 ms.
 */
#include "tests/support/driver_win.h"

#include <commctrl.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "rt/handle_win.h"

namespace driver {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the clock, so it runs at least once even with a zero
        // timeout, and the last test can land up to one 20 ms sleep past the deadline.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

namespace {
// Expects folder to end with a backslash, because names are appended to it directly and the search
// pattern is folder plus '*'.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    TScopedFindHandle h{FindFirstFileA((folder + "*").c_str(), &fd)};
    if (h) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + name;
            // Clears read-only and similar attributes first, since deleting a read-only file or
            // folder fails.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\");
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h.Get(), &fd));
    }
    // Runs even when the search finds nothing, so a missing folder just makes this call fail; it
    // only succeeds once the folder is empty.
    RemoveDirectoryA(folder.c_str());
}
}  // namespace

TTempFolder::TTempFolder() {
    static int counter = 0;
    char base[MAX_PATH];
    // GetTempPathA ends its result with a backslash, so the name is appended directly.
    GetTempPathA(sizeof base, base);
    // The process id plus a per-process counter keeps folders apart within one run and between
    // parallel test processes, and anything left under the same name by an earlier process is
    // removed before creating it.
    path_ = std::string(base) + "tarnix-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

TTempFolder::~TTempFolder() { RemoveTree(path_); }

TProcess::~TProcess() {
    if (info_.hProcess) {
        // A zero-time wait that times out means the process still runs, so only a live process is
        // killed; a TProcess that was never started has a null handle and skips all of this.
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
}

void TProcess::Start(const std::string& exe, const std::string& args) {
    // The exe is quoted so a path with spaces stays one argument; the working folder is the exe's
    // own, up to and including the last backslash, or empty when there is none.
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::string dir = exe.substr(0, exe.find_last_of('\\') + 1);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // CreateProcessA may write into the command line, hence the writable buffer from cmd.data().
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &info_))
        throw std::runtime_error("cannot start " + exe);
    // Gives the program up to 10 seconds to finish starting and wait for input, so tests can look
    // for its windows right after this returns.
    WaitForInputIdle(info_.hProcess, 10000);
}

void TProcess::StartWithOutput(const std::string& exe, const std::string& args, const std::string& outputFile) {
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::string dir = exe.substr(0, exe.find_last_of('\\') + 1);
    // The file handle is made inheritable and handle inheritance is switched on in CreateProcessA,
    // which lets the child write its standard output and error into the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + outputFile);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const BOOL started = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &info_);
    // This process's copy is closed whether or not the start worked; a started child keeps its own
    // inherited handle.
    CloseHandle(out);
    if (!started) throw std::runtime_error("cannot start " + exe);
    WaitForInputIdle(info_.hProcess, 10000);
}

// The block holds recordSize bytes for the record and then kRemoteText bytes of text, and it is
// kept in remote_.
char* TProcess::RemoteBlock(std::size_t recordSize) {
    char* block = static_cast<char*>(
        VirtualAllocEx(info_.hProcess, nullptr, recordSize + kRemoteText, MEM_COMMIT, PAGE_READWRITE));
    if (!block) throw std::runtime_error("VirtualAllocEx failed");
    remote_.push_back(block);
    return block;
}

std::string TProcess::AskText(char* block, const void* record, std::size_t recordSize, HWND window, UINT msg,
                              WPARAM wParam) {
    SIZE_T done = 0;
    const char nothing = '\0';
    // The text area's first byte is zeroed first, so a control that writes nothing reads back as
    // an empty string rather than the previous cell.
    WriteProcessMemory(info_.hProcess, block + recordSize, &nothing, 1, &done);
    WriteProcessMemory(info_.hProcess, block, record, recordSize, &done);
    // SendMessageA returns only after the control has handled the message, so the text is in place
    // when it is read back.
    SendMessageA(window, msg, wParam, reinterpret_cast<LPARAM>(block));
    std::string text(kRemoteText, '\0');
    ReadProcessMemory(info_.hProcess, block + recordSize, text.data(), kRemoteText, &done);
    // The text ends at the first zero byte, or takes all 1024 bytes if there is none.
    text.resize(text.find('\0') == std::string::npos ? kRemoteText : text.find('\0'));
    return text;
}

std::vector<std::vector<std::string>> TProcess::ListViewRows(HWND list, int columns) {
    // One block serves every cell: each LVITEMA is rewritten with its column and a pszText
    // pointing at the remote buffer right behind the record, and the row number goes in wParam.
    char* block = RemoteBlock(sizeof(LVITEMA));
    std::vector<std::vector<std::string>> rows;
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::string> texts;
        for (int column = 0; column < columns; ++column) {
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = block + sizeof item;
            item.cchTextMax = kRemoteText;
            texts.push_back(AskText(block, &item, sizeof item, list, LVM_GETITEMTEXTA, row));
        }
        rows.push_back(texts);
    }
    return rows;
}

std::vector<std::string> TProcess::TabTexts(HWND tabs) {
    char* block = RemoteBlock(sizeof(TCITEMA));
    std::vector<std::string> texts;
    const int count = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TCITEMA item{};
        // Only the text is requested, so the tab control fills pszText and leaves the rest of the
        // record alone.
        item.mask = TCIF_TEXT;
        item.pszText = block + sizeof item;
        item.cchTextMax = kRemoteText;
        texts.push_back(AskText(block, &item, sizeof item, tabs, TCM_GETITEMA, i));
    }
    return texts;
}

bool TPicture::Holds(const RECT& r, std::uint32_t rgb) const {
    // The rectangle is clipped to the picture, so the parts outside it, or an empty rectangle,
    // simply find nothing.
    for (int y = std::max<int>(0, r.top); y < std::min<int>(Height, r.bottom); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(Width, r.right); ++x)
            if (At(x, y) == rgb) return true;
    return false;
}

TPicture PictureOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    TPicture p;
    p.Width = r.right - r.left;
    p.Height = r.bottom - r.top;
    // A window with an empty or inverted rectangle gives a picture with no pixels.
    if (p.Width <= 0 || p.Height <= 0) return p;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = p.Width;
    // A negative height makes the DIB top-down, so row 0 of the bits is the top screen row,
    // matching At(x, y).
    info.bmiHeader.biHeight = -p.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen, so whatever covers the window's rectangle at that moment is captured
    // too.
    BitBlt(memory, 0, 0, p.Width, p.Height, screen, r.left, r.top, SRCCOPY);
    // Makes sure the blit has reached the bits before they are read.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    p.Pixels.assign(words, words + static_cast<std::size_t>(p.Width) * p.Height);
    // Clears the top byte of each 32-bit pixel, leaving 0xRRGGBB.
    for (auto& w : p.Pixels) w &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return p;
}

void SavePicture(const TPicture& picture, const std::string& path) {
    // Each row of 3-byte pixels is rounded up to a multiple of 4; a width of 5 gives 15, rounded
    // to 16.
    const int stride = (picture.Width * 3 + 3) & ~3;
    // 54 bytes is the 14-byte file header plus the 40-byte info header, and the pixel data starts
    // right after them.
    std::string bytes(54 + static_cast<std::size_t>(stride) * picture.Height, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(picture.Width));
    put32(22, static_cast<std::uint32_t>(picture.Height));
    // One plane at offset 26 and 24 bits per pixel at 28; compression and the remaining fields
    // stay zero.
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < picture.Height; ++y)
        for (int x = 0; x < picture.Width; ++x) {
            // With a positive height BMP rows run bottom-up, so file row y takes picture row
            // Height-1-y, and each pixel is stored blue, green, red.
            const std::uint32_t c = picture.At(x, picture.Height - 1 - y);
            const std::size_t at = 54 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            bytes[at] = static_cast<char>(c & 0xFF);
            bytes[at + 1] = static_cast<char>(c >> 8 & 0xFF);
            bytes[at + 2] = static_cast<char>(c >> 16 & 0xFF);
        }
    WriteFile(path, bytes);
}

bool TProcess::WaitExit(std::chrono::milliseconds timeout) {
    // True only if the process ended within the timeout.
    return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

DWORD TProcess::ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

void TProcess::Kill() {
    // The process ends with exit code 99, which ExitCode then reports; the wait gives it up to
    // five seconds to be gone.
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 5000);
}

namespace {
struct WindowSearch {
    DWORD pid;
    const std::string* cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<WindowSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    // Keeps every visible top-level window of the process whose class matches; returning TRUE lets
    // the enumeration go on.
    if (pid == c->pid && IsWindowVisible(h) && ClassOf(h) == *c->cls) c->found.push_back(h);
    return TRUE;
}

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK FindChild(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<ChildSearch*>(p);
    // EnumChildWindows visits nested descendants too, and returning FALSE stops at the first one
    // with the id.
    if (GetDlgCtrlID(h) != c->id) return TRUE;
    c->found = h;
    return FALSE;
}

BOOL CALLBACK CollectStatic(HWND h, LPARAM p) {
    if (ClassOf(h) == "Static") reinterpret_cast<std::vector<std::string>*>(p)->push_back(Text(h));
    return TRUE;
}
}  // namespace

std::vector<HWND> TProcess::WindowsOfClass(const std::string& className) const {
    WindowSearch search{info_.dwProcessId, &className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND TProcess::FindWindowOfClass(const std::string& className) const {
    auto all = WindowsOfClass(className);
    // The first window in the order EnumWindows reported them.
    return all.empty() ? nullptr : all.front();
}

HWND TProcess::WaitForWindow(const std::string& className, std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    // The lambda stores each lookup, so on timeout found stays null.
    WaitUntil([&] { return (found = FindWindowOfClass(className)) != nullptr; }, timeout);
    return found;
}

// #32770 is the class of standard dialog boxes.
HWND TProcess::WaitForDialog(std::chrono::milliseconds timeout) const { return WaitForWindow("#32770", timeout); }

void* TProcess::CopyIntoProcess(const std::string& text) {
    void* remote = VirtualAllocEx(info_.hProcess, nullptr, text.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) throw std::runtime_error("VirtualAllocEx failed");
    SIZE_T written = 0;
    // The copy includes the terminating zero, so the target can read it as a C string.
    WriteProcessMemory(info_.hProcess, remote, text.c_str(), text.size() + 1, &written);
    remote_.push_back(remote);
    return remote;
}

std::string Text(HWND window) {
    LRESULT n = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    // One extra byte for the terminator; WM_GETTEXT returns the count without it, so the resize
    // below drops it.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    n = SendMessageA(window, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void SetText(HWND window, const std::string& text) {
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string ClassOf(HWND window) {
    char cls[256] = {};
    // A class name longer than 255 characters is cut, and a failed call leaves an empty string.
    GetClassNameA(window, cls, sizeof cls);
    return cls;
}

HWND Child(HWND parent, int id) {
    ChildSearch search{id, nullptr};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::string> StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

RECT ClientRectOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

RECT BoundsInParent(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // A RECT is two POINTs, so both corners are mapped from screen to the parent's client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Posting returns at once, so a modal dialog opened by the click doesn't block the test.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressDialogButton(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    // With no control of that id, the dialog gets the WM_COMMAND that a click on such a button
    // would send.
    if (b)
        Click(b);
    else
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

bool CloseDialog(HWND dialog, int id) {
    PressDialogButton(dialog, id);
    return WaitUntil([&] { return !IsWindow(dialog); });
}

namespace {
struct ClassSearch {
    const std::string* cls;
    HWND found;
};

BOOL CALLBACK FindChildOfClass(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<ClassSearch*>(p);
    if (ClassOf(h) != *c->cls) return TRUE;
    c->found = h;
    return FALSE;
}
}  // namespace

HWND ChildOfClass(HWND parent, const std::string& className) {
    ClassSearch search{&className, nullptr};
    EnumChildWindows(parent, FindChildOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FocusOf(HWND anyWindowOfThread) {
    GUITHREADINFO gti{};
    gti.cbSize = sizeof gti;
    // GetGUIThreadInfo reads the focus of another thread, which GetFocus can't do from this
    // process.
    GetGUIThreadInfo(GetWindowThreadProcessId(anyWindowOfThread, nullptr), &gti);
    return gti.hwndFocus;
}

void PressKey(HWND anyWindowOfThread, WORD virtualKey) {
    HWND focus = FocusOf(anyWindowOfThread);
    if (!focus) focus = anyWindowOfThread;
    UINT scan = MapVirtualKeyA(virtualKey, 0);
    // Repeat count 1 with the scan code in bits 16 to 23; key-up adds bit 30 (was down) and bit 31
    // (released).
    PostMessageA(focus, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageA(focus, WM_KEYUP, virtualKey, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

namespace {
struct TIconSearch {
    HWND icon = nullptr;
    std::vector<HWND> buttons;
};

BOOL CALLBACK CollectBoxChild(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<TIconSearch*>(p);
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    // SS_TYPEMASK isolates the static's type, so only icon statics count; if there are several,
    // the last one wins.
    if (ClassOf(h) == "Static" && (style & SS_TYPEMASK) == SS_ICON) s->icon = h;
    if (ClassOf(h) == "Button" && IsWindowVisible(h)) s->buttons.push_back(h);
    return TRUE;
}

// The pixels of a screen rectangle, 32 bits each.
std::vector<std::uint32_t> Pixels(HDC source, int x, int y, int w, int h) {
    BITMAPINFO bi{};
    // A top-down 32-bit DIB, as in PictureOf, so the vector runs from the top row.
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(source);
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, source, x, y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(p, p + static_cast<std::size_t>(w) * h);
    for (auto& px : pixels) px &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return pixels;
}

// A standard icon drawn here over the background the captured one shows in
// its corner (icons leave their corners clear).
std::vector<std::uint32_t> StandardIcon(LPCSTR id, int w, int h, std::uint32_t background) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    // background is 0xRRGGBB, while RGB takes red, green and blue separately.
    HBRUSH brush = CreateSolidBrush(RGB(background >> 16 & 0xFF, background >> 8 & 0xFF, background & 0xFF));
    RECT all{0, 0, w, h};
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    DrawIconEx(mem, 0, 0, LoadIconA(nullptr, id), w, h, 0, nullptr, DI_NORMAL);
    std::vector<std::uint32_t> pixels = Pixels(mem, 0, 0, w, h);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TBoxIcon IconOf(HWND iconControl) {
    // No control, a hidden one, or no icon set gives None; the icon handle only serves as a
    // presence test, since it can't be compared across processes.
    if (!iconControl || !IsWindowVisible(iconControl) || !SendMessageA(iconControl, STM_GETICON, 0, 0))
        return TBoxIcon::None;
    RECT r{};
    GetWindowRect(iconControl, &r);
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    const std::pair<LPCSTR, TBoxIcon> standard[] = {{IDI_HAND, TBoxIcon::Stop},
                                                    {IDI_QUESTION, TBoxIcon::Question},
                                                    {IDI_EXCLAMATION, TBoxIcon::Warning},
                                                    {IDI_ASTERISK, TBoxIcon::Information}};
    TBoxIcon found = TBoxIcon::Other;
    // The box may not have painted yet.
    WaitUntil([&] {
        HDC screen = GetDC(nullptr);
        // shown[0] is the top-left pixel, used as the background colour for drawing each
        // candidate.
        const std::vector<std::uint32_t> shown = Pixels(screen, r.left, r.top, w, h);
        ReleaseDC(nullptr, screen);
        for (auto [id, icon] : standard)
            if (StandardIcon(id, w, h, shown[0]) == shown) {
                found = icon;
                return true;
            }
        return false;
    });
    return found;
}
}  // namespace

std::ostream& operator<<(std::ostream& out, TBoxIcon icon) {
    const char* names[] = {"None", "Stop", "Question", "Warning", "Information", "Other"};
    // The names are in enum order, so the cast indexes straight into them.
    return out << names[static_cast<int>(icon)];
}

TMessageBoxView ReadMessageBox(HWND box) {
    TMessageBoxView view;
    view.Caption = Text(box);
    // Static texts are joined without separators, in enumeration order.
    for (const std::string& t : StaticTexts(box)) view.Text += t;
    TIconSearch search;
    EnumChildWindows(box, CollectBoxChild, reinterpret_cast<LPARAM>(&search));
    for (HWND b : search.buttons) {
        view.Buttons.push_back(GetDlgCtrlID(b));
        // The style marks the button drawn as the default; if several carry it, the last one wins.
        if ((GetWindowLongA(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) view.DefaultButton = GetDlgCtrlID(b);
    }
    view.Icon = IconOf(search.icon);
    return view;
}

std::string ReadFile(const std::string& path) {
    TScopedHandle h{CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr)};
    if (!h) throw std::runtime_error("cannot read " + path);
    std::string data;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(h.Get(), buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
    return data;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    TScopedHandle h{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    if (!h) throw std::runtime_error("cannot write " + path);
    DWORD put = 0;
    ::WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::string& path) {
    std::string p = path;
    // Starts at 3 to skip a drive root such as 'C:\' and creates each ancestor in turn, so
    // 'C:\a\b' creates 'C:\a' and then 'C:\a\b'; folders that already exist just make the call
    // fail, which is ignored.
    for (std::size_t i = 3; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '\\') CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
}

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    // Drive Z: maps the Unix root under Wine, so '/tmp/x' becomes 'Z:\tmp\x'.
    std::string w = "Z:" + path;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

std::string ProgramFromEnvironment(const char* variable) {
    const char* v = std::getenv(variable);
    // An unset variable and an empty one both throw.
    if (!v || !*v) throw std::runtime_error(std::string(variable) + " is not set");
    return WindowsPath(v);
}

}  // namespace driver
