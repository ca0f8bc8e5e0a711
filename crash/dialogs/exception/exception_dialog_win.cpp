/*
 * Runs the modal exception dialog and reports the choices made in it. ShowExceptionDialog builds a
 * TDialogState for each attempt and passes it through DialogBoxParamA. DialogProc stores it in the
 * window's user slot at WM_INITDIALOG and routes every later message to it. Initialise sets up the
 * look, fonts, check boxes and tabs, then picks the compact or detailed view; each view resizes
 * the window and calls Layout to place the controls, and ShowPage keeps one live page for the
 * selected tab. Close copies the check boxes into the state, frees GDI objects and ends the
 * dialog. The loop then reads the choices, or shows the dialog again when a terminate handler
 * vetoes termination.
 */
#include "crash/dialogs/exception/exception_dialog_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <memory>

#include "crash/capture/flow/beacon_error_win.h"
#include "crash/dialogs/dialog_common_win.h"
#include "crash/dialogs/dialog_guards_win.h"
#include "crash/dialogs/dialog_look_win.h"
#include "crash/dialogs/draw_bmp_win.h"
#include "crash/dialogs/exception/dialog_layout.h"
#include "crash/dialogs/exception/dialog_pages_win.h"
#include "crash/report/events/events_win.h"
#include "rt/strings.h"

