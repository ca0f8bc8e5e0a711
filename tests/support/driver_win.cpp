#include "tests/support/driver_win.h"

#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "rt/handle_win.h"

namespace driver {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

namespace {
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA fd;
    TScopedFindHandle h{FindFirstFileA((folder + "*").c_str(), &fd)};
    if (h) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\");
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h.Get(), &fd));
    }
    RemoveDirectoryA(folder.c_str());
}
}  // namespace

TTempFolder::TTempFolder() {
    static int counter = 0;
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    path_ = std::string(base) + "tarnix-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "\\";
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

TTempFolder::~TTempFolder() { RemoveTree(path_); }

TProcess::~TProcess() {
    if (info_.hProcess) {
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Kill();
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
}

void TProcess::Start(const std::string& exe, const std::string& args) {
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::string dir = exe.substr(0, exe.find_last_of('\\') + 1);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &info_))
        throw std::runtime_error("cannot start " + exe);
    WaitForInputIdle(info_.hProcess, 10000);
}

bool TProcess::WaitExit(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

DWORD TProcess::ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

void TProcess::Kill() {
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
    if (pid == c->pid && IsWindowVisible(h) && ClassOf(h) == *c->cls) c->found.push_back(h);
    return TRUE;
}

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK FindChild(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<ChildSearch*>(p);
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
    return all.empty() ? nullptr : all.front();
}

HWND TProcess::WaitForWindow(const std::string& className, std::chrono::milliseconds timeout) const {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowOfClass(className)) != nullptr; }, timeout);
    return found;
}

HWND TProcess::WaitForDialog(std::chrono::milliseconds timeout) const { return WaitForWindow("#32770", timeout); }

void* TProcess::CopyIntoProcess(const std::string& text) {
    void* remote = VirtualAllocEx(info_.hProcess, nullptr, text.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) throw std::runtime_error("VirtualAllocEx failed");
    SIZE_T written = 0;
    WriteProcessMemory(info_.hProcess, remote, text.c_str(), text.size() + 1, &written);
    remote_.push_back(remote);
    return remote;
}

std::string Text(HWND window) {
    LRESULT n = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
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
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressDialogButton(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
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
    GetGUIThreadInfo(GetWindowThreadProcessId(anyWindowOfThread, nullptr), &gti);
    return gti.hwndFocus;
}

void PressKey(HWND anyWindowOfThread, WORD virtualKey) {
    HWND focus = FocusOf(anyWindowOfThread);
    if (!focus) focus = anyWindowOfThread;
    UINT scan = MapVirtualKeyA(virtualKey, 0);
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
    if (ClassOf(h) == "Static" && (style & SS_TYPEMASK) == SS_ICON) s->icon = h;
    if (ClassOf(h) == "Button" && IsWindowVisible(h)) s->buttons.push_back(h);
    return TRUE;
}

// The pixels of a screen rectangle, 32 bits each.
std::vector<std::uint32_t> Pixels(HDC source, int x, int y, int w, int h) {
    BITMAPINFO bi{};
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
    return out << names[static_cast<int>(icon)];
}

TMessageBoxView ReadMessageBox(HWND box) {
    TMessageBoxView view;
    view.Caption = Text(box);
    for (const std::string& t : StaticTexts(box)) view.Text += t;
    TIconSearch search;
    EnumChildWindows(box, CollectBoxChild, reinterpret_cast<LPARAM>(&search));
    for (HWND b : search.buttons) {
        view.Buttons.push_back(GetDlgCtrlID(b));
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
    for (std::size_t i = 3; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '\\') CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
}

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string w = "Z:" + path;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

std::string ProgramFromEnvironment(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) throw std::runtime_error(std::string(variable) + " is not set");
    return WindowsPath(v);
}

}  // namespace driver
