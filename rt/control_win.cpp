/*
 * Ties Win32 windows to their runtime objects through a window property that holds the object
 * pointer. Controls of system classes are made with CreateChild and attached after creation.
 * Windows of the runtime's own classes are made with CreateOwn, which passes the object in the
 * creation data; StdWndProc then attaches it on WM_NCCREATE and routes its messages to the virtual
 * WndProc. Parents forward WM_COMMAND and WM_NOTIFY to the sending control and paint their graphic
 * controls.
 */
#include "rt/control_win.h"

#include "rt/application_win.h"
#include "rt/exception.h"

namespace {
const char kObjectProp[] = "TarnixObject";
}

TControl::~TControl() { Detach(); }

void TControl::Attach(HWND handle) {
    handle_ = handle;
    SetPropA(handle, kObjectProp, this);
}

void TControl::Detach() {
    if (!handle_) return;
    HWND h = handle_;
    // The property is removed first, so messages sent during destruction no longer reach this
    // object.
    RemovePropA(h, kObjectProp);
    handle_ = nullptr;
    // IsWindow guards against a handle the system has already destroyed.
    if (IsWindow(h)) DestroyWindow(h);
}

TControl* TControl::FromHandle(HWND handle) {
    if (!handle) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(handle, &pid);
    // A window of another process could carry the same property name, and its value would not be a
    // pointer valid here.
    if (pid != GetCurrentProcessId()) return nullptr;
    return static_cast<TControl*>(GetPropA(handle, kObjectProp));
}

int TControl::Id() const { return GetDlgCtrlID(handle_); }

void TControl::SetBounds(int left, int top, int width, int height) {
    MoveWindow(handle_, left, top, width, height, TRUE);
}

RECT TControl::BoundsRect() const {
    RECT r;
    GetWindowRect(handle_, &r);
    // The rectangle's two corners are mapped as two points from screen coordinates into the
    // parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Reads only the window's own style bit, so a hidden parent does not make this false.
bool TControl::Visible() const { return GetWindowLongA(handle_, GWL_STYLE) & WS_VISIBLE; }
void TControl::SetVisible(bool visible) { ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE); }
bool TControl::Enabled() const { return IsWindowEnabled(handle_); }
void TControl::SetEnabled(bool enabled) { EnableWindow(handle_, enabled); }

std::string TControl::Text() const {
    int n = GetWindowTextLengthA(handle_);
    // Leaves room for the terminating null that GetWindowTextA writes; the string is then cut to
    // the count actually copied.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    n = GetWindowTextA(handle_, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void TControl::SetText(std::string_view text) { SetWindowTextA(handle_, std::string(text).c_str()); }

void TControl::SetFocus() { ::SetFocus(handle_); }
bool TControl::Focused() const { return GetFocus() == handle_; }

void TControl::CreateChild(TWinControl* parent, int id, const char* windowClass, std::string_view text, DWORD style,
                           DWORD exStyle, int left, int top, int width, int height) {
    parent_ = parent;
    HWND h = CreateWindowExA(exStyle, windowClass, std::string(text).c_str(), style | WS_CHILD, left, top, width,
                             height, parent->Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleA(nullptr), nullptr);
    if (!h) throw EOSError("Cannot create a window of class " + std::string(windowClass), GetLastError());
    Attach(h);
    // The new control takes its parent's font, if one is set.
    if (parent->Font()) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(parent->Font()), FALSE);
}

void TWinControl::SetFont(HFONT font) {
    font_ = font;
    if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void TWinControl::RegisterWindowClass(const char* className, UINT classStyle, int backgroundColor) {
    WNDCLASSEXA wc{};
    // A class that is already registered is kept as it is, so every creation of that class may
    // call this.
    if (GetClassInfoExA(GetModuleHandleA(nullptr), className, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    wc.lpfnWndProc = StdWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system color index plus one is the form Win32 accepts as a class background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColor + 1));
    wc.lpszClassName = className;
    if (!RegisterClassExA(&wc)) throw EOSError("Cannot register window class " + std::string(className), GetLastError());
}

void TWinControl::CreateOwn(HWND parentWindow, TWinControl* parent, int id, const char* className,
                            std::string_view text, DWORD style, DWORD exStyle, int left, int top, int width,
                            int height) {
    parent_ = parent;
    if (parent) {
        parentWindow = parent->Handle();
        font_ = parent->Font();
    }
    // Only child windows take an id here; for a top-level window this parameter would be a menu
    // handle.
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr;
    HWND h = CreateWindowExA(exStyle, className, std::string(text).c_str(), style, left, top, width, height,
                             parentWindow, menu, GetModuleHandleA(nullptr), this);
    if (!h) throw EOSError("Cannot create a window of class " + std::string(className), GetLastError());
    if (font_) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* self;
    if (msg == WM_NCCREATE) {
        self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->Attach(handle);
    } else {
        self = static_cast<TWinControl*>(GetPropA(handle, kObjectProp));
    }
    // Messages that arrive before WM_NCCREATE, or after WM_NCDESTROY, find no object and get
    // default handling.
    if (!self) return DefWindowProcA(handle, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        RemovePropA(handle, kObjectProp);
        // Clearing handle_ keeps Detach from destroying the window a second time.
        self->handle_ = nullptr;
        return DefWindowProcA(handle, msg, wParam, lParam);
    }
    try {
        return self->WndProc(msg, wParam, lParam);
    } catch (...) {
        // C++ exceptions must not unwind into the system's frames.
        if (Application) Application->HandleException(self);
        return 0;
    }
}

LRESULT TWinControl::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(handle_, msg, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        if (TControl* c = FromHandle(reinterpret_cast<HWND>(lParam))) {
            // The notification code is the high word; menu and accelerator commands carry no
            // control window and fall through.
            c->Notify(HIWORD(wParam));
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (TControl* c = FromHandle(header->hwndFrom)) return c->NotifyEx(header);
        break;
    }
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        break;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        Paint(dc);
        EndPaint(handle_, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Static and button children get the button-face background instead of the default one.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    }
    return DefaultProc(msg, wParam, lParam);
}

void TWinControl::Paint(HDC dc) {
    // Graphic controls paint in the order they were added, each over the one before.
    for (TGraphicControl* g : graphics_) g->Paint(dc);
}

TGraphicControl::TGraphicControl(TWinControl* parent, int left, int top, int width, int height)
    : bounds_{left, top, left + width, top + height} {
    parent->AddGraphic(this);
}
