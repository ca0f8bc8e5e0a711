/*
 * Builds the detailed view's tab pages and their contents. DialogPageKinds picks the tabs, and
 * FirstPageIndex picks the tab to open on. Each TDialogPage creates a child dialog from its kind's
 * template inside the tab control. During that creation, Proc stores the object in the window and
 * runs Initialise, which fills the header and content controls and lays them out. List pages read
 * their column widths from the geometry file and write them back in the destructor. A double-click
 * or Enter on a call-stack row sends that row's location to the mailslots.
 */
#include "crash/dialogs/exception/dialog_pages_win.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <span>
#include <cstdlib>
#include <cstring>

#include "crash/dialogs/exception/dialog_layout.h"
#include "crash/dialogs/exception/dialog_rich_text.h"
#include "crash/dialogs/list_view/list_view_items_win.h"

namespace {

// Every page template has a header static and one content control under these IDs. Depending on
// the kind, the content control is rich text, plain text or a list view.
constexpr int idHeader = 102;
constexpr int idContent = 103;

struct TColumn {
    TMessageType Title;
    const char* Key;
    int Width;
    int Format;
};

// Titles and defaults are paired by index up to the shorter list, so the Modules path column takes
// the key and width listed last. Kinds other than the two list pages get no columns, so nothing is
// inserted or stored for them.
std::vector<TColumn> ColumnsOf(TDialogPageKind kind) {
    struct TTitle {
        TMessageType Title;
        int Format;
    };
    static constexpr TTitle kStack[] = {
        {mtCallStack_Address, LVCFMT_LEFT}, {mtCallStack_Name, LVCFMT_LEFT},      {mtCallStack_Unit, LVCFMT_LEFT},
        {mtCallStack_Class, LVCFMT_LEFT},   {mtCallStack_Procedure, LVCFMT_LEFT}, {mtCallStack_Line, LVCFMT_RIGHT},
    };
    static constexpr TTitle kModules[] = {
        {mtModules_Handle, LVCFMT_LEFT},   {mtModules_Name, LVCFMT_LEFT},         {mtModules_Description, LVCFMT_LEFT},
        {mtModules_Version, LVCFMT_RIGHT}, {mtModules_Size, LVCFMT_RIGHT},        {mtModules_LastModified, LVCFMT_LEFT},
        {mtModules_Path, LVCFMT_LEFT},
    };
    std::vector<TColumn> columns;
    auto add = [&](std::span<const TTitle> titles, const std::vector<TColumnDefault>& defaults) {
        for (std::size_t i = 0; i < titles.size() && i < defaults.size(); ++i)
            columns.push_back({titles[i].Title, defaults[i].Key, defaults[i].Width, titles[i].Format});
    };
    if (kind == TDialogPageKind::CallStack) add(kStack, CallStackColumnDefaults());
    if (kind == TDialogPageKind::Modules) add(kModules, ModulesColumnDefaults());
    return columns;
}

const char* TemplateOf(TDialogPageKind kind) {
    switch (kind) {
        case TDialogPageKind::General: return "BB_TAB_GENERAL";
        case TDialogPageKind::CallStack: return "BB_TAB_CALLSTACK";
        case TDialogPageKind::Modules: return "BB_TAB_MODULESLIST";
        case TDialogPageKind::Cpu: return "BB_TAB_CPU";
        case TDialogPageKind::CustomData: return "BB_TAB_CUSTOMDATA";
    }
    return "";
}

TMessageType HeaderOf(TDialogPageKind kind) {
    switch (kind) {
        case TDialogPageKind::General: return mtDialog_GeneralHeader;
        case TDialogPageKind::CallStack: return mtDialog_CallStackHeader;
        case TDialogPageKind::Modules: return mtDialog_ModulesHeader;
        case TDialogPageKind::Cpu: return mtDialog_CPUHeader;
        case TDialogPageKind::CustomData: return mtDialog_CustomDataHeader;
    }
    return mtDialog_GeneralHeader;
}

struct TStreamSource {
    const std::string* Text;
    std::size_t Position;
};

// Rich edit calls this repeatedly until it reports zero bytes read. Once Position reaches the end
// of the text, n is 0 and the stream ends. Returning 0 reports no error.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
    auto* source = reinterpret_cast<TStreamSource*>(cookie);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), source->Text->size() - source->Position);
    std::memcpy(buffer, source->Text->data() + source->Position, n);
    source->Position += n;
    *read = static_cast<LONG>(n);
    return 0;
}

