/*
 * Draws a one-column list of text rows with a vertical scroll bar, and tracks the current row
 * (row_) and the first row shown (top_). Input messages become MoveTo or ScrollTo calls. Each ends
 * in Changed, which clamps top_ again, syncs the scroll bar and repaints. Rows sit Pitch pixels
 * apart: the row height plus one grid line. WndProc serves the window text and a few list-box
 * queries from the same cells.
 */
#include "rt/string_grid_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "rt/handle_win.h"

TStringGrid::TStringGrid(TWinControl* parent, int id, int left, int top, int width, int height, int colWidth,
                         int rowHeight)
    : colWidth_(colWidth), rowHeight_(rowHeight) {
    RegisterWindowClass("TStringGrid", CS_DBLCLKS, COLOR_WINDOW);
    CreateOwn(nullptr, parent, id, "TStringGrid", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL,
              WS_EX_CLIENTEDGE, left, top, width, height);
    UpdateScrollBar();
}

void TStringGrid::SetRowCount(int count) {
    // A count of 0 or less still leaves one row, so there is always a row for row_ to name.
    // Existing text is kept and new rows are empty.
    cells_.resize(static_cast<std::size_t>(std::max(count, 1)));
    row_ = std::min(row_, RowCount() - 1);
    Changed();
}

void TStringGrid::SetRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    MoveTo(row);
}

void TStringGrid::SetCell(int row, std::string text) {
    cells_.at(static_cast<std::size_t>(row)) = std::move(text);
    InvalidateRect(handle_, nullptr, TRUE);
}

int TStringGrid::VisibleRowCount() const {
    RECT r;
    GetClientRect(handle_, &r);
    // Only whole rows count: with rowHeight 24 (pitch 25) and a 110-pixel client, 110/25 gives 4.
    // A client shorter than one pitch still reports 1.
    return std::max(1, static_cast<int>(r.bottom / Pitch()));
}

void TStringGrid::MoveTo(int row) {
    row_ = std::clamp(row, 0, RowCount() - 1);
    // Scrolls only as far as needed to show the row: with top 0 and 4 visible rows, row 6 gives
    // top 3. A row above top_ becomes the new top.
    if (row_ < top_) top_ = row_;
    if (row_ >= top_ + VisibleRowCount()) top_ = row_ - VisibleRowCount() + 1;
    Changed();
}

void TStringGrid::ScrollTo(int top) {
    // The last valid top shows a full final page: 10 rows with 4 visible allow tops 0 to 6. With
    // fewer rows than fit, top stays 0.
    top_ = std::clamp(top, 0, std::max(0, RowCount() - VisibleRowCount()));
    Changed();
}

void TStringGrid::Changed() {
    top_ = std::clamp(top_, 0, std::max(0, RowCount() - VisibleRowCount()));
    UpdateScrollBar();
    InvalidateRect(handle_, nullptr, TRUE);
}

std::string TStringGrid::AllText() const {
    std::string s;
    for (int r = 0; r < RowCount(); ++r) {
        // Separators go only between rows, so there is no trailing CR LF, unlike JoinLines.
        if (r) s += "\r\n";
        s += Cell(r);
    }
    return s;
}

void TStringGrid::UpdateScrollBar() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // With nMax at the last row and nPage at the visible count, the thumb's highest position is
    // RowCount minus VisibleRowCount. That is the same limit ScrollTo and Changed put on top_.
    si.nMax = RowCount() - 1;
    si.nPage = static_cast<UINT>(VisibleRowCount());
    si.nPos = top_;
    SetScrollInfo(handle_, SB_VERT, &si, TRUE);
}

