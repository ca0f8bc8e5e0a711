/*
 * Runs the program's hidden owner window, the list of forms and the message loop. The constructor
 * sets the global Application, which the owner window's procedure and the error barriers read.
 * CreateForm makes the first form the main one, and Run shows it and loops until WM_QUIT. Every
 * escaping exception goes to HandleException, which passes it to OnException or ShowException.
 */
#include "rt/application_win.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstring>

#include "rt/current_exception.h"
#include "rt/exception.h"

TApplication* Application = nullptr;

namespace {
const char kAppClass[] = "TApplication";

LRESULT CALLBACK AppWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SYSCOMMAND:
        // A restore from the taskbar lets default handling restore the owner window first, then
        // shows the main form that Minimize hid.
        if ((wParam & 0xFFF0) == SC_RESTORE && Application && Application->MainForm()) {
            LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
            Application->MainForm()->Show();
            return r;
        }
        break;
    case WM_CLOSE:
        // Closing the taskbar entry closes the main form instead of destroying this window.
        if (Application && Application->MainForm()) {
            Application->MainForm()->Close();
            return 0;
        }
        break;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}
}  // namespace

TApplication::TApplication() {
    Application = this;
    WNDCLASSA wc{};
    wc.lpfnWndProc = AppWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.lpszClassName = kAppClass;
    RegisterClassA(&wc);
    // A captioned window of no size: its caption is what the taskbar shows.
    handle_ = CreateWindowExA(0, kAppClass, "", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
}

TApplication::~TApplication() {
    while (!forms_.empty()) forms_.pop_back();
    mainForm_ = nullptr;
    if (handle_) DestroyWindow(handle_);
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    OleInitialize(nullptr);
}

void TApplication::SetTitle(std::string_view title) {
    title_.assign(title);
    if (handle_) SetWindowTextA(handle_, title_.c_str());
}

void TApplication::Run() {
    // Shown without activation, so the taskbar entry exists without taking focus.
    if (handle_) ShowWindow(handle_, SW_SHOWNOACTIVATE);
    if (mainForm_) mainForm_->Show();
    while (!terminated_) {
        try {
            MSG msg;
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            // 0 means WM_QUIT and -1 an error; either one ends the loop.
            if (got == 0 || got == -1) {
                terminated_ = true;
                break;
            }
            ProcessMessage(msg);
        } catch (...) {
            // The loop survives the error and goes on with the next message.
            HandleException(this);
        }
    }
}

bool TApplication::ProcessMessage(MSG& msg) {
    if (TForm* form = TForm::FromWindow(msg.hwnd))
        if (form->PreProcessMessage(msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is consumed here, so terminated_ is set to make Run's loop stop instead.
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        ProcessMessage(msg);
    }
}

void TApplication::Terminate() {
    PostQuitMessage(0);
}

void TApplication::Minimize() {
    if (handle_) ShowWindow(handle_, SW_MINIMIZE);
    // Only the taskbar entry remains; SC_RESTORE shows the form again.
    if (mainForm_) ShowWindow(mainForm_->Handle(), SW_HIDE);
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    // The owner is the active window, else the visible main form, else the hidden owner window.
    HWND owner = GetActiveWindow();
    if (!owner && mainForm_ && mainForm_->Visible()) owner = mainForm_->Handle();
    if (!owner) owner = handle_;
    return ::MessageBoxA(owner, std::string(text).c_str(), std::string(caption).c_str(), flags);
}

void TApplication::HandleException(TObject* sender) {
    // Ends any mouse capture, so a control in the middle of a drag does not keep the mouse while
    // the box is shown.
    if (HWND capture = GetCapture()) SendMessageA(capture, WM_CANCELMODE, 0, 0);
    if (const Exception* e = CurrentException()) {
        if (e->InheritsFrom("EAbort")) return;
        if (OnException)
            OnException(sender, *e);
        else
            ShowException(*e);
        return;
    }
    // Not one of ours: show what the runtime knows about it.
    std::string text = CurrentExceptionMessage();
    // An exception not derived from Exception is wrapped so that it is shown the same way.
    Exception wrapped(text.empty() ? std::string("Unknown exception") : text);
    ShowException(wrapped);
}

void TApplication::ShowException(const Exception& e) {
    std::string text = e.Message();
    // The unsigned cast makes bytes above 0x7F count as greater than '.'. "File not found" becomes
    // "File not found.", while text ending in '.' or '!' is left unchanged.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

namespace {
// The code of a non-virtual member function.
template <class M>
const void* CodeOf(M member) {
    // Under the Itanium C++ ABI a member function pointer is a code address plus a this
    // adjustment; for a non-virtual function the first word is the code.
    struct {
        const void* Code;
        std::ptrdiff_t Adjustment;
    } representation;
    static_assert(sizeof representation == sizeof member);
    std::memcpy(&representation, &member, sizeof member);
    return representation.Code;
}
}  // namespace

std::vector<const void*> MessageLoopRoutines() {
    return {CodeOf(&TApplication::Run), reinterpret_cast<const void*>(&TWinControl::StdWndProc),
            CodeOf(&TForm::AfterConstruction), CodeOf(&TForm::Close)};
}