void LoadRichText(HWND box, const std::string& rtf) {
    // The source lives on this stack frame. That is enough, because EM_STREAMIN reads the whole
    // stream before SendMessage returns.
    TStreamSource source{&rtf, 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = &ReadStream;
    SendMessageA(box, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    SendMessageA(box, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
}

// Edit controls break lines only at CR LF. Example: "a\nb\r\nc" becomes "a\r\nb\r\nc", and LFs
// that already have a CR are left alone.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

std::vector<TDialogPageKind> DialogPageKinds(const TBeaconModuleOptions& options, bool customData) {
    std::vector<TDialogPageKind> kinds{TDialogPageKind::General, TDialogPageKind::CallStack};
    // The order of pushes matches FirstPageIndex, which reduces the index for each of the modules
    // and CPU tabs left out.
    if (options.LogOptions().Contains(loSaveModulesSection)) kinds.push_back(TDialogPageKind::Modules);
    if (options.LogOptions().Contains(loSaveCPUSection)) kinds.push_back(TDialogPageKind::Cpu);
    if (customData) kinds.push_back(TDialogPageKind::CustomData);
    return kinds;
}

TMessageType PageCaption(TDialogPageKind kind) {
    switch (kind) {
        case TDialogPageKind::General: return mtDialog_GeneralCaption;
        case TDialogPageKind::CallStack: return mtDialog_CallStackCaption;
        case TDialogPageKind::Modules: return mtDialog_ModulesCaption;
        case TDialogPageKind::Cpu: return mtDialog_CPUCaption;
        case TDialogPageKind::CustomData: return mtDialog_CustomDataCaption;
    }
    return mtDialog_GeneralCaption;
}

// The foreground tab's enum value is taken as its position in the full list of tabs. Example: a
// tab after CPU with the modules section not saved moves one place left. A value past ftCustom, or
// custom data with none, opens on general.
int FirstPageIndex(const TBeaconModuleOptions& options, bool customData, int tabCount) {
    TForegroundType tab = options.ForegroundTab();
    if (tab > ftCustom) tab = ftGeneral;
    if (tab == ftCustom && !customData) tab = ftGeneral;
    int index = static_cast<int>(tab);
    if (tab > ftModules && !options.LogOptions().Contains(loSaveModulesSection)) --index;
    if (tab > ftCPU && !options.LogOptions().Contains(loSaveCPUSection)) --index;
    // Any index outside the tabs actually made falls back to the first tab.
    return index >= 0 && index < tabCount ? index : 0;
}

TDialogPage::TDialogPage(TDialogPageKind kind, HWND tabs, TDialogPageContent content)
    : kind_(kind), content_(std::move(content)) {
    // WM_INITDIALOG arrives inside this call, so Proc sets window_ and runs Initialise before
    // construction ends. For that reason content_ must already be moved in. If creation fails,
    // window_ is null and every other method is skipped or does nothing.
    window_ = CreateDialogParamA(content_.Resources, TemplateOf(kind), tabs, &TDialogPage::Proc,
                                 reinterpret_cast<LPARAM>(this));
    if (window_) ShowWindow(window_, SW_SHOW);
}

TDialogPage::~TDialogPage() {
    if (!window_) return;
    // Column widths are read from the live list, so they are stored before the items are dropped
    // and the window is destroyed.
    StoreColumnWidths();
    items_.reset();
    DestroyWindow(window_);
}

void TDialogPage::FitInto(HWND tabs) {
    if (!window_) return;
    RECT r;
    GetClientRect(tabs, &r);
    // With FALSE, the tab control's client rectangle becomes its display area below the tabs. The
    // page is a child of the tab control, so these coordinates place it directly.
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

void TDialogPage::LayoutControls() {
    RECT r;
    GetClientRect(window_, &r);
    // The header is as high as the caption font's text plus 4, or 16 when no fonts are given. The
    // content control fills the rest, with its width and height clamped at 0 for tiny pages.
    const int header = content_.Fonts ? MeasureText(content_.Fonts->Caption, "Ag").cy + 4 : 16;
    SetWindowPos(GetDlgItem(window_, idHeader), nullptr, 4, 3, std::max<int>(0, r.right - 8), header, SWP_NOZORDER);
    SetWindowPos(GetDlgItem(window_, idContent), nullptr, 4, header + 6, std::max<int>(0, r.right - 8),
                 std::max<int>(0, r.bottom - header - 10), SWP_NOZORDER);
}

void TDialogPage::Initialise() {
    // Fonts, Options and this kind's data pointer are dereferenced without a check, so
    // TDialogPageContent must carry them for the kinds shown.
    const TDialogFonts& fonts = *content_.Fonts;
    HWND header = GetDlgItem(window_, idHeader);
    HWND box = GetDlgItem(window_, idContent);
    SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Caption), FALSE);
    SetWindowTextA(header, content_.Options->GetCustomizedTexts(HeaderOf(kind_)).c_str());
    switch (kind_) {
        case TDialogPageKind::General:
            SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Fixed), FALSE);
            LoadRichText(box, GeneralPageRtf(content_.Report->General, fonts.Charset, fonts.FixedName, fonts.BodySize));
            break;
        case TDialogPageKind::Cpu: {
            SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Fixed), FALSE);
            // The pixel width of 21 hyphens in the fixed font is passed to CpuPageRtf along with
            // the text.
            const int hyphens = MeasureText(fonts.Fixed, std::string(21, '-')).cx;
            LoadRichText(box, CpuPageRtf(content_.Report->Cpu, fonts.Charset, fonts.FixedName, fonts.BodySize, hyphens));
            break;
        }
        case TDialogPageKind::CustomData:
            SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.Fixed), FALSE);
            SetWindowTextA(box, WithCrLf(*content_.CustomData).c_str());
            break;
        case TDialogPageKind::CallStack:
            FillList(*content_.CallStackRows);
            break;
        case TDialogPageKind::Modules:
            FillList(*content_.ModuleRows);
            break;
    }
    LayoutControls();
}