void TStringGrid::Paint(HDC dc) {
    RECT client;
    GetClientRect(handle_, &client);
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    // Deleted after the old pen is back in the DC.
    TScopedGdiObject linePen{CreatePen(PS_SOLID, 1, RGB(192, 192, 192))};
    HGDIOBJ oldPen = SelectObject(dc, linePen.Get());
    SetBkMode(dc, OPAQUE);
    const bool focused = GetFocus() == handle_;
    for (int r = top_, y = 0; r < RowCount() && y < client.bottom; ++r, y += Pitch()) {
        RECT cell{0, y, colWidth_, y + rowHeight_};
        // The current row is highlighted unless the grid has the focus, which
        // shows as a focus frame instead.
        const bool highlight = r == row_ && !focused;
        SetBkColor(dc, GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const std::string& text = cells_[static_cast<std::size_t>(r)];
        ExtTextOutA(dc, cell.left + 2, cell.top + 2, ETO_CLIPPED | ETO_OPAQUE, &cell, text.c_str(),
                    static_cast<UINT>(text.size()), nullptr);
        MoveToEx(dc, cell.left, cell.bottom, nullptr);
        // LineTo leaves out its end point, so the line runs one pixel past the right edge to meet
        // the vertical line at the corner.
        LineTo(dc, cell.right + kLineWidth, cell.bottom);
        MoveToEx(dc, cell.right, cell.top, nullptr);
        LineTo(dc, cell.right, cell.bottom);
        if (r == row_ && focused) DrawFocusRect(dc, &cell);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
}

LRESULT TStringGrid::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(handle_, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_WINDOW));
        return 1;
    }
    case WM_SIZE:
        Changed();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The current row is drawn as a highlight or as a focus frame depending on focus, so the
        // grid is redrawn whenever focus changes.
        InvalidateRect(handle_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Has the dialog manager pass arrow keys here instead of moving focus to another control.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ::SetFocus(handle_);
        int y = GET_Y_LPARAM(lParam);
        // Finds the row under the pointer. A click below the last row leaves the current row
        // unchanged.
        int r = top_ + y / Pitch();
        if (r < RowCount()) MoveTo(r);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_UP: MoveTo(row_ - 1); return 0;
        case VK_DOWN: MoveTo(row_ + 1); return 0;
        case VK_PRIOR: MoveTo(row_ - VisibleRowCount()); return 0;
        case VK_NEXT: MoveTo(row_ + VisibleRowCount()); return 0;
        case VK_HOME: MoveTo(0); return 0;
        case VK_END: MoveTo(RowCount() - 1); return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // One notch up (+120) scrolls three rows up and one notch down scrolls three rows down. A
        // partial delta below 120 divides to zero and does nothing.
        ScrollTo(top_ - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_VSCROLL:
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(top_ - 1); break;
        case SB_LINEDOWN: ScrollTo(top_ + 1); break;
        case SB_PAGEUP: ScrollTo(top_ - VisibleRowCount()); break;
        case SB_PAGEDOWN: ScrollTo(top_ + VisibleRowCount()); break;
        case SB_TOP: ScrollTo(0); break;
        // RowCount lies past the end; ScrollTo clamps it to the last valid top.
        case SB_BOTTOM: ScrollTo(RowCount()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(handle_, SB_VERT, &si);
            ScrollTo(si.nTrackPos);
            break;
        }
        }
        return 0;
    case LB_GETCOUNT:
        return RowCount();
    case LB_GETCURSEL:
        return row_;
    case LB_SETCURSEL:
        // Follows list-box rules: returns LB_ERR for an index outside the rows, otherwise the new
        // current row.
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= RowCount()) return LB_ERR;
        MoveTo(static_cast<int>(wParam));
        return row_;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(AllText().size());
    case WM_GETTEXT: {
        if (wParam == 0) return 0;
        std::string s = AllText();
        // wParam is the buffer size, counting the terminating null. With 5 and the text
        // "ab\r\ncd", 4 bytes are copied and 4 is returned.
        std::size_t n = std::min(s.size(), static_cast<std::size_t>(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), s.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    }
    return TWinControl::WndProc(msg, wParam, lParam);
}
