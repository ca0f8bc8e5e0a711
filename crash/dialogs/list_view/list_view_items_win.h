#pragma once
// The rows of a crash-dialog list view: texts, images and groups that fold,
// painted by the reporter itself.
//
// Use: create a report list view (LVS_REPORT | LVS_OWNERDRAWFIXED, full-row
// select), add its columns, construct TListViewItems(list), call AddRow for
// each row; forward WM_DRAWITEM to DrawItem, NM_CLICK to
// ClickOnItem(row, point, true) and activation (NM_DBLCLK, LVN_ITEMACTIVATE,
// Enter) to ClickOnItem(row, point, false). The point is in list view
// coordinates. Destroy the object before or after the list view.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crash/dialogs/list_view/group_rows.h"

// Image indices of AddRow, in the order of the image list.
enum TListViewImage { liNone = -1, liDll = 0, liPackage = 1, liProgram = 2, liSource = 3 };

struct TListViewItemRec {
    HWND list = nullptr;
    std::vector<std::string> texts;
    int image = liNone;
    bool indent = false;
    std::intptr_t data = 0;
    bool group = false;
    bool expanded = true;
    bool separator = false;
    bool visible = true;
    std::string caption;
    TListViewItemRec* parent = nullptr;
};

class TListViewItems {
public:
    explicit TListViewItems(HWND list);
    ~TListViewItems();
    TListViewItems(const TListViewItems&) = delete;
    TListViewItems& operator=(const TListViewItems&) = delete;

    // Appends a row and shows it at the end of the list view. A group row
    // shows `caption`; its data value picks the caption colour.
    TListViewItemRec* AddRow(std::vector<std::string> texts, std::string caption, bool group, std::intptr_t data,
                             int image);
    // Shows a record at a list view position (-1: the end).
    int InsertItem(TListViewItemRec* rec, int position);
    // Removes list view row `row` (its record stays).
    void DeleteItem(int row);
    void RedrawItems(int first, int last);
    int Count() const { return static_cast<int>(rows_.size()); }
    TListViewItemRec* GetItem(int index) const;
    // The record shown at list view row `row`, null when none.
    TListViewItemRec* GetItemParam(int row) const;
    // Removes record `index` and its list view row.
    void Delete(int index);
    void Clear();

    // Folds or unfolds the group at list view row `row`; with `onSignOnly`
    // only a click on its sign does. True when it did.
    bool ClickOnItem(int row, POINT point, bool onSignOnly);

    // WM_DRAWITEM of the list view; true when it painted the row.
    bool DrawItem(const DRAWITEMSTRUCT* item);
    void DrawList(const TListViewItemRec& rec, HDC dc, RECT row, bool firstRow, bool selected, bool focused);

    void SetRedrawState(bool on);
    void InitializeData();

    int IndentStep() const { return indentStep_; }
    // Left of a group row's sign box relative to the row (the caption moves
    // with it).
    int SignLeft(const TListViewItemRec& rec, bool firstRow) const;

private:
    int RowOf(const TListViewItemRec* rec) const;
    int IndexOf(const TListViewItemRec* rec) const;

    HWND list_;
    std::vector<std::unique_ptr<TListViewItemRec>> rows_;
    bool initialized_ = false;
    HFONT boldFont_ = nullptr;
    std::string indentText_;
    int indentStep_ = 0;
    std::vector<UINT> alignments_;  // DT_LEFT, DT_RIGHT or DT_CENTER per column
    TRowNesting nesting_;
    POINT paintShift_{0, 0};  // painted row less its item bounds
    HBITMAP images_[4] = {};
    HBITMAP plus_ = nullptr;
    HBITMAP minus_ = nullptr;
    HIMAGELIST imageList_ = nullptr;
    HBRUSH selected_, unselected_, focusActive_, focusInactive_, groupBand_, gridLine_;
};