void TDialogPage::FillList(const std::vector<TDialogListRow>& rows) {
    HWND list = GetDlgItem(window_, idContent);
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(content_.Fonts->List), FALSE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    ListView_SetBkColor(list, RGB(255, 255, 255));
    ListView_SetTextBkColor(list, RGB(255, 255, 255));
    ListView_SetTextColor(list, RGB(0, 0, 0));
    int index = 0;
    for (const TColumn& c : ColumnsOf(kind_)) {
        std::string title = content_.Options->GetCustomizedTexts(c.Title);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = c.Format;
        // A width stored under the column's key wins over the default.
        column.cx = ReadIniInt(c.Key).value_or(c.Width);
        // title stays alive until LVM_INSERTCOLUMNA returns, which is how long the column text
        // pointer is used.
        column.pszText = title.data();
        SendMessageA(list, LVM_INSERTCOLUMNA, index++, reinterpret_cast<LPARAM>(&column));
    }
    items_ = std::make_unique<TListViewItems>(list);
    // Redraw is switched off while rows are added, and switched back on once all are in.
    items_->SetRedrawState(false);
    for (const TDialogListRow& row : rows) items_->AddRow(row.Texts, row.GroupCaption, row.Group, row.Data, row.Image);
    items_->SetRedrawState(true);
}

void TDialogPage::StoreColumnWidths() {
    HWND list = GetDlgItem(window_, idContent);
    int index = 0;
    // Indices advance in the same column order as FillList, so each key gets back its own column's
    // width.
    for (const TColumn& c : ColumnsOf(kind_))
        WriteIniInt(c.Key, static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, index++, 0)));
}

void TDialogPage::Activated(int row) {
    if (kind_ != TDialogPageKind::CallStack || !items_ || row < 0) return;
    const TListViewItemRec* rec = items_->GetItemParam(row);
    // Group and separator rows carry no location and are ignored. Only the row's texts are copied
    // for sending.
    if (!rec || rec->group || rec->separator) return;
    TDialogListRow location;
    location.Texts = rec->texts;
    SendLocationToMailslots(location);
}

