/*
 * A top-level form that registers its window class and creates itself centred on the screen with
 * its own font. It also handles the keyboard for its child controls. PreProcessMessage sends Enter
 * to the focused push button or else the default button, and hands every other message to
 * IsDialogMessage for Tab and arrow navigation. WndProc turns the close box into Close, keeps the
 * last focused child across activation, passes the main form's minimise to the application and
 * answers DM_GETDEFID. Errors in OnCreate and OnClose go to the application's handler and are not
 * rethrown.
 */
#include "rt/form_win.h"

#include "rt/application_win.h"
#include "rt/std_controls_win.h"

namespace {
// With no thick frame and no maximise box, the form keeps its created size; WS_EX_CONTROLPARENT
// lets dialog navigation reach into child panels.
const DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
const DWORD kFormExStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;

// Only plain and default push buttons count; check boxes share the Button class but have another
// style type.
bool IsPushButton(HWND h) {
    char cls[16];
    if (!GetClassNameA(h, cls, sizeof cls) || lstrcmpiA(cls, "Button") != 0) return false;
    LONG type = GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// A combo box whose list is open takes Enter for itself.
bool InsideDroppedCombo(HWND h) {
    // The search walks up from the focused window because the focus may sit in a child of the
    // combo; the first combo found decides.
    for (; h; h = GetParent(h)) {
        char cls[16];
        if (GetClassNameA(h, cls, sizeof cls) && lstrcmpiA(cls, "ComboBox") == 0)
            return SendMessageA(h, CB_GETDROPPEDSTATE, 0, 0) != 0;
    }
    return false;
}
}  // namespace

TForm::TForm(const char* className, std::string_view caption, int clientWidth, int clientHeight) {
    RegisterWindowClass(className, CS_DBLCLKS, COLOR_BTNFACE);
    // A height of -11 asks for a character height of 11 pixels, about 8 points at 96 dots per
    // inch; ownFont_ owns the font and deletes it.
    ownFont_.Reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"));
    font_ = static_cast<HFONT>(ownFont_.Get());
    RECT r{0, 0, clientWidth, clientHeight};
    // The outer size is the client size plus the frame and caption of this style, with no menu bar
    // counted.
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // Without an application the form has no owner window.
    HWND owner = Application ? Application->Handle() : nullptr;
    CreateOwn(owner, nullptr, 0, className, caption, kFormStyle, kFormExStyle, x, y, w, h);
}

TForm::~TForm() {
    Detach();
}

void TForm::AfterConstruction() {
    if (!OnCreate) return;
    try {
        OnCreate();
    } catch (...) {
        if (Application) Application->HandleException(this);
    }
}

void TForm::Show() {
    ShowWindow(handle_, SW_SHOW);
    SetForegroundWindow(handle_);
    // The remembered focus is reused only while it is still a child of this form; otherwise the
    // first tab stop gets the focus.
    if (!lastFocus_ || !IsChild(handle_, lastFocus_)) lastFocus_ = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (lastFocus_) ::SetFocus(lastFocus_);
    UpdateWindow(handle_);
}

void TForm::Close() {
    if (OnClose) {
        try {
            OnClose();
        } catch (...) {
            if (Application) Application->HandleException(this);
        }
    }
    // Closing the main form ends the application; any other form is only hidden and can be shown
    // again.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        ShowWindow(handle_, SW_HIDE);
}

void TForm::SetDefaultButton(TButton* button) {
    // Only one button carries the default style at a time: the old one is reset before the new one
    // is set.
    if (defaultButton_) defaultButton_->SetDefault(false);
    defaultButton_ = button;
    if (button) button->SetDefault(true);
}

bool TForm::PressDefaultButton() {
    // A missing, hidden or disabled default button leaves Enter unused, and the false result
    // reports it as not used up.
    if (!defaultButton_ || !defaultButton_->Visible() || !defaultButton_->Enabled()) return false;
    defaultButton_->Click();
    return true;
}

bool TForm::PreProcessMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        // An open list needs Enter itself to close, so the message is left for normal dispatch.
        if (InsideDroppedCombo(focus)) return false;
        if (focus && IsPushButton(focus)) {
            if (TControl* c = FromHandle(focus)) {
                // A focused push button is clicked through its own Notify, ahead of any default
                // button.
                c->Notify(BN_CLICKED);
                return true;
            }
        }
        return PressDefaultButton();
    }
    // IsDialogMessage handles Tab, Shift+Tab, the arrow keys and mnemonics among the form's
    // controls, and reports whether it used the message.
    return IsDialogMessageA(handle_, &msg);
}

TForm* TForm::FromWindow(HWND window) {
    // A child window at any depth leads to its top-level window; the result is null when that
    // window is not a form.
    HWND root = GetAncestor(window, GA_ROOT);
    return dynamic_cast<TForm*>(FromHandle(root));
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        // Give the focus back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // On deactivation the focused child is remembered. On activation it gets the focus
            // back, and returning 0 keeps the default handling from moving the focus elsewhere.
            HWND f = GetFocus();
            if (f && IsChild(handle_, f)) lastFocus_ = f;
        } else if (lastFocus_ && IsWindow(lastFocus_)) {
            ::SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command, so they are masked off; minimising the
        // main form is left to the application.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
            Application->Minimize();
            return 0;
        }
        break;
    case DM_GETDEFID:
        // DC_HASDEFID in the high word marks the default button's id as valid; 0 means there is no
        // default button.
        return defaultButton_ ? MAKELRESULT(defaultButton_->Id(), DC_HASDEFID) : 0;
    }
    return TWinControl::WndProc(msg, wParam, lParam);
}
