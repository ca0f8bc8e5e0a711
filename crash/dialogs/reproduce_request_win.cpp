/*
 * Asks the user how to reproduce the error in a modal dialog and returns the trimmed text they
 * typed when they click the button, or an empty string otherwise. The state lives on
 * ShowReproduceRequest's stack and reaches Proc through DialogBoxParamA, then through DWLP_USER
 * for later messages. WM_INITDIALOG sets the look, top-most mode, fonts and texts, sizes and
 * centres the window from the wrapped request text, and starts the auto-close and foreground-guard
 * timers. Finish stops both timers before ending the dialog.
 */
#include "crash/dialogs/reproduce_request_win.h"

#include <memory>
#include <vector>

#include "crash/dialogs/dialog_common_win.h"
#include "crash/dialogs/dialog_guards_win.h"
#include "crash/dialogs/dialog_look_win.h"
#include "crash/dialogs/draw_bmp_win.h"
#include "crash/dialogs/exception/dialog_layout.h"
#include "rt/strings.h"

namespace {

constexpr int idLabel = 100;
constexpr int idText = 101;
constexpr int idOk = 2;

struct TRequestState {
    const TBeaconModuleOptions* Options = nullptr;
    std::unique_ptr<TDialogFonts> Fonts;
    HBRUSH Back = nullptr;
    bool TopMost = false;
    std::string Text;
    TForegroundGuard Guard;
    TAutoClose AutoClose;
};

void Place(HWND dialog, int id, const TRect& r) {
    SetWindowPos(GetDlgItem(dialog, id), nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rows the request text takes when wrapped to the label's width.
int RequestRows(const TRequestState& s, int width) {
    std::vector<int> widths;
    // Each line is measured in the body font, and WrappedRowCount turns the widths into rows at
    // the given width.
    for (const std::string& line : MeasuredLines(s.Options->GetCustomizedTexts(mtReproduceDialog_Request)))
        widths.push_back(MeasureText(s.Fonts->Body, line).cx);
    return WrappedRowCount(widths, width);
}

void Place(HWND dialog, const TReproduceLayout& l) {
    Place(dialog, idLabel, l.Label);
    Place(dialog, idText, l.Edit);
    Place(dialog, idOk, l.Button);
}

void Finish(HWND dialog, TRequestState& s, bool take) {
    s.AutoClose.Stop(dialog);
    s.Guard.Stop(dialog);
    if (take) {
        const int n = GetWindowTextLengthA(GetDlgItem(dialog, idText));
        // The buffer holds n characters plus the terminating null, then is cut back to n.
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        GetDlgItemTextA(dialog, idText, text.data(), n + 1);
        text.resize(static_cast<std::size_t>(n));
        s.Text = Trim(text);
    }
    SetFontDeep(dialog, nullptr);
    EndDialog(dialog, take ? 1 : 0);
}

INT_PTR CALLBACK Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Before WM_INITDIALOG this is null, and such messages are ignored below.
    auto* s = reinterpret_cast<TRequestState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        s = reinterpret_cast<TRequestState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const TBeaconModuleOptions& o = *s->Options;
        const bool look = o.ExceptionDialogOptions().Contains(edoUseBugbeaconLookAndFeel);
        PrepareDialogLook(dialog, look);
        s->TopMost = o.ExceptionDialogOptions().Contains(edoShowInTopMostMode);
        if (s->TopMost) SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        s->Fonts = std::make_unique<TDialogFonts>();
        s->Back = CreateSolidBrush(DialogBackColor(look));
        SendDlgItemMessageA(dialog, idLabel, WM_SETFONT, reinterpret_cast<WPARAM>(s->Fonts->Body), FALSE);
        SendDlgItemMessageA(dialog, idOk, WM_SETFONT, reinterpret_cast<WPARAM>(s->Fonts->Body), FALSE);
        SendDlgItemMessageA(dialog, idText, WM_SETFONT, reinterpret_cast<WPARAM>(s->Fonts->Fixed), FALSE);
        SetWindowTextA(dialog, o.GetCustomizedTexts(mtReproduceDialog_Caption).c_str());
        SetDlgItemTextA(dialog, idLabel, o.GetCustomizedTexts(mtReproduceDialog_Request).c_str());
        SetDlgItemTextA(dialog, idOk, o.GetCustomizedTexts(mtReproduceDialog_OKButtonCaption).c_str());

        RECT r;
        GetWindowRect(dialog, &r);
        const TReproduceLayout layout =
            LayoutReproduceRequest(r.right - r.left, r.bottom - r.top, RequestRows(*s, (r.right - r.left) - 27),
                                   MeasureText(s->Fonts->Body, "").cy);
        // The window is centred on the primary screen at its laid-out size.
        SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - layout.WindowWidth) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - layout.WindowHeight) / 2, layout.WindowWidth,
                     layout.WindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        Place(dialog, layout);
        SetForegroundWindow(dialog);
        s->AutoClose.Start(dialog, o.AutoCloseDialogSecs());
        s->Guard.Start(dialog);
        SetFocus(GetDlgItem(dialog, idText));
        // FALSE keeps the focus set on the edit box just above.
        return FALSE;
    }
    if (!s) return FALSE;
    switch (msg) {
        case WM_PAINT:
            // The dialog still paints by default; this only records that it did.
            MarkDialogPainted();
            return FALSE;
        case WM_CTLCOLORDLG:
            return reinterpret_cast<INT_PTR>(s->Back);
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<INT_PTR>(s->Back);
        case WM_TIMER:
            if (wParam == kAutoCloseTimer && s->AutoClose.Tick()) PostMessageA(dialog, WM_CLOSE, 0, 0);
            else if (wParam == kForegroundGuardTimer) s->Guard.Tick(dialog, s->TopMost);
            return TRUE;
        case WM_NOTIFY:
            // Any notification or command restarts the auto-close countdown.
            s->AutoClose.Reset();
            return FALSE;
        case WM_COMMAND:
            s->AutoClose.Reset();
            // Esc sends the button's id (IDCANCEL's) without a click.
            if (LOWORD(wParam) == idOk) Finish(dialog, *s, HIWORD(wParam) == BN_CLICKED && lParam != 0);
            return TRUE;
        case WM_CLOSE:
            // Closing, either from the auto-close timer or from the window's close box, ends the
            // dialog without taking the text.
            Finish(dialog, *s, false);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool ReproduceRequestWanted(const TBeaconModuleOptions& options, bool windowedApplication, bool duplicate,
                            bool sendChoice) {
    // Example: with reproduce text enabled in a windowed program, on a new report, the request
    // appears if sending was chosen or a log file is saved.
    return options.LogOptions().Contains(loAppendReproduceText) && windowedApplication && !duplicate &&
           (sendChoice || options.SaveLogFile());
}

std::string ShowReproduceRequest(const TBeaconModuleOptions& options, HINSTANCE resources) {
    TRequestState s;
    s.Options = &options;
    // A null resources handle means the dialog template comes from the reporter's own module.
    DialogBoxParamA(resources ? resources : ReporterInstance(), "BB_REQUEST", nullptr, &Proc,
                    reinterpret_cast<LPARAM>(&s));
    // The brush exists only if WM_INITDIALOG ran, so it is checked before being freed.
    if (s.Back) DeleteObject(s.Back);
    return s.Text;
}
