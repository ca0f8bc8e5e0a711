/*
 * Implements the list views' grouping rules without any window. TRowNesting carries a level and
 * the previous row's index from one Next call to the next, so rows must be fed in list order.
 * Removed keeps that index in step when rows are deleted.
 */
#include "crash/dialogs/list_view/group_rows.h"

#include <algorithm>

namespace {
bool Blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c <= ' '; });
}
}  // namespace

bool IsSeparatorRow(const std::vector<std::string>& texts, bool group) {
    return !group && std::all_of(texts.begin(), texts.end(), Blank);
}

TRowNesting::TPlace TRowNesting::Next(bool group, bool separator, int index) {
    if (group) ++level_;
    if (separator) level_ = 0;
    // Example: a group, a group, then a plain row get levels 1, 2 and 2, so the second group and
    // the plain row are indented, each with the row before it as parent.
    TPlace place{!separator && level_ >= 2, previous_};
    previous_ = separator ? -1 : index;
    return place;
}

void TRowNesting::Removed(int index) {
    if (previous_ == index)
        previous_ = -1;
    else if (previous_ > index)
        --previous_;
}

std::vector<TVisibilityChange> ToggleGroup(std::vector<TGroupRowFlags>& rows, int group) {
    std::vector<TVisibilityChange> changes;
    if (group < 0 || group >= static_cast<int>(rows.size()) || !rows[group].group) return changes;
    const bool show = rows[group].expanded = !rows[group].expanded;
    for (int i = group + 1; i < static_cast<int>(rows.size()) && !rows[i].separator; ++i) {
        TGroupRowFlags& row = rows[i];
        if (row.visible != show) changes.push_back({i, show});
        row.visible = show;
        // A folded group row is shown, but the rows under it are not reached.
        if (show && row.group && !row.expanded) break;
    }
    return changes;
}

bool OnGroupSign(int x, int y, int signLeft) {
    return x >= signLeft + 2 && x <= signLeft + 12 && y >= 2 && y <= 12;
}