namespace {

// Ids the template gives its controls; Layout, Initialise and the WM_COMMAND handler reach every
// control only through these.
enum : int {
    idOk = 2,
    idTerminate = 3,
    idDetails = 4,
    idMessage = 101,
    idTabs = 1000,
    idSeparator = 2000,
    idSend = 3000,
    idScreenshot = 4000,
    idCopy = 5000,
};
// Timer ids, told apart in WM_TIMER from kAutoCloseTimer and kForegroundGuardTimer, so none of
// them may share a value.
constexpr UINT_PTR kCheckTimer = 0xBB01;
constexpr UINT_PTR kStateTimer = 0xBB04;

// State of one showing of the dialog. ShowExceptionDialog owns it and resets it before each
// attempt, and DialogProc reaches it through the window's DWLP_USER slot.
struct TDialogState {
    const TExceptionDialogInput* In = nullptr;
    const TBeaconModuleOptions* Options = nullptr;
    HINSTANCE Resources = nullptr;  // of the templates and the picture
    HWND Dialog = nullptr;
    bool Look = false;
    bool SendAvailable = false, ScreenshotAvailable = false, CopyAvailable = false, SupportLink = false;
    int B = 0;
    bool Detailed = false, TopMost = false;
    // The choices start from the input's values and set the initial check marks; Close overwrites
    // them from the check boxes.
    bool SendChoice = false, ScreenshotChoice = false, CopyChoice = false, Terminate = false;
    bool Answered = false;
    // 1 for normal, 3 for maximised and 6 for minimised, as WM_SIZE records it; StoreGeometry
    // saves it with the position.
    int WindowState = 1;
    int StateToShow = 0;  // asked for again once the dialog is on screen
    HBITMAP Picture = nullptr;
    HBRUSH Back = nullptr, White = nullptr;
    std::unique_ptr<TDialogFonts> Fonts;
    std::vector<TDialogPageKind> Tabs;
    std::unique_ptr<TDialogPage> Page;
    RECT Link{};
    bool LinkShown = false;
    TForegroundGuard Guard;
    TAutoClose AutoClose;
};

// Every caption comes from the options' customised texts, so Options must be set before any
// handler runs.
const std::string& Text(const TDialogState& s, TMessageType type) { return s.Options->GetCustomizedTexts(type); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Place(HWND dialog, int id, const TRect& r) {
    SetWindowPos(GetDlgItem(dialog, id), nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int ButtonWidth(const TDialogState& s) {
    std::vector<int> widths;
    // Every button gets the width of the widest of these four captions, each measured with an "O"
    // added. This keeps the size the same whichever of Terminate or Restart is shown.
    for (TMessageType t : {mtDialog_OKButtonCaption, mtDialog_TerminateButtonCaption, mtDialog_RestartButtonCaption,
                           mtDialog_DetailsButtonCaption})
        widths.push_back(MeasureText(s.Fonts->Body, Text(s, t) + "O").cx);
    return DialogButtonWidth(widths);
}

bool TerminateShown(const TDialogState& s) {
    // The threshold is exclusive: with a threshold of 2, the button first appears on the third
    // reported exception.
    return s.Options->ShowTerminateBtn() && s.In->ExceptionsReported > s.Options->ErrorsNumberToShowTerminateBtn();
}

// Recomputes every control rectangle from the current client size. It runs after each view switch
// and on WM_SIZE once fonts exist, because the button and link widths are measured with them.
void Layout(TDialogState& s) {
    RECT client;
    GetClientRect(s.Dialog, &client);
    const int w = client.right, h = client.bottom;
    // A width of zero is passed when there is no support link.
    const int linkWidth = s.SupportLink ? MeasureText(s.Fonts->Underlined, Text(s, mtDialog_SupportMessage)).cx : 0;
    const TDialogLayout l = LayoutExceptionDialog(w, h, s.B, ButtonWidth(s), s.Detailed, s.CopyAvailable, linkWidth);
    Place(s.Dialog, idTabs, l.Tab);
    if (l.Message) Place(s.Dialog, idMessage, *l.Message);
    Place(s.Dialog, idOk, l.Ok);
    Place(s.Dialog, idTerminate, l.Terminate);
    Place(s.Dialog, idDetails, l.Details);
    Place(s.Dialog, idSend, l.Send);
    Place(s.Dialog, idCopy, l.Copy);
    Place(s.Dialog, idScreenshot, l.Screenshot);
    ShowWindow(GetDlgItem(s.Dialog, idSeparator), SW_HIDE);
    ShowWindow(GetDlgItem(s.Dialog, idDetails),
               s.Options->ExceptionDialogOptions().Contains(edoShowDetailsButton) ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(s.Dialog, idTerminate), TerminateShown(s) ? SW_SHOW : SW_HIDE);
    // The layout's left, top, width and height become a RECT, because Paint draws the link into it
    // and InLink hit-tests against it.
    s.Link = RECT{l.SupportLink.Left, l.SupportLink.Top, l.SupportLink.Left + l.SupportLink.Width,
                  l.SupportLink.Top + l.SupportLink.Height};
    // Refits the live page so it follows the tab control's new size.
    if (s.Page) s.Page->FitInto(GetDlgItem(s.Dialog, idTabs));
    InvalidateRect(s.Dialog, nullptr, TRUE);
}

void SetStyle(HWND dialog, LONG add, LONG remove) {
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    // Bits in remove win over bits in add, because remove is masked out last.
    SetWindowLongA(dialog, GWL_STYLE, (style | add) & ~remove);
}

void StoreGeometry(TDialogState& s) {
    TDialogGeometry g;
    RECT r;
    GetWindowRect(s.Dialog, &r);
    g.Left = r.left;
    g.Top = r.top;
    g.Width = r.right - r.left;
    g.Height = r.bottom - r.top;
    g.State = s.WindowState;
    // GeometryToStore turns the geometry into key and value pairs written to the INI, which
    // DetailedView reads back through ReadDialogGeometry.
    for (const auto& [key, value] : GeometryToStore(g, s.B)) WriteIniInt(key, value);
}

// Declared ahead because DetailedView, defined before it, calls it.
void ShowPage(TDialogState& s, int tabIndex);

void CompactView(TDialogState& s) {
    // With the custom look the system menu is removed and then added back, so it stays. Without
    // the custom look it goes with the sizing frame and the maximise box, leaving a fixed window.
    const LONG system = s.Look ? 0 : WS_SYSMENU;
    SetStyle(s.Dialog, 0, WS_THICKFRAME | WS_MAXIMIZEBOX | system);
    if (s.Look) SetStyle(s.Dialog, WS_SYSMENU, 0);
    ShowWindow(GetDlgItem(s.Dialog, idTabs), SW_HIDE);
    // The page is destroyed, not hidden; ShowPage builds a new one when the detailed view returns.
    if (s.Page) s.Page.reset();
    SetDlgItemTextA(s.Dialog, idMessage, s.In->Message.c_str());

    const std::vector<std::string> lines =
        CompactViewLines(s.In->Message, Text(s, mtDialog_CopyMessage), Text(s, mtDialog_SendMessage));
    std::vector<int> widths;
    int lineHeight = 0;
    // Each line is measured in the body font. The tallest line sets the line height, and the
    // widths go to CompactViewSize.
    for (const std::string& line : lines) {
        const SIZE size = MeasureText(s.Fonts->Body, line);
        widths.push_back(size.cx);
        lineHeight = std::max<int>(lineHeight, size.cy);
    }
    const int frameW = GetSystemMetrics(SM_CXFIXEDFRAME), frameH = GetSystemMetrics(SM_CYFIXEDFRAME);
    // The custom look uses a small caption, so its height comes from the small-caption metric.
    const int caption = GetSystemMetrics(s.Look ? SM_CYSMCAPTION : SM_CYCAPTION);
    const TCompactView v = CompactViewSize(widths, lineHeight, frameW, frameH, caption);
    // The bottom area is the window's too: without it the buttons would
    // cover the message whenever check boxes are shown.
    const int height = v.WindowHeight + s.B;
    // Centred on the primary screen; a window larger than the screen gets negative coordinates.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - v.WindowWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // A maximised or minimised window keeps that state through any size we
    // set; the compact view is a normal window, restored straight to its size.
    if (IsZoomed(s.Dialog) || IsIconic(s.Dialog)) {
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        GetWindowPlacement(s.Dialog, &place);
        place.showCmd = SW_SHOWNORMAL;
        place.rcNormalPosition = RECT{left, top, left + v.WindowWidth, top + height};
        SetWindowPlacement(s.Dialog, &place);
    }
    SetWindowPos(s.Dialog, nullptr, left, top, v.WindowWidth, height, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    // The message text starts at x 48, to the right of the picture Paint draws at 8, 8.
    SetWindowPos(GetDlgItem(s.Dialog, idMessage), nullptr, 48, 8, v.TextWidth, v.TextHeight, SWP_NOZORDER);
    SetDlgItemTextA(s.Dialog, idDetails, (Text(s, mtDialog_DetailsButtonCaption) + " >>").c_str());
    Layout(s);
}

// Makes the window resizable again, restores the saved geometry and state, and builds the page of
// the selected tab.
void DetailedView(TDialogState& s) {
    SetStyle(s.Dialog, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_SYSMENU, 0);
    SetDlgItemTextA(s.Dialog, idMessage, Text(s, mtDialog_ErrorMsgCaption).c_str());
    const TDialogGeometry g = ReadDialogGeometry([](std::string_view key) { return ReadIniInt(key); },
                                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), s.B);
    s.WindowState = g.State;
    SetWindowPos(s.Dialog, nullptr, g.Left, g.Top, g.Width, g.Height,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    // 3 is maximised and 6 is minimised, as WM_SIZE records them; any other state leaves the
    // window as placed.
    if (g.State == 3 || g.State == 6) {
        // A windowed program's dialog is put back to its normal state when
        // it is first mapped: a state asked for before that is asked again
        // once it is on screen.
        ShowWindow(s.Dialog, g.State == 3 ? SW_MAXIMIZE : SW_MINIMIZE);
        if (!DialogPainted()) {
            s.StateToShow = g.State;
            // Fires once, after 100 ms. WM_TIMER kills it and reapplies the state if the window
            // has not reached it.
            SetTimer(s.Dialog, kStateTimer, 100, nullptr);
        }
    }
    ShowWindow(GetDlgItem(s.Dialog, idTabs), SW_SHOW);
    SetDlgItemTextA(s.Dialog, idDetails, ("<< " + Text(s, mtDialog_DetailsButtonCaption)).c_str());
    // The current selection can be -1 when no tab is selected; ShowPage ignores any index outside
    // the tab list.
    ShowPage(s, TabCtrl_GetCurSel(GetDlgItem(s.Dialog, idTabs)));
    Layout(s);
}

// Builds a fresh page for the chosen tab, dropping the old one first. The content points into the
// input and the state, so both must outlive the page; Close resets the page before it frees the
// fonts and brush the page was given.
void ShowPage(TDialogState& s, int tabIndex) {
    if (tabIndex < 0 || tabIndex >= static_cast<int>(s.Tabs.size())) return;
    s.Page.reset();
    TDialogPageContent content;
    content.Options = s.Options;
    content.Report = &s.In->Report;
    content.CustomData = &s.In->CustomData;
    content.CallStackRows = &s.In->CallStackRows;
    content.ModuleRows = &s.In->ModuleRows;
    content.Fonts = s.Fonts.get();
    content.Back = s.Back;
    content.Resources = s.Resources;
    // Any input inside the page restarts the auto-close countdown. The lambda holds the state by
    // reference, and the page never outlives it.
    content.OnInput = [&s] { s.AutoClose.Reset(); };
    s.Page = std::make_unique<TDialogPage>(s.Tabs[tabIndex], GetDlgItem(s.Dialog, idTabs), content);
    s.Page->FitInto(GetDlgItem(s.Dialog, idTabs));
}

void SetUpTabs(TDialogState& s) {
    HWND tabs = GetDlgItem(s.Dialog, idTabs);
    // Which pages exist depends on the options and on whether there is custom data.
    s.Tabs = DialogPageKinds(*s.Options, !s.In->CustomData.empty());
    for (std::size_t i = 0; i < s.Tabs.size(); ++i) {
        std::string caption = Text(s, PageCaption(s.Tabs[i]));
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        // Each item is inserted at index i, so tab index i maps to s.Tabs[i], which ShowPage
        // relies on.
        SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    TabCtrl_SetCurSel(tabs, FirstPageIndex(*s.Options, !s.In->CustomData.empty(), static_cast<int>(s.Tabs.size())));
}

// The order matters: fonts must exist before the views measure text, tabs must be inserted before
// DetailedView reads the selection, and the check boxes must be set before either view lays them
// out.
void Initialise(TDialogState& s) {
    SetCurrentBeaconDialog(s.Dialog);
    const TBeaconModuleOptions& o = *s.Options;
    const TExceptionDialogOptions edo = o.ExceptionDialogOptions();
    s.Look = edo.Contains(edoUseBugbeaconLookAndFeel);
    PrepareDialogLook(s.Dialog, s.Look);
    s.TopMost = edo.Contains(edoShowInTopMostMode);
    if (s.TopMost) SetWindowPos(s.Dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // A duplicate report is never offered for sending, and a screenshot is offered only when
    // sending is.
    s.SendAvailable = AnySendModeSet(o) && !s.In->Duplicate;
    s.ScreenshotAvailable = s.SendAvailable && o.CommonSendOptions().Contains(sndSendScreenshot);
    s.CopyAvailable = edo.Contains(edoShowCopyToClipOption);
    s.SupportLink = !Trim(o.SupportURL()).empty();
    s.B = BottomAreaHeight(s.SendAvailable, s.ScreenshotAvailable, s.CopyAvailable, s.SupportLink);
    SetForegroundWindow(s.Dialog);

    s.Picture = LoadBitmapA(s.Resources, "BB_Error");
    s.Back = CreateSolidBrush(DialogBackColor(s.Look));
    s.White = CreateSolidBrush(RGB(255, 255, 255));
    s.Fonts = std::make_unique<TDialogFonts>();
    SetFontDeep(s.Dialog, s.Fonts->Body);

    SetWindowTextA(s.Dialog, Text(s, mtDialog_Caption).c_str());
    SetDlgItemTextA(s.Dialog, idOk, Text(s, mtDialog_OKButtonCaption).c_str());
    SetDlgItemTextA(s.Dialog, idTerminate,
                    Text(s, o.TerminateBtnOperation() == tbRestart ? mtDialog_RestartButtonCaption
                                                                  : mtDialog_TerminateButtonCaption)
                        .c_str());
    SetDlgItemTextA(s.Dialog, idSend, Text(s, mtDialog_SendMessage).c_str());
    SetDlgItemTextA(s.Dialog, idScreenshot, Text(s, mtDialog_ScreenshotMessage).c_str());
    SetDlgItemTextA(s.Dialog, idCopy, Text(s, mtDialog_CopyMessage).c_str());

    // A box starts checked only if both the input's choice and the matching option say so. The
    // screenshot box is enabled only while the send box is checked.
    const bool send = s.SendChoice && edo.Contains(edoSendEmailChecked);
    CheckDlgButton(s.Dialog, idSend, send ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(s.Dialog, idScreenshot,
                   s.ScreenshotChoice && edo.Contains(edoAttachScreenshotChecked) ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(s.Dialog, idScreenshot), send);
    CheckDlgButton(s.Dialog, idCopy, BST_UNCHECKED);
    if (!s.SendAvailable) {
        ShowWindow(GetDlgItem(s.Dialog, idSend), SW_HIDE);
        ShowWindow(GetDlgItem(s.Dialog, idScreenshot), SW_HIDE);
    }
    if (!s.ScreenshotAvailable) ShowWindow(GetDlgItem(s.Dialog, idScreenshot), SW_HIDE);
    if (!s.CopyAvailable) ShowWindow(GetDlgItem(s.Dialog, idCopy), SW_HIDE);

    SetUpTabs(s);
    SetFocus(GetDlgItem(s.Dialog, idOk));

    s.Detailed = edo.Contains(edoShowInDetailedMode);
    if (s.Detailed) DetailedView(s);
    else CompactView(s);
    // Fires about 1 ms after setup so WM_TIMER can check whether the dialog has painted.
    SetTimer(s.Dialog, kCheckTimer, 1, nullptr);
    s.AutoClose.Start(s.Dialog, o.AutoCloseDialogSecs());
    s.Guard.Start(s.Dialog);
}

// `answered`: closed by the user (or auto-close) rather than by the check
// that found it unable to paint.
void Close(TDialogState& s, bool answered = true) {
    s.Answered = answered;
    KillTimer(s.Dialog, kCheckTimer);
    s.AutoClose.Stop(s.Dialog);
    s.Guard.Stop(s.Dialog);
    // A box the dialog did not offer is no choice of the user's: a duplicate
    // report with a send mode set keeps its send box checked, but hidden.
    s.SendChoice = s.SendAvailable && Checked(s.Dialog, idSend);
    s.ScreenshotChoice = s.ScreenshotAvailable && Checked(s.Dialog, idScreenshot);
    s.CopyChoice = s.CopyAvailable && Checked(s.Dialog, idCopy);
    // Geometry is saved only from the detailed view, the only one the user can resize.
    if (s.Detailed) StoreGeometry(s);
    // The page goes before the fonts and brushes it was given. The fonts are detached from every
    // control before the font objects are destroyed.
    s.Page.reset();
    if (s.Picture) DeleteObject(s.Picture);
    if (s.Back) DeleteObject(s.Back);
    if (s.White) DeleteObject(s.White);
    s.Picture = nullptr;
    s.Back = s.White = nullptr;
    SetFontDeep(s.Dialog, nullptr);
    s.Fonts.reset();
    SetCurrentBeaconDialog(nullptr);
    // Ends DialogBoxParamA in ShowExceptionDialog, which then reads the choices from the state.
    EndDialog(s.Dialog, 0);
}

void Paint(TDialogState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(s.Dialog, &ps);
    // This flag is what the check timer and ShowExceptionDialog test to decide that the dialog was
    // really visible.
    MarkDialogPainted();
    if (s.Picture) {
        BITMAP bm{};
        GetObjectA(s.Picture, sizeof bm, &bm);
        DrawBmp(dc, s.Picture, 8, 8, bm.bmWidth, bm.bmHeight);
    }
    // The link is right-aligned inside the rectangle Layout computed, so InLink's hit area can be
    // wider than the drawn text.
    if (s.SupportLink && s.Fonts) {
        HGDIOBJ old = SelectObject(dc, s.Fonts->Underlined);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 128));
        const std::string& text = Text(s, mtDialog_SupportMessage);
        RECT r = s.Link;
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT);
        SelectObject(dc, old);
    }
    EndPaint(s.Dialog, &ps);
}

bool InLink(const TDialogState& s, POINT p) { return s.SupportLink && PtInRect(&s.Link, p); }

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Before WM_INITDIALOG the user slot is empty, so any message that comes earlier falls to
    // default handling through the null check.
    auto* s = reinterpret_cast<TDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        s = reinterpret_cast<TDialogState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        s->Dialog = dialog;
        Initialise(*s);
        // Returning FALSE keeps the focus Initialise put on the OK button.
        return FALSE;  // the focus is set
    }
    if (!s) return FALSE;
    switch (msg) {
        case WM_PAINT:
            Paint(*s);
            return TRUE;
        case WM_CTLCOLORDLG:
            // Returning a brush paints the dialog's background. Static and button text is drawn
            // transparent so the same brush shows through behind it.
            return reinterpret_cast<INT_PTR>(s->Back);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<INT_PTR>(s->Back);
        case WM_TIMER:
            if (wParam == kCheckTimer) {
                KillTimer(dialog, kCheckTimer);
                // The timer can come before the first paint of a window that
                // paints well (under X the window is mapped later): ask for
                // the paint now, and give up only on a window that still
                // cannot.
                if (!DialogPainted()) RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                if (!DialogPainted()) Close(*s, false);
            } else if (wParam == kAutoCloseTimer) {
                if (s->AutoClose.Tick()) PostMessageA(dialog, WM_CLOSE, 0, 0);
            } else if (wParam == kStateTimer) {
                KillTimer(dialog, kStateTimer);
                // The state is asked for again only while the view is still detailed and the
                // window has not reached it.
                if (s->Detailed && s->WindowState != s->StateToShow)
                    ShowWindow(dialog, s->StateToShow == 3 ? SW_MAXIMIZE : SW_MINIMIZE);
            } else if (wParam == kForegroundGuardTimer) {
                s->Guard.Tick(dialog, s->TopMost);
            }
            return TRUE;
        case WM_SIZE:
            // A restore counts as normal only in the detailed view, since only that view's
            // geometry is stored.
            if (wParam == SIZE_MAXIMIZED) s->WindowState = 3;
            else if (wParam == SIZE_MINIMIZED) s->WindowState = 6;
            else if (s->Detailed) s->WindowState = 1;
            // Fonts is null before Initialise creates them and after Close resets them, and Layout
            // measures text with them.
            if (s->Fonts) Layout(*s);
            return TRUE;
        case WM_SETCURSOR:
            // Only the dialog's own client area is checked, not its child controls or its frame.
            if (reinterpret_cast<HWND>(wParam) == dialog && LOWORD(lParam) == HTCLIENT) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(dialog, &p);
                if (InLink(*s, p)) {
                    SetCursor(LoadCursor(nullptr, IDC_HAND));
                    // DWLP_MSGRESULT set to TRUE tells the system the cursor is already set;
                    // otherwise the default arrow would replace the hand.
                    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
            }
            return FALSE;
        case WM_MOUSEMOVE:
            // Repaints the link area on every move, for whatever look Paint gives it.
            if (s->SupportLink) InvalidateRect(dialog, &s->Link, TRUE);
            return TRUE;
        case WM_LBUTTONDOWN: {
            // Coordinates go through short so that positions left of or above the client area stay
            // negative.
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (InLink(*s, p)) {
                // Topmost is dropped so the opened support URL can come in front. The foreground
                // guard is handed s->TopMost, so it stops forcing the dialog to the top.
                s->TopMost = false;
                SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                ShellExecuteA(nullptr, "open", Trim(s->Options->SupportURL()).c_str(), nullptr, nullptr,
                              SW_SHOWMAXIMIZED);
            }
            return TRUE;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Any notification except custom draw counts as user activity and restarts auto-close;
            // custom draw arrives during ordinary painting.
            if (header->code != static_cast<UINT>(NM_CUSTOMDRAW)) s->AutoClose.Reset();
            if (header->idFrom == idTabs && header->code == static_cast<UINT>(TCN_SELCHANGE))
                ShowPage(*s, TabCtrl_GetCurSel(header->hwndFrom));
            return TRUE;
        }
        case WM_COMMAND:
            s->AutoClose.Reset();
            switch (LOWORD(wParam)) {
                case idOk:  // also Esc: the button's id is IDCANCEL's
                    Close(*s);
                    break;
                case idTerminate:
                    s->Terminate = true;
                    Close(*s);
                    break;
                case idDetails:
                    // Geometry is saved before leaving the detailed view, so the next detailed
                    // view reopens where this one was.
                    if (s->Detailed) StoreGeometry(*s);
                    s->Detailed = !s->Detailed;
                    if (s->Detailed) DetailedView(*s);
                    else CompactView(*s);
                    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
                    break;
                case idSend:
                    // The screenshot box follows the send box: it is usable only while sending is
                    // checked.
                    EnableWindow(GetDlgItem(dialog, idScreenshot), Checked(dialog, idSend));
                    break;
                default:
                    break;
            }
            return TRUE;
        case WM_CLOSE:
            Close(*s);
            return TRUE;
        default:
            return FALSE;
    }
}

// True on NT-family Windows, the only systems where the fallback message box below is shown.
bool NtFamily() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

bool AnySendModeSet(const TBeaconModuleOptions& options) {
    // Sending counts as possible when either the e-mail or the web send mode is set.
    return options.EMailSendMode() != esmNoSend || options.WebSendMode() != wsmNoSend;
}

TExceptionDialogResult ShowExceptionDialog(const TExceptionDialogInput& input) {
    TExceptionDialogResult result;
    // Without options nothing is shown, and a default-constructed result comes back.
    if (!input.Options) return result;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Stays loaded for the whole showing, including any repeats, and is freed at the end.
    HMODULE richEdit = LoadLibraryA("RICHED32.DLL");
    // The window that was in front before the dialog is brought to the foreground again at the
    // end.
    HWND foreground = GetForegroundWindow();
    MessageBeep(MB_ICONHAND);
    // The templates and bitmap come from the given resource module, or else from the reporter's
    // own instance.
    HINSTANCE resources = input.Resources ? input.Resources : ReporterInstance();

    TDialogState s;
    // Loops only when a terminate handler vetoes termination. The dialog then shows again with
    // fresh state, starting from the input's original choices.
    for (;;) {
        s = TDialogState{};
        s.In = &input;
        s.Options = input.Options;
        s.Resources = resources;
        s.SendChoice = input.SendChoice;
        s.ScreenshotChoice = input.ScreenshotChoice;
        // The painted flag is cleared for each attempt, so each showing is judged on its own.
        ClearDialogPainted();
        DialogBoxParamA(resources, "BB_DIALOG", nullptr, &DialogProc, reinterpret_cast<LPARAM>(&s));
        // A dialog that was answered was shown, even when a quick hand (or
        // a driver) pressed its button before its first paint.
        const bool painted = DialogPainted() || s.Answered;
        // When the dialog never painted, its message appears in a plain message box instead, on
        // NT-family systems only.
        if (!painted && NtFamily())
            MessageBoxA(nullptr, input.Message.c_str(), input.Options->GetCustomizedTexts(mtDialog_Caption).c_str(),
                        MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
        if (s.Terminate && input.Record) {
            bool terminate = true;
            FireExceptionActionNotify(*input.Record, atTerminating, terminate);
            // A veto discards this attempt's choices and reopens the dialog.
            if (!terminate) continue;
        }
        if (!painted) SetLastBugbeaconError(eeShowError, "Cannot show the DialogBox window.");
        result.Shown = painted;
        break;
    }
    // The choices are those of the last attempt only.
    result.Send = s.SendChoice;
    result.Screenshot = s.ScreenshotChoice;
    result.Copy = s.CopyChoice;
    result.Terminate = s.Terminate;
    if (foreground) SetForegroundWindow(foreground);
    if (richEdit) FreeLibrary(richEdit);
    return result;
}
