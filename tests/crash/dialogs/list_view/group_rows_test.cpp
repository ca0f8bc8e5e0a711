#include "crash/dialogs/list_view/group_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Rows written as letters: G a group row, r a plain row, S a separator.
std::vector<TGroupRowFlags> Rows(const std::string& shape) {
    std::vector<TGroupRowFlags> rows;
    for (char c : shape) rows.push_back({c == 'G', c == 'S', true, true});
    return rows;
}

// One letter per row: v visible, h hidden.
std::string Shown(const std::vector<TGroupRowFlags>& rows) {
    std::string s;
    for (const auto& r : rows) s += r.visible ? 'v' : 'h';
    return s;
}
}  // namespace

TEST(GroupRows, SeparatorsAreNonGroupRowsOfBlankTexts) {
    struct {
        std::vector<std::string> texts;
        bool group;
        bool separator;
    } cases[] = {
        {{"", "", ""}, false, true},
        {{" ", "\t", "  \r\n"}, false, true},
        {{}, false, true},
        {{"", "", ""}, true, false},
        {{"", "x", ""}, false, false},
        {{"00401000"}, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSeparatorRow(c.texts, c.group), c.separator);
}

TEST(GroupRows, NestingIndentsFromTheSecondLevelAndASeparatorEndsIt) {
    // G1 r G2 r r S G r: the second group opens level 2, so it and the rows
    // after it are indented until the separator.
    const std::string shape = "GrGrrSGr";
    const std::string indented = "__XXX___";
    const std::vector<int> parents = {-1, 0, 1, 2, 3, 4, -1, 6};
    TRowNesting nesting;
    for (int i = 0; i < static_cast<int>(shape.size()); ++i) {
        auto place = nesting.Next(shape[i] == 'G', shape[i] == 'S', i);
        EXPECT_EQ(place.indent, indented[i] == 'X') << i;
        EXPECT_EQ(place.parent, parents[i]) << i;
    }
    EXPECT_EQ(nesting.Level(), 1);
}

TEST(GroupRows, FoldingAndUnfoldingStopAtTheSeparator) {
    struct {
        const char* shape;
        std::vector<int> clicks;  // group rows clicked in turn
        const char* shown;        // visibility after the last click
        const char* lastChanges;  // rows changed by the last click
    } cases[] = {
        {"GrrSGr", {0}, "vhhvvv", "12"},
        {"GrrSGr", {0, 0}, "vvvvvv", "12"},
        {"GrrSGr", {4}, "vvvvvh", "5"},
        // A nested group is folded with its outer one.
        {"GrGrrSr", {0}, "vhhhhvv", "1234"},
        // Unfolding shows a folded nested group but not its rows.
        {"GrGrrSr", {2, 0, 0}, "vvvhhvv", "12"},
        {"GrGrrSr", {2}, "vvvhhvv", "34"},
        // Not a group row: nothing happens.
        {"GrrSGr", {1}, "vvvvvv", ""},
        {"GrrSGr", {3}, "vvvvvv", ""},
        // A group at the end and one without rows.
        {"GrG", {2}, "vvv", ""},
        {"GSr", {0}, "vvv", ""},
    };
    for (const auto& c : cases) {
        auto rows = Rows(c.shape);
        std::vector<TVisibilityChange> changes;
        for (int g : c.clicks) changes = ToggleGroup(rows, g);
        EXPECT_EQ(Shown(rows), c.shown) << c.shape;
        std::string changed;
        for (const auto& ch : changes) {
            changed += static_cast<char>('0' + ch.index);
            EXPECT_EQ(ch.visible, rows[ch.index].visible);
        }
        EXPECT_EQ(changed, c.lastChanges) << c.shape;
    }
}

TEST(GroupRows, OnlyTheInnerSignReactsToAClick) {
    struct {
        int x, y, signLeft;
        bool on;
    } cases[] = {
        {2, 2, 0, true},   {12, 12, 0, true}, {7, 7, 0, true},   {1, 7, 0, false},
        {13, 7, 0, false}, {7, 1, 0, false},  {7, 13, 0, false}, {30, 7, 0, false},
        {16, 7, 14, true}, {26, 7, 14, true}, {7, 7, 14, false}, {27, 7, 14, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OnGroupSign(c.x, c.y, c.signLeft), c.on) << c.x << "," << c.y;
}

TEST(GroupRows, ARemovedRowIsNoLongerAParent) {
    // Rows 0 (group) and 1 are in; one row is taken out, then a row added.
    const struct {
        int removed, parent;
    } cases[] = {{1, -1}, {0, 0}, {2, 1}};
    for (const auto& c : cases) {
        TRowNesting nesting;
        nesting.Next(true, false, 0);
        nesting.Next(false, false, 1);
        nesting.Removed(c.removed);
        EXPECT_EQ(nesting.Next(false, false, 2).parent, c.parent) << c.removed;
    }
}
