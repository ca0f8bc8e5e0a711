/*
 * Keeps one record per row, owned in rows_, and shows the visible records in an owner-drawn list
 * view whose item parameter points back at the record. AddRow places each record through
 * TRowNesting. ClickOnItem runs ToggleGroup on flags copied from the records, then inserts or
 * deletes list view rows to match. DrawItem paints a row from its record and notes the offset
 * between the painted rectangle and the item bounds, which ClickOnItem needs to hit-test the sign.
 * InitializeData runs lazily on the first add or paint: it reads the column alignments, sizes the
 * indent and makes the bold caption font.
 */
#include "crash/dialogs/list_view/list_view_items_win.h"

#include <commctrl.h>

#include <algorithm>

#include "crash/dialogs/draw_bmp_win.h"

namespace {
constexpr int kMinIndent = 14;
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
// Same order as TListViewImage, so a record's image value indexes images_ and the image list
// alike.
const char* const kImageNames[4] = {"BB_DLL", "BB_BPL", "BB_VCL", "BB_PAS"};

void Fill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    RECT r{left, top, right, bottom};
    // Empty or inverted rectangles are skipped, so narrow rows never get a fill.
    if (right > left && bottom > top) FillRect(dc, &r, brush);
}
}  // namespace

// Every brush made here is deleted by the destructor.
TListViewItems::TListViewItems(HWND list)
    : list_(list),
      selected_(CreateSolidBrush(RGB(204, 216, 241))),
      unselected_(CreateSolidBrush(RGB(255, 255, 255))),
      focusActive_(CreateSolidBrush(RGB(49, 106, 197))),
      focusInactive_(CreateSolidBrush(RGB(152, 181, 226))),
      groupBand_(CreateSolidBrush(RGB(123, 164, 224))),
      gridLine_(CreateSolidBrush(RGB(206, 203, 194))) {
    // The image list is ours: the list view must not destroy it with itself.
    SetWindowLongA(list_, GWL_STYLE, GetWindowLongA(list_, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    // Only to make room for an image in each row; the rows paint their
    // images themselves.
    imageList_ = ImageList_Create(16, 16, ILC_COLOR24, 4, 0);
    for (int i = 0; i < 4; ++i) {
        images_[i] = LoadReporterBitmap(kImageNames[i]);
        ImageList_Add(imageList_, images_[i], nullptr);
    }
    plus_ = LoadReporterBitmap("BB_PLUS");
    minus_ = LoadReporterBitmap("BB_MINUS");
    // Without this, owner-drawn rows would get no room reserved for an image.
    SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(imageList_));
}

TListViewItems::~TListViewItems() {
    if (IsWindow(list_)) {
        // The rows point at records that are about to go.
        SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
        // The image list is detached before it is destroyed below, so a list view that outlives
        // this object holds no stale handle.
        SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    }
    ImageList_Destroy(imageList_);
    for (HBITMAP b : images_) DeleteObject(b);
    DeleteObject(plus_);
    DeleteObject(minus_);
    for (HBRUSH b : {selected_, unselected_, focusActive_, focusInactive_, groupBand_, gridLine_}) DeleteObject(b);
    if (boldFont_) DeleteObject(boldFont_);
}

void TListViewItems::InitializeData() {
    initialized_ = true;
    alignments_.clear();
    HWND header = reinterpret_cast<HWND>(SendMessageA(list_, LVM_GETHEADER, 0, 0));
    // With no header there are zero columns, and later code treats an empty alignments_ as one
    // left-aligned column.
    const int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int c = 0; c < columns; ++c) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        SendMessageA(header, HDM_GETITEMA, c, reinterpret_cast<LPARAM>(&item));
        const int justify = item.fmt & HDF_JUSTIFYMASK;
        alignments_.push_back(justify == HDF_RIGHT ? DT_RIGHT : justify == HDF_CENTER ? DT_CENTER : DT_LEFT);
    }

    HFONT font = reinterpret_cast<HFONT>(SendMessageA(list_, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = GetDC(list_);
    HGDIOBJ old = SelectObject(dc, font);
    indentText_.clear();
    SIZE size{};
    // Spaces are added until they measure at least kMinIndent pixels, or until there are
    // kMinIndent of them. Example: with 4-pixel spaces, four spaces measure 16, so indentStep_ is
    // 16.
    do {
        indentText_ += ' ';
        GetTextExtentPoint32A(dc, indentText_.data(), static_cast<int>(indentText_.size()), &size);
    } while (size.cx < kMinIndent && indentText_.size() < kMinIndent);
    indentStep_ = std::max<int>(size.cx, kMinIndent);
    SelectObject(dc, old);
    ReleaseDC(list_, dc);

    LOGFONTA lf{};
    GetObjectA(font, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    // InitializeData can run again, so the previous bold font is freed first.
    if (boldFont_) DeleteObject(boldFont_);
    boldFont_ = CreateFontIndirectA(&lf);
}

TListViewItemRec* TListViewItems::AddRow(std::vector<std::string> texts, std::string caption, bool group,
                                         std::intptr_t data, int image) {
    if (!initialized_) InitializeData();
    auto rec = std::make_unique<TListViewItemRec>();
    rec->list = list_;
    rec->image = image;
    rec->data = data;
    rec->group = group;
    rec->caption = std::move(caption);
    rec->separator = IsSeparatorRow(texts, group);
    // Count() here is the index the new record will have once it is pushed.
    const auto place = nesting_.Next(group, rec->separator, Count());
    if (place.indent) {
        rec->indent = true;
        // A row that must be indented but has no texts gets an empty first text to carry the
        // indent spaces.
        if (texts.empty()) texts.emplace_back();
        texts[0] = indentText_ + texts[0];
    }
    rec->texts = std::move(texts);
    // The nesting gives an index, which is turned into a pointer here; Delete re-links these
    // pointers when a record goes.
    rec->parent = place.parent >= 0 ? rows_[place.parent].get() : nullptr;
    rows_.push_back(std::move(rec));
    // New records always go at the end of the list view.
    InsertItem(rows_.back().get(), -1);
    return rows_.back().get();
}

int TListViewItems::InsertItem(TListViewItemRec* rec, int position) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | (rec->image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = position < 0 ? static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)) : position;
    item.pszText = const_cast<char*>(rec->texts.empty() ? "" : rec->texts[0].c_str());
    item.iImage = rec->image;
    // The record pointer rides in lParam, so each record must outlive its list view row. That is
    // why the destructor and Clear empty the list view.
    item.lParam = reinterpret_cast<LPARAM>(rec);
    const int row = static_cast<int>(SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) return row;
    const int columns = std::max<int>(1, static_cast<int>(alignments_.size()));
    // Texts beyond the column count are kept in the record but never shown.
    for (int c = 1; c < columns && c < static_cast<int>(rec->texts.size()); ++c) {
        LVITEMA sub{};
        sub.iSubItem = c;
        sub.pszText = const_cast<char*>(rec->texts[c].c_str());
        SendMessageA(list_, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    }
    return row;
}

void TListViewItems::DeleteItem(int row) { SendMessageA(list_, LVM_DELETEITEM, row, 0); }

void TListViewItems::RedrawItems(int first, int last) { SendMessageA(list_, LVM_REDRAWITEMS, first, last); }

TListViewItemRec* TListViewItems::GetItem(int index) const {
    return index >= 0 && index < Count() ? rows_[index].get() : nullptr;
}

TListViewItemRec* TListViewItems::GetItemParam(int row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<TListViewItemRec*>(item.lParam);
}

int TListViewItems::RowOf(const TListViewItemRec* rec) const {
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(rec);
    // Starting from -1 searches the whole list; a folded-away record gives -1.
    return static_cast<int>(SendMessageA(list_, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

int TListViewItems::IndexOf(const TListViewItemRec* rec) const {
    for (int i = 0; i < Count(); ++i)
        if (rows_[i].get() == rec) return i;
    return -1;
}

// Out-of-range indices are ignored.
void TListViewItems::Delete(int index) {
    TListViewItemRec* rec = GetItem(index);
    if (!rec) return;
    const int row = RowOf(rec);
    if (row >= 0) DeleteItem(row);
    for (auto& other : rows_)
        if (other->parent == rec) other->parent = rec->parent;
    nesting_.Removed(index);
    rows_.erase(rows_.begin() + index);
}

void TListViewItems::Clear() {
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
    nesting_.Reset();
}

int TListViewItems::SignLeft(const TListViewItemRec& rec, bool firstRow) const {
    // Group rows after the first whose data is 0 (the grey-captioned ones) have their sign one
    // indent step to the right.
    return !firstRow && rec.data == 0 ? indentStep_ : 0;
}

bool TListViewItems::ClickOnItem(int row, POINT point, bool onSignOnly) {
    TListViewItemRec* rec = GetItemParam(row);
    if (!rec || !rec->group) return false;
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (!SendMessageA(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds))) return false;
    // The sign is hit where it is painted: in the row as the owner-draw
    // request gives it (Wine's lies 2 pixels right of the item bounds), and
    // moved with a grey caption.
    const int x = point.x - bounds.left - paintShift_.x, y = point.y - bounds.top - paintShift_.y;
    if (onSignOnly && !OnGroupSign(x, y, SignLeft(*rec, row == 0))) return false;

    // ToggleGroup works on plain flags copied from the records; its changes are then applied both
    // to the records and to the list view rows.
    const int group = IndexOf(rec);
    std::vector<TGroupRowFlags> flags;
    flags.reserve(rows_.size());
    for (const auto& r : rows_) flags.push_back({r->group, r->separator, r->expanded, r->visible});
    const auto changes = ToggleGroup(flags, group);
    rec->expanded = flags[group].expanded;

    // Many rows may be inserted or deleted at once, so painting is paused until all are done.
    SetRedrawState(false);
    for (const auto& change : changes) {
        TListViewItemRec* target = rows_[change.index].get();
        if (change.visible) {
            // Rows in the list keep the records' order: it goes after the
            // shown rows between the group and itself.
            int position = row + 1;
            // Example: group at list row 5 and record 10; showing record 13 while records 11 and
            // 12 are already visible gives 5 + 1 + 2 = 8. This count works only because each
            // target's visible flag is set right after it is inserted.
            for (int i = group + 1; i < change.index; ++i) position += rows_[i]->visible ? 1 : 0;
            InsertItem(target, position);
        } else {
            const int at = RowOf(target);
            if (at >= 0) DeleteItem(at);
        }
        target->visible = change.visible;
    }
    SetRedrawState(true);
    // Repaints the group row so its sign changes between plus and minus.
    RedrawItems(row, row);
    return true;
}

void TListViewItems::SetRedrawState(bool on) {
    SendMessageA(list_, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    // Turning redraw back on does not repaint by itself, so the whole list is invalidated.
    if (on) InvalidateRect(list_, nullptr, TRUE);
}

bool TListViewItems::DrawItem(const DRAWITEMSTRUCT* item) {
    // Requests for other controls return false, so the caller can pass them on.
    if (!item || item->CtlType != ODT_LISTVIEW || item->hwndItem != list_) return false;
    auto* rec = reinterpret_cast<const TListViewItemRec*>(item->itemData);
    // When itemData is zero, the record is read from the row's lParam instead.
    if (!rec) rec = GetItemParam(static_cast<int>(item->itemID));
    if (!rec) return false;
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (SendMessageA(list_, LVM_GETITEMRECT, item->itemID, reinterpret_cast<LPARAM>(&bounds)))
        paintShift_ = POINT{item->rcItem.left - bounds.left, item->rcItem.top - bounds.top};
    // Row 0 is treated as the first row: its caption is dark red and its sign is not shifted.
    DrawList(*rec, item->hDC, item->rcItem, item->itemID == 0, (item->itemState & ODS_SELECTED) != 0,
             (item->itemState & ODS_FOCUS) != 0);
    return true;
}

void TListViewItems::DrawList(const TListViewItemRec& rec, HDC dc, RECT row, bool firstRow, bool selected,
                              bool focused) {
    if (!initialized_) InitializeData();
    // Each paint brings a device context of its own: prepare every one.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(list_, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);

    // Indented rows start one indent step further right, plus a 2-pixel margin.
    const int left = row.left + (rec.indent ? indentStep_ : 0) + 2;
    Fill(dc, left, row.top, row.right, row.bottom, selected ? selected_ : unselected_);

    if (rec.group) {
        Fill(dc, left, row.bottom - 2, row.right, row.bottom, groupBand_);
        const int sign = row.left + SignLeft(rec, firstRow);
        SelectObject(dc, boldFont_ ? boldFont_ : font);
        // Dark red for the first row, navy when data is non-zero, grey otherwise.
        SetTextColor(dc, firstRow ? RGB(128, 0, 0) : rec.data ? RGB(0, 0, 128) : RGB(96, 96, 96));
        RECT text{sign + 15, row.top, row.right, row.bottom};
        DrawTextA(dc, rec.caption.c_str(), static_cast<int>(rec.caption.size()), &text, DT_LEFT | kTextFormat);
        // The 13 x 13 box sits one pixel right of and below the sign position, matching what
        // OnGroupSign hit-tests; the caption begins 15 pixels right, clear of the box.
        DrawBmp(dc, rec.expanded ? minus_ : plus_, sign + 1, row.top + 1, 13, 13);
    } else {
        if (rec.image >= 0 && rec.image < 4) {
            // Centred vertically. Example: a 20-pixel row gives top + 2; a row under 16 pixels
            // gives top + 0.
            const int y = row.top + std::max(0, static_cast<int>(row.bottom - row.top - 16) / 2);
            DrawBmp(dc, images_[rec.image], left, y, 16, 16);
        }
        SetTextColor(dc, RGB(0, 0, 0));
        const int columns = std::max<int>(1, static_cast<int>(alignments_.size()));
        int x = row.left;
        // Columns are laid out from the row's left edge using the list view's current widths. The
        // first column's text starts 20 pixels in to clear the image, and its indent comes from
        // the leading spaces, not from this x.
        for (int c = 0; c < columns; ++c) {
            const int width = static_cast<int>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, c, 0));
            if (c < static_cast<int>(rec.texts.size())) {
                RECT text{x + (c == 0 ? 20 : 6), row.top, x + width - (c == 0 ? 2 : 6), row.bottom};
                const UINT align = c < static_cast<int>(alignments_.size()) ? alignments_[c] : DT_LEFT;
                DrawTextA(dc, rec.texts[c].c_str(), static_cast<int>(rec.texts[c].size()), &text, align | kTextFormat);
            }
            x += width;
        }
        // Separator rows get no grid line, so sections look split.
        if (!rec.separator) Fill(dc, left, row.bottom - 1, row.right, row.bottom, gridLine_);
    }

    if (focused) {
        RECT frame{left, row.top, row.right, row.bottom};
        // The darker frame is drawn only when the row is selected and the list has keyboard focus.
        FrameRect(dc, &frame, selected && GetFocus() == list_ ? focusActive_ : focusInactive_);
    }
    // The device context is handed back as it was received.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}
