#pragma once
// The pages of the exception dialog's detailed view: one child dialog per
// tab, made from its template inside the tab control.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crash/dialogs/dialog_common_win.h"
#include "crash/dialogs/exception/dialog_rows.h"
#include "crash/report/assembly/report_text.h"
#include "crash/report/options.h"

class TListViewItems;

enum class TDialogPageKind { General, CallStack, Modules, Cpu, CustomData };

// The tabs in order: general, call stack, then modules and CPU when the
// report holds them, custom data when there is any.
std::vector<TDialogPageKind> DialogPageKinds(const TBeaconModuleOptions& options, bool customData);
TMessageType PageCaption(TDialogPageKind kind);
// The tab the dialog opens on: the options' foreground tab (custom data
// falls back to general when there is none), less one for each of the
// modules and CPU tabs left out before it; 0 when that is no tab.
int FirstPageIndex(const TBeaconModuleOptions& options, bool customData, int tabCount);

struct TDialogPageContent {
    const TBeaconModuleOptions* Options = nullptr;
    const TReportText* Report = nullptr;
    const std::string* CustomData = nullptr;
    const std::vector<TDialogListRow>* CallStackRows = nullptr;
    const std::vector<TDialogListRow>* ModuleRows = nullptr;
    const TDialogFonts* Fonts = nullptr;
    HBRUSH Back = nullptr;
    HINSTANCE Resources = nullptr;
    std::function<void()> OnInput;  // commands and notifications of the page
};

class TDialogPage {
public:
    TDialogPage(TDialogPageKind kind, HWND tabs, TDialogPageContent content);
    // Writes the list's column widths back and destroys the page.
    ~TDialogPage();
    TDialogPage(const TDialogPage&) = delete;
    TDialogPage& operator=(const TDialogPage&) = delete;

    // Fills the tab control's display area.
    void FitInto(HWND tabs);
    HWND Window() const { return window_; }
    TDialogPageKind Kind() const { return kind_; }

private:
    static INT_PTR CALLBACK Proc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    void Initialise();
    void FillList(const std::vector<TDialogListRow>& rows);
    void LayoutControls();
    void StoreColumnWidths();
    void Activated(int row);

    TDialogPageKind kind_;
    TDialogPageContent content_;
    HWND window_ = nullptr;
    std::unique_ptr<TListViewItems> items_;
};

// The call-stack entry's place as a development environment takes it: the
// record goes to every local mailslot "Bugbeacon0" to "Bugbeacon3" that
// opens. Returns how many received it.
int SendLocationToMailslots(const TDialogListRow& row);
