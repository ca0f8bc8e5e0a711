#pragma once
// Two watches every reporter dialog keeps: the foreground guard (the
// program's own windows that were open before the dialog do not take the
// foreground from it) and the auto-close count (seconds without input).
#include <windows.h>

#include <vector>

inline constexpr UINT_PTR kForegroundGuardTimer = 0xBB03;
inline constexpr UINT_PTR kAutoCloseTimer = 0xBB02;

class TForegroundGuard {
public:
    // Lists the process's top-level windows as they are now and starts a
    // 10 ms timer on the dialog.
    void Start(HWND dialog);
    // On the guard's timer.
    void Tick(HWND dialog, bool topMost) const;
    void Stop(HWND dialog);

private:
    std::vector<HWND> listed_;
};

// Counts seconds without input in the dialogs of one thread; input to any
// window of the thread (mouse buttons, non-client buttons, keys) resets it,
// and the dialogs reset it on commands and notifications.
class TAutoClose {
public:
    // A count of 0 or less never closes.
    void Start(HWND dialog, int seconds);
    // On the one-second timer: true when the dialog is to close now.
    bool Tick();
    void Reset() { count_ = 0; }
    void Stop(HWND dialog);
    int Count() const { return count_; }

private:
    static LRESULT CALLBACK InputHook(int code, WPARAM wParam, LPARAM lParam);
    int seconds_ = 0;
    int count_ = 0;
    HHOOK hook_ = nullptr;
    TAutoClose* previous_ = nullptr;
};