INT_PTR CALLBACK TDialogPage::Proc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no object stored yet and return FALSE.
    auto* self = reinterpret_cast<TDialogPage*>(GetWindowLongPtrA(page, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<TDialogPage*>(lParam);
        SetWindowLongPtrA(page, DWLP_USER, lParam);
        self->window_ = page;
        self->Initialise();
        // FALSE leaves the keyboard focus where it is instead of moving it to the page.
        return FALSE;
    }
    if (!self) return FALSE;
    switch (msg) {
        case WM_SIZE:
            self->LayoutControls();
            return TRUE;
        case WM_CTLCOLORDLG:
            // The returned brush paints the page's background.
            return reinterpret_cast<INT_PTR>(self->content_.Back);
        case WM_CTLCOLORSTATIC:
            // Only the header static draws transparently on the page brush; other statics keep the
            // default colours.
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(page, idHeader)) {
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                return reinterpret_cast<INT_PTR>(self->content_.Back);
            }
            return FALSE;
        case WM_DRAWITEM:
            if (self->items_) {
                self->items_->DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            return FALSE;
        case WM_COMMAND:
            // Every command on the page, whatever the control, is reported as input.
            if (self->content_.OnInput) self->content_.OnInput();
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // Custom-draw notifications come with painting, not with the user, so they don't count
            // as input. Returning FALSE keeps the default drawing.
            if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) return FALSE;
            if (self->content_.OnInput) self->content_.OnInput();
            if (header->idFrom != idContent || !self->items_) return FALSE;
            if (header->code == static_cast<UINT>(NM_CLICK) || header->code == static_cast<UINT>(NM_DBLCLK)) {
                const auto* item = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                if (item->iItem < 0) return FALSE;
                const bool activate = header->code == static_cast<UINT>(NM_DBLCLK);
                // A single click passes true as the last argument and a double click passes false.
                // Only the double click goes on to Activated.
                self->items_->ClickOnItem(item->iItem, item->ptAction, !activate);
                if (activate) self->Activated(item->iItem);
            } else if (header->code == static_cast<UINT>(LVN_KEYDOWN) &&
                       reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_RETURN) {
                // Enter acts on the focused row. The top-left of its bounds stands in for the
                // click point.
                const int row = static_cast<int>(SendMessageA(header->hwndFrom, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
                if (row >= 0) {
                    RECT r{};
                    r.left = LVIR_BOUNDS;
                    SendMessageA(header->hwndFrom, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
                    self->items_->ClickOnItem(row, POINT{r.left, r.top}, false);
                    self->Activated(row);
                }
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

int SendLocationToMailslots(const TDialogListRow& row) {
    // Module, unit, class and procedure as zero-ended texts in fixed fields,
    // then the line number: 376 bytes.
    struct TLocationRecord {
        char Module[64];
        char Unit[64];
        char Class[64];
        char Procedure[180];
        std::uint32_t Line;
    };
    static_assert(sizeof(TLocationRecord) == 376);
    TLocationRecord record{};
    // The record is zeroed and at most size - 1 bytes are copied, so every field stays zero-ended.
    // Missing columns leave their fields empty.
    auto put = [&](char* field, std::size_t size, std::size_t column) {
        if (column < row.Texts.size()) std::strncpy(field, row.Texts[column].c_str(), size - 1);
    };
    put(record.Module, sizeof record.Module, 1);
    put(record.Unit, sizeof record.Unit, 2);
    put(record.Class, sizeof record.Class, 3);
    put(record.Procedure, sizeof record.Procedure, 4);
    // Column 0 isn't sent. The line is parsed as decimal, so a missing or non-numeric column gives
    // 0.
    record.Line = row.Texts.size() > 5 ? static_cast<std::uint32_t>(std::strtoul(row.Texts[5].c_str(), nullptr, 10)) : 0;
    int received = 0;
    // Each of the four slot names is tried. Names that don't open are skipped, and only a write of
    // the whole record counts as received.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "\\\\.\\mailslot\\Bugbeacon" + std::to_string(i);
        HANDLE slot = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (slot == INVALID_HANDLE_VALUE) continue;
        DWORD written = 0;
        if (WriteFile(slot, &record, sizeof record, &written, nullptr) && written == sizeof record) ++received;
        CloseHandle(slot);
    }
    return received;
}
