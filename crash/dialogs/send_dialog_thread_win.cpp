/*
 * Runs the sending progress dialog on its own thread. Execute builds the dialog modally with a
 * state block on its stack, and the window procedure publishes the window handle and a ready flag
 * through atomics owned by the thread object. Other threads set the status and progress through
 * the published handle. They close the window by posting kCloseSendDialogMessage, because WM_CLOSE
 * and commands are ignored. openWindows counts the dialogs running, and SendProgressWindowOpen
 * reports it to SetSendProgressWindowTest.
 */
#include "crash/dialogs/send_dialog_thread_win.h"

#include <commctrl.h>

#include <memory>

#include "crash/capture/flow/beacon_error_win.h"
#include "crash/dialogs/dialog_common_win.h"
#include "crash/dialogs/dialog_guards_win.h"
#include "crash/dialogs/dialog_look_win.h"
#include "crash/dialogs/draw_bmp_win.h"

namespace {

constexpr int idStatus = 100;
constexpr int idProgress = 101;
std::atomic<int> openWindows{0};

struct TSendDialogState {
    std::atomic<HWND>* Window;
    std::atomic<bool>* Ready;
    const TBeaconModuleOptions* Options;
    std::unique_ptr<TDialogFonts> Fonts;
    HBRUSH Back = nullptr;
    TForegroundGuard Guard;
};

}  // namespace

bool SendProgressWindowOpen() { return openWindows > 0; }

// resources falls back to ReporterInstance when none is given. Every instance registers the same
// test function.
TSendDialogThread::TSendDialogThread(const TBeaconModuleOptions& options, HINSTANCE resources)
    : options_(options), resources_(resources ? resources : ReporterInstance()) {
    SetSendProgressWindowTest(&SendProgressWindowOpen);
}

TSendDialogThread::~TSendDialogThread() { Close(); }

// Polls every 5 ms. It gives up when the timeout passes or the thread ends first, returning ready_
// read once more, since it may have just been set. Unsigned subtraction keeps the elapsed time
// right when GetTickCount wraps.
bool TSendDialogThread::WaitReady(DWORD milliseconds) const {
    const DWORD start = GetTickCount();
    while (!ready_) {
        if (Finished() || GetTickCount() - start >= milliseconds) return ready_;
        Sleep(5);
    }
    return true;
}

// SendMessage blocks until the dialog thread handles the text. Before the handle is published, and
// after the dialog ends, nothing is sent.
void TSendDialogThread::SetStatus(const std::string& text) const {
    if (HWND w = window_) SendMessageA(GetDlgItem(w, idStatus), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TSendDialogThread::SetProgress(int percent) const {
    if (HWND w = window_) SendMessageA(GetDlgItem(w, idProgress), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// A single post could be lost if the handle is not yet published or the dialog is not yet pumping
// messages. Hence each round waits up to 20 ms on the thread handle before posting again.
void TSendDialogThread::Close() {
    if (!Handle() || Finished()) return;
    // The window may be opening still: ask until the thread has ended.
    while (!Finished()) {
        if (HWND w = window_) PostMessageA(w, kCloseSendDialogMessage, 0, 0);
        if (WaitForSingleObject(Handle(), 20) == WAIT_OBJECT_0) break;
    }
    WaitFor();
}

// state lives on this thread's stack for the whole modal call. window_ is cleared after it
// returns, so SetStatus, SetProgress and Close stop using the destroyed handle.
void TSendDialogThread::Execute() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    TSendDialogState state{&window_, &ready_, &options_};
    ++openWindows;
    DialogBoxParamA(resources_, "BB_SERVER", nullptr, &TSendDialogThread::Proc, reinterpret_cast<LPARAM>(&state));
    --openWindows;
    window_ = nullptr;
}

INT_PTR CALLBACK TSendDialogThread::Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // DWLP_USER is zero until WM_INITDIALOG stores the state, so messages that come earlier see s
    // as null, and each case checks it.
    auto* s = reinterpret_cast<TSendDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            s = reinterpret_cast<TSendDialogState*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            // Published first: the window may take the focus while it is set up.
            *s->Window = dialog;
            const bool look = s->Options->ExceptionDialogOptions().Contains(edoUseBugbeaconLookAndFeel);
            PrepareDialogLook(dialog, look);
            s->Fonts = std::make_unique<TDialogFonts>();
            s->Back = CreateSolidBrush(DialogBackColor(look));
            SetFontDeep(dialog, s->Fonts->Body);
            SetWindowTextA(dialog, s->Options->GetCustomizedTexts(mtSendDialog_Caption).c_str());
            SendDlgItemMessageA(dialog, idProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            s->Guard.Start(dialog);
            if (s->Options->ExceptionDialogOptions().Contains(edoShowInTopMostMode))
                SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetForegroundWindow(dialog);
            return TRUE;  // the focus goes to the first control
        }
        case WM_SETFOCUS:
        case WM_ACTIVATE:
            // The first activation or focus sets Ready, which is what WaitReady waits for.
            if (s && (msg == WM_SETFOCUS || LOWORD(wParam) != WA_INACTIVE)) *s->Ready = true;
            return FALSE;
        case WM_PAINT:
            MarkDialogPainted();
            return FALSE;
        case WM_CTLCOLORDLG:
            return s ? reinterpret_cast<INT_PTR>(s->Back) : FALSE;
        case WM_CTLCOLORSTATIC:
            if (!s) return FALSE;
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<INT_PTR>(s->Back);
        case WM_TIMER:
            // Other timers are ignored, though the message is still reported as handled.
            if (s && wParam == kForegroundGuardTimer) s->Guard.Tick(dialog, false);
            return TRUE;
        case WM_CLOSE:
        case WM_COMMAND:
            // Only the sending closes the window.
            return TRUE;
        // The fonts and brush are freed on the dialog's own thread before the dialog ends.
        // SetFontDeep with null comes first, so the controls let go of the fonts before they are
        // deleted.
        case kCloseSendDialogMessage:
            if (s) {
                s->Guard.Stop(dialog);
                SetFontDeep(dialog, nullptr);
                s->Fonts.reset();
                if (s->Back) DeleteObject(s->Back);
                s->Back = nullptr;
            }
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}
