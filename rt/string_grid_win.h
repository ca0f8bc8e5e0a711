#pragma once
// A one-column grid of text rows, not editable: the user selects the current
// row with the mouse or the keys. Its window text is its rows joined by
// CR LF, and it answers LB_GETCOUNT, LB_GETCURSEL and LB_SETCURSEL, so that
// assistive tools and other processes can read it.
#include <functional>
#include <string>
#include <vector>

#include "rt/control_win.h"

class TStringGrid : public TWinControl {
public:
    TStringGrid(TWinControl* parent, int id, int left, int top, int width, int height, int colWidth = 64,
                int rowHeight = 24);

    int RowCount() const { return static_cast<int>(cells_.size()); }
    // At least one row; new rows are empty.
    void SetRowCount(int count);
    // The current row.
    int Row() const { return row_; }
    void SetRow(int row);
    const std::string& Cell(int row) const { return cells_.at(static_cast<std::size_t>(row)); }
    void SetCell(int row, std::string text);

    int TopRow() const { return top_; }
    int VisibleRowCount() const;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) override;

private:
    static constexpr int kLineWidth = 1;
    int Pitch() const { return rowHeight_ + kLineWidth; }
    void MoveTo(int row);
    void ScrollTo(int top);
    void UpdateScrollBar();
    void Changed();
    std::string AllText() const;

    std::vector<std::string> cells_{std::string()};
    int row_ = 0;
    int top_ = 0;
    int colWidth_;
    int rowHeight_;
};
