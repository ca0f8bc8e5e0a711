#pragma once
// Thin wrappers over Win32 windows: a control holds its window handle and
// sends the messages it takes.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "rt/object.h"

class TWinControl;
class TGraphicControl;

// The framework's routines whose handler catches what escapes an event
// handler and passes it to the application's HandleException (the window
// procedure, the message loop, a form's creation and closing): together
// they are the application's outermost loop.
std::vector<const void*> MessageLoopRoutines();

class TControl : public TObject {
public:
    TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    ~TControl() override;

    HWND Handle() const { return handle_; }
    int Id() const;
    TWinControl* Parent() const { return parent_; }

    void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const;  // relative to the parent's client area
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    virtual std::string Text() const;
    virtual void SetText(std::string_view text);
    void SetFocus();
    bool Focused() const;

    // WM_COMMAND and WM_NOTIFY sent by this control to its parent.
    virtual void Notify(int code) { (void)code; }
    virtual LRESULT NotifyEx(NMHDR* header) {
        (void)header;
        return 0;
    }

    // The runtime object of one of its windows, or null.
    static TControl* FromHandle(HWND handle);

protected:
    // Creates a window of a system class as a child of `parent`.
    void CreateChild(TWinControl* parent, int id, const char* windowClass, std::string_view text, DWORD style,
                     DWORD exStyle, int left, int top, int width, int height);
    void Attach(HWND handle);
    void Detach();

    HWND handle_ = nullptr;
    TWinControl* parent_ = nullptr;
};

// A window of the runtime's own class: it receives its messages through
// WndProc, behind a barrier that hands every escaping exception to the
// application's error handling.
class TWinControl : public TControl {
public:
    HFONT Font() const { return font_; }
    void SetFont(HFONT font);

    void AddGraphic(TGraphicControl* graphic) { graphics_.push_back(graphic); }

protected:
    static void RegisterWindowClass(const char* className, UINT classStyle, int backgroundColor);
    void CreateOwn(HWND parentWindow, TWinControl* parent, int id, const char* className, std::string_view text,
                   DWORD style, DWORD exStyle, int left, int top, int width, int height);

    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Paints the client area; the default draws the graphic controls.
    virtual void Paint(HDC dc);

    HFONT font_ = nullptr;

private:
    friend std::vector<const void*> MessageLoopRoutines();
    static LRESULT CALLBACK StdWndProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
    std::vector<TGraphicControl*> graphics_;
};

// A control without a window of its own, drawn by its parent.
class TGraphicControl : public TObject {
public:
    TGraphicControl(TWinControl* parent, int left, int top, int width, int height);
    virtual void Paint(HDC dc) = 0;

protected:
    RECT bounds_;
};
