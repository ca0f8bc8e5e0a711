#pragma once
// The application object: title, forms, message loop and the two error
// procedures that every escaping error goes through.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/form_win.h"

class Exception;

class TApplication : public TObject {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the common controls and the shell's COM services.
    void Initialize();

    const std::string& Title() const { return title_; }
    void SetTitle(std::string_view title);
    // The application's own hidden window, owner of the forms.
    HWND Handle() const { return handle_; }

    // Creates a form; the first one becomes the main form.
    template <class F>
    F* CreateForm() {
        auto form = std::make_unique<F>();
        F* f = form.get();
        forms_.push_back(std::move(form));
        if (!mainForm_) mainForm_ = f;
        f->AfterConstruction();
        return f;
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();
    void Minimize();

    // A message box owned by the active window of the application.
    int MessageBox(std::string_view text, std::string_view caption, unsigned flags);

    // The message loop's handler for an error escaping an event handler:
    // called inside the catch, it reads the current exception. EAbort is
    // silent; others go to OnException or ShowException.
    void HandleException(TObject* sender);
    // Shows an error in a message box captioned with the title.
    void ShowException(const Exception& e);

    std::function<void(TObject* sender, const Exception& e)> OnException;

private:
    bool ProcessMessage(MSG& msg);

    HWND handle_ = nullptr;
    std::string title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;
