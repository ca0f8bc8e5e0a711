#pragma once
// The grouping rules of the reporter's list views, apart from any window:
// which rows are separators, how rows nest under group rows, and which rows
// a fold or an unfold hides or shows.
#include <string>
#include <vector>

// A non-group row whose texts are all blank after trimming.
bool IsSeparatorRow(const std::vector<std::string>& texts, bool group);

// Gives each appended row its place: a group row opens one more level, a
// separator closes them all; rows at level 2 or deeper are indented.
class TRowNesting {
public:
    struct TPlace {
        bool indent;
        int parent;  // index of the row before, -1 for none
    };
    TPlace Next(bool group, bool separator, int index);
    int Level() const { return level_; }
    void Reset() { *this = TRowNesting(); }
    // Row `index` was taken out of the list: later indices move down.
    void Removed(int index);

private:
    int level_ = 0;
    int previous_ = -1;
};

struct TGroupRowFlags {
    bool group = false;
    bool separator = false;
    bool expanded = true;
    bool visible = true;
};

struct TVisibilityChange {
    int index;
    bool visible;
};

// Flips the group row's expanded flag and sets the visibility of the rows
// that follow it, up to the next separator. Unfolding stops after showing a
// folded group row, whose own rows stay hidden. Returns the rows whose
// visibility changed, in list order.
std::vector<TVisibilityChange> ToggleGroup(std::vector<TGroupRowFlags>& rows, int group);

// Whether a point relative to a row's rectangle lies on its group sign, a
// box drawn 13 x 13 one pixel right of `signLeft` and one pixel below the
// top, of which the inner 11 x 11 is the sign.
bool OnGroupSign(int x, int y, int signLeft);
