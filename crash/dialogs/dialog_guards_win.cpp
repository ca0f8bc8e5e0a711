/*
 * Implements the two watches. TForegroundGuard takes a snapshot of the process's top-level windows
 * at Start. On its 10 ms timer it hands the foreground back to the dialog whenever one of those
 * windows holds it. TAutoClose counts one-second ticks, and a thread-local message hook resets the
 * innermost count on input. Start and Stop push and pop that count through previous_, so nested
 * dialogs stop in reverse order of starting.
 */
#include "crash/dialogs/dialog_guards_win.h"

#include <algorithm>

namespace {

BOOL CALLBACK ListOwnWindow(HWND window, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The count that input on this thread resets (dialogs nest: the innermost).
thread_local TAutoClose* activeCount = nullptr;

}  // namespace

void TForegroundGuard::Start(HWND dialog) {
    listed_.clear();
    EnumWindows(&ListOwnWindow, reinterpret_cast<LPARAM>(&listed_));
    // The dialog itself is left out, and windows created after this call are not listed, so they
    // may keep the foreground.
    std::erase(listed_, dialog);
    SetTimer(dialog, kForegroundGuardTimer, 10, nullptr);
}

void TForegroundGuard::Tick(HWND dialog, bool topMost) const {
    if (topMost) return;
    HWND foreground = GetForegroundWindow();
    if (!foreground || foreground == dialog) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    if (pid != GetCurrentProcessId()) return;
    if (std::find(listed_.begin(), listed_.end(), foreground) != listed_.end()) SetForegroundWindow(dialog);
}

void TForegroundGuard::Stop(HWND dialog) { KillTimer(dialog, kForegroundGuardTimer); }

void TAutoClose::Start(HWND dialog, int seconds) {
    seconds_ = seconds;
    count_ = 0;
    previous_ = activeCount;
    activeCount = this;
    // The hook covers this thread only and is installed even when seconds is 0 or less; only the
    // timer depends on the count.
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, &TAutoClose::InputHook, nullptr, GetCurrentThreadId());
    if (seconds_ > 0) SetTimer(dialog, kAutoCloseTimer, 1000, nullptr);
}

bool TAutoClose::Tick() {
    if (seconds_ <= 0) return false;
    // Example: with 30 seconds and no input, the thirtieth tick returns true.
    return ++count_ >= seconds_;
}

void TAutoClose::Stop(HWND dialog) {
    KillTimer(dialog, kAutoCloseTimer);
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    if (activeCount == this) activeCount = previous_;
}

LRESULT CALLBACK TAutoClose::InputHook(int code, WPARAM wParam, LPARAM lParam) {
    // Only messages taken off the queue count, so a message that is first peeked and later removed
    // resets the count once.
    if (code == HC_ACTION && wParam == PM_REMOVE && activeCount) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        switch (msg->message) {
            case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
            case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
            case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
            case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDBLCLK: case WM_NCMBUTTONDBLCLK:
            case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_CHAR:
                activeCount->Reset();
                break;
            default:
                break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
