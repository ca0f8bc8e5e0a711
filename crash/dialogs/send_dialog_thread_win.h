#pragma once
// The window that shows a report's sending: a status line and a progress
// bar, in a thread of its own so that it stays alive while the sending
// thread blocks on the network.
#include <windows.h>

#include <atomic>
#include <string>

#include "crash/report/options.h"
#include "rt/thread_win.h"

// The private message that closes the window.
inline constexpr UINT kCloseSendDialogMessage = WM_USER + 1234;

class TSendDialogThread : public TThread {
public:
    // The options give the caption, the texts and the look. Start() opens the
    // window.
    explicit TSendDialogThread(const TBeaconModuleOptions& options, HINSTANCE resources = nullptr);
    ~TSendDialogThread() override;

    // The window, once it is open (null before and after).
    HWND Window() const { return window_; }
    // Set once the window has taken the focus: the sending waits for it.
    bool Ready() const { return ready_; }
    // Waits until the window is ready or its thread ended; false on time-out.
    bool WaitReady(DWORD milliseconds) const;

    // Status line and progress (0 to 100); ignored while no window is open.
    void SetStatus(const std::string& text) const;
    void SetProgress(int percent) const;
    // Closes the window and waits for the thread's end.
    void Close();

protected:
    void Execute() override;

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

    const TBeaconModuleOptions& options_;
    HINSTANCE resources_;
    std::atomic<HWND> window_{nullptr};
    std::atomic<bool> ready_{false};
};

// Whether a send progress window is open in this process.
bool SendProgressWindowOpen();
