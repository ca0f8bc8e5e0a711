#pragma once
// A top-level window that holds controls.
#include <functional>
#include <string_view>

#include "rt/control_win.h"
#include "rt/handle_win.h"

class TButton;

class TForm : public TWinControl {
public:
    // A fixed-size form with a single border, the system menu and a minimise
    // box, its client area of the given size, centred on the screen. The font
    // is MS Sans Serif of 8 points.
    TForm(const char* className, std::string_view caption, int clientWidth, int clientHeight);
    ~TForm() override;

    std::function<void()> OnCreate;
    std::function<void()> OnClose;

    // Runs OnCreate; an error in it goes to the application's error handling
    // and the form is still usable.
    void AfterConstruction();
    void Show();
    // Runs OnClose, then ends the application (main form) or hides the form.
    void Close();

    // Enter presses this button unless the focus is on another push button.
    void SetDefaultButton(TButton* button);
    TButton* DefaultButton() const { return defaultButton_; }

    // Keyboard handling of the form's controls before dispatch: Enter for the
    // default button, Tab and the arrow keys between controls. True when the
    // message was used up.
    bool PreProcessMessage(MSG& msg);

    // The form that a window belongs to, or null.
    static TForm* FromWindow(HWND window);

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool PressDefaultButton();

    TButton* defaultButton_ = nullptr;
    HWND lastFocus_ = nullptr;
    TScopedGdiObject ownFont_;
};
