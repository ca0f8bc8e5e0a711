/*
 * Checks the plain arithmetic behind the exception dialog and its companion windows: how tall the
 * bottom option area is, how the compact view splits and sizes its text, where controls land for a
 * given client size, and how stored window geometry is read, clamped and written back. It also
 * covers the default list columns, the reproduce-request layout and the caption gradient bands.
 * Every function takes numbers and strings only, so each expected rectangle can be checked by
 * hand. Keys turns a map into the optional-returning lookup through which ReadDialogGeometry reads
 * its settings.
 */
#include "crash/dialogs/exception/dialog_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The height is 0, 20 for one row or 34 for two. Send and copy share the first row, so the second
// row is needed only for a screenshot box, or for a link next to a copy box when there is no send
// mode.
TEST(DialogLayout, BottomAreaHasTwoRowsOneRowOrNone) {
    struct Case {
        bool send, screenshot, copy, link;
        int height;
    } cases[] = {
        {false, false, false, false, 0},  {true, true, false, false, 34}, {false, false, true, true, 34},
        {true, true, true, true, 34},     {true, false, false, false, 20}, {true, false, true, false, 20},
        {true, false, false, true, 20},   {true, true, true, false, 34},
        // Without a send mode: the copy box alone or the link alone is one
        // row; both need two, the link going below the box.
        {false, false, true, false, 20},  {false, false, false, true, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BottomAreaHeight(c.send, c.screenshot, c.copy, c.link), c.height)
            << c.send << c.screenshot << c.copy << c.link;
}

// Lines split at CRLF or at a lone LF. An empty inner line becomes a single space and an empty
// final piece is dropped. The copy and send captions, joined by four spaces, always close the
// list.
TEST(DialogLayout, CompactViewCountsMessageLinesAndTheCopyLine) {
    struct Case {
        const char* message;
        std::vector<std::string> lines;
    } cases[] = {
        {"Access violation.", {"Access violation.", "Copy    Send"}},
        {"a\r\n\r\nb", {"a", " ", "b", "Copy    Send"}},
        {"a\nb\n", {"a", "b", "Copy    Send"}},
        {"a\r\n\n", {"a", " ", "Copy    Send"}},
        {"\r\n", {" ", "Copy    Send"}},
        {"", {"Copy    Send"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CompactViewLines(c.message, "Copy", "Send"), c.lines) << c.message;
}

TEST(DialogLayout, CompactViewSizeWrapsLongLinesAndKeepsItsMinimum) {
    struct Case {
        std::vector<int> widths;
        int lineHeight, frameWidth;
        int textWidth, lineCount, windowWidth, windowHeight;
    } cases[] = {
        // F = 64, so text is at most 576 wide; height 6 + 19 + 86 = 111 at least.
        {{100, 200}, 13, 3, 216, 2, 280, 111},
        {{50}, 13, 3, 66, 1, 250, 111},
        {{561}, 13, 3, 576, 1, 640, 111},
        {{576}, 13, 3, 576, 1, 640, 111},
        {{577}, 13, 3, 576, 2, 640, 111},
        // (1200 - 576 + 16) / 576 + 1 = 2 more lines: 4 lines, 52 high.
        {{1200, 300}, 13, 3, 576, 4, 640, 124},
        {{1729}, 13, 3, 576, 4, 640, 124},
        {{100, 100, 100, 100, 100}, 16, 3, 116, 5, 250, 152},
        // F = 66, at most 574: (700 - 574 + 16) / 574 + 1 = 1.
        {{700}, 13, 4, 574, 2, 640, 111},
        {{}, 13, 3, 16, 0, 250, 111},
    };
    for (const Case& c : cases) {
        // Worked case: the widest line, 200, plus 16 gives a text width of 216 and a window of 216
        // + 64 = 280. A single line of 50 gives 66, and the window widens to its 250 minimum. A
        // line wraps only when it is wider than the cap, so 561 and 576 each stay on one line.
        const TCompactView v = CompactViewSize(c.widths, c.lineHeight, c.frameWidth, 3, 19);
        EXPECT_EQ(v.TextWidth, c.textWidth) << c.widths.size() << " first " << (c.widths.empty() ? 0 : c.widths[0]);
        EXPECT_EQ(v.LineCount, c.lineCount) << (c.widths.empty() ? 0 : c.widths[0]);
        EXPECT_EQ(v.TextHeight, c.lineCount * c.lineHeight);
        EXPECT_EQ(v.WindowWidth, c.windowWidth) << (c.widths.empty() ? 0 : c.widths[0]);
        // In these cases the window is 72 taller than the text, so 4 × 13 = 52 gives 124, and the
        // window is never lower than 111.
        EXPECT_EQ(v.WindowHeight, c.windowHeight) << (c.widths.empty() ? 0 : c.widths[0]);
    }
}

// The width is the widest measured caption but never under 75; with no captions it is 75.
TEST(DialogLayout, ButtonsAreAtLeast75Wide) {
    EXPECT_EQ(DialogButtonWidth({}), 75);
    EXPECT_EQ(DialogButtonWidth({60, 74}), 75);
    EXPECT_EQ(DialogButtonWidth({60, 90, 80}), 90);
}

TEST(DialogLayout, ControlsArePlacedFromTheClientSize) {
    // Client 737 × 500 with a 34-high bottom area. The buttons sit at 500 - 34 - 32 = 434, and OK
    // is centred at (737 - 80) / 2 = 328. The tab ends 6 above the buttons, so its height is 434 -
    // 6 - 52 = 376.
    const TDialogLayout l = LayoutExceptionDialog(737, 500, 34, 80, true, true, 100);
    EXPECT_EQ(l.Tab, (TRect{4, 52, 729, 376}));
    ASSERT_TRUE(l.Message);
    EXPECT_EQ(*l.Message, (TRect{48, 8, 681, 42}));
    EXPECT_EQ(l.ButtonTop, 434);
    EXPECT_EQ(l.Ok, (TRect{328, 434, 80, 25}));
    EXPECT_EQ(l.Terminate, (TRect{5, 434, 80, 25}));
    EXPECT_EQ(l.Details, (TRect{652, 434, 80, 25}));
    // The bottom rows start at 500 - 34 + 2 = 468 and at 484. Send and copy each take 364 of the
    // 729 between the 4-pixel margins, with one pixel between them.
    EXPECT_EQ(l.Send, (TRect{4, 468, 364, 16}));
    EXPECT_EQ(l.Copy, (TRect{369, 468, 364, 16}));
    EXPECT_EQ(l.Screenshot, (TRect{23, 484, 368, 16}));
    // The link is right-aligned: 737 - 4 - 100 = 633.
    EXPECT_EQ(l.SupportLink, (TRect{633, 484, 100, 13}));

    // Compact, no copy box: the link takes the first row.
    const TDialogLayout c = LayoutExceptionDialog(300, 100, 20, 75, false, false, 60);
    EXPECT_FALSE(c.Message);
    // The buttons sit at 100 - 20 - 32 = 48, and the link's row starts at 100 - 20 + 2 = 82.
    EXPECT_EQ(c.ButtonTop, 48);
    EXPECT_EQ(c.SupportLink, (TRect{236, 82, 60, 13}));
    // (300 - 75) / 2 = 112.5 is truncated to 112.
    EXPECT_EQ(c.Ok, (TRect{112, 48, 75, 25}));
    // The tab control of a window too small for it is empty, not negative.
    EXPECT_EQ(c.Tab, (TRect{4, 52, 292, 0}));
    // A client 4 wide would leave the message 4 - 56 wide, so the width is clamped to 0.
    EXPECT_EQ(LayoutExceptionDialog(4, 0, 0, 75, true, false, 10).Message, (TRect{48, 8, 0, 42}));
}

// Builds a settings reader from a fixed map that it holds by copy: a key in the map yields its
// value and any other key yields nullopt, like a setting that was never stored.
std::function<std::optional<int>(std::string_view)> Keys(std::map<std::string, int> keys) {
    return [keys](std::string_view key) -> std::optional<int> {
        auto it = keys.find(std::string(key));
        if (it == keys.end()) return std::nullopt;
        return it->second;
    };
}

// The screen is 1024 × 768. The default size is 745 wide and 468 plus the bottom area high,
// centred at (1024 - 745) / 2 = 139. A stored height excludes the bottom area, so 500 comes back
// as 534. A window off the right or bottom is pulled back to 1024 - 745 = 279 and 768 - 502 = 266;
// one above or left of the screen, or larger than it, moves to 0. A size that shows nothing falls
// back to the default, and state 2 becomes 1 while 3 and 6 are kept.
TEST(DialogLayout, GeometryDefaultsAndKeepsTheWindowOnTheScreen) {
    struct Case {
        const char* what;
        std::map<std::string, int> keys;
        int B;
        TDialogGeometry geometry;
    } cases[] = {
        // 468 stored is 502 with the bottom area; centred with it.
        {"defaults", {}, 34, {139, 133, 745, 502, 1}},
        {"defaults without bottom area", {}, 0, {139, 150, 745, 468, 1}},
        {"stored", {{"Width", 800}, {"Height", 500}, {"Left", 10}, {"Top", 20}, {"WindowsState", 3}}, 34,
         {10, 20, 800, 534, 3}},
        {"size only, centred", {{"Width", 1000}, {"Height", 700}}, 0, {12, 34, 1000, 700, 1}},
        {"off right and bottom", {{"Left", 900}, {"Top", 700}}, 34, {279, 266, 745, 502, 1}},
        {"above and left of the screen", {{"Left", -50}, {"Top", -10}}, 34, {0, 0, 745, 502, 1}},
        {"larger than the screen", {{"Width", 1200}, {"Height", 900}, {"Left", 5}, {"Top", 5}}, 0,
         {0, 0, 1200, 900, 1}},
        {"minimised", {{"WindowsState", 6}}, 0, {139, 150, 745, 468, 6}},
        {"unknown state", {{"WindowsState", 2}}, 0, {139, 150, 745, 468, 1}},
        {"sizes that show nothing", {{"Width", 0}, {"Height", -5}}, 0, {139, 150, 745, 468, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadDialogGeometry(Keys(c.keys), 1024, 768, c.B), c.geometry) << c.what;
    // With no reader at all, every value falls back to its default.
    EXPECT_EQ(ReadDialogGeometry(nullptr, 1024, 768, 0), (TDialogGeometry{139, 150, 745, 468, 1}));
}

TEST(DialogLayout, GeometryStoresPlaceAndSizeOnlyWhileNormal) {
    using TKeys = std::vector<std::pair<std::string, int>>;
    const TDialogGeometry normal{10, 20, 800, 534, 1};
    // Only state 1 stores place and size, with the height minus the bottom area (534 - 34 = 500).
    // States 3 and 6 store the state alone.
    EXPECT_EQ(GeometryToStore(normal, 34),
              (TKeys{{"Width", 800}, {"Height", 500}, {"Left", 10}, {"Top", 20}, {"WindowsState", 1}}));
    EXPECT_EQ(GeometryToStore({10, 20, 800, 534, 3}, 34), (TKeys{{"WindowsState", 3}}));
    EXPECT_EQ(GeometryToStore({10, 20, 800, 534, 6}, 34), (TKeys{{"WindowsState", 6}}));
    std::map<std::string, int> file;
    for (const auto& [key, value] : GeometryToStore(normal, 34)) file[key] = value;
    // Storing and then reading must return the same geometry, so both sides must agree on the
    // bottom-area adjustment.
    EXPECT_EQ(ReadDialogGeometry(Keys(file), 1024, 768, 34), normal);
}

TEST(DialogLayout, ColumnKeysAndDefaultWidthsInColumnOrder) {
    // Reduces each column default to its key and width so that whole lists can be compared in
    // order.
    auto flat = [](const std::vector<TColumnDefault>& columns) {
        std::vector<std::pair<std::string, int>> out;
        for (const TColumnDefault& c : columns) out.emplace_back(c.Key, c.Width);
        return out;
    };
    using TKeys = std::vector<std::pair<std::string, int>>;
    // The call stack keys follow the column index. The module keys do not: the sixth column is
    // stored under ColMod6 and the seventh under ColMod5.
    EXPECT_EQ(flat(CallStackColumnDefaults()),
              (TKeys{{"Col0", 89}, {"Col1", 92}, {"Col2", 126}, {"Col3", 126}, {"Col4", 200}, {"Col5", 61}}));
    // Handle, name, description, version, size, last modified, path.
    EXPECT_EQ(flat(ModulesColumnDefaults()), (TKeys{{"ColMod0", 80},
                                                    {"ColMod1", 96},
                                                    {"ColMod2", 175},
                                                    {"ColMod3", 50},
                                                    {"ColMod4", 54},
                                                    {"ColMod6", 80},
                                                    {"ColMod5", 712}}));
}

TEST(DialogLayout, WrappedRowsAreOnePerLineAndOneMorePerFullWidth) {
    struct Case {
        std::vector<int> widths;
        int w, rows;
    } cases[] = {
        {{100}, 300, 1}, {{299}, 300, 1}, {{300}, 300, 2},   {{650, 4}, 300, 4},
        {{}, 300, 0},    {{650, 4}, 0, 2}, {{-20}, 300, 1},
    };
    // Each line gives width / w + 1 rows in integer division: 299 gives 1, 300 gives 2 and 650
    // gives 3, so {650, 4} gives 4. A zero w counts one row per line, and a negative line width
    // still counts one.
    for (const Case& c : cases) EXPECT_EQ(WrappedRowCount(c.widths, c.w), c.rows) << c.w;
    // Text to be measured splits at CRLF, and an empty line becomes a single space, as in the
    // compact view.
    EXPECT_EQ(MeasuredLines("Please describe\r\n\r\nthe steps"),
              (std::vector<std::string>{"Please describe", " ", "the steps"}));
}

TEST(DialogLayout, ReproduceRequestGrowsForItsLabelAndKeepsTheEditHeight) {
    struct Case {
        int rows, rowHeight;
        TReproduceLayout layout;
    } cases[] = {
        {2, 13, {480, 296, {10, 10, 453, 26}, {10, 40, 453, 187}, {388, 233, 75, 23}}},
        {1, 13, {480, 283, {10, 10, 453, 13}, {10, 27, 453, 187}, {388, 220, 75, 23}}},
        // No text: the window shrinks by 10.
        {0, 13, {480, 270, {10, 10, 453, 0}, {10, 14, 453, 187}, {388, 207, 75, 23}}},
    };
    for (const Case& c : cases) {
        // The client is fixed at 480 × 280. The label sits at (10, 10), is 480 - 27 = 453 wide and
        // rows × 13 high. The edit is 4 below it and always 187 high. The button is 6 below the
        // edit and right-aligned at 10 + 453 - 75 = 388. The window height is the button's bottom
        // plus 40: 233 + 23 + 40 = 296.
        const TReproduceLayout r = LayoutReproduceRequest(480, 280, c.rows, c.rowHeight);
        EXPECT_EQ(r.WindowWidth, c.layout.WindowWidth);
        EXPECT_EQ(r.WindowHeight, c.layout.WindowHeight) << c.rows;
        EXPECT_EQ(r.Label, c.layout.Label) << c.rows;
        EXPECT_EQ(r.Edit, c.layout.Edit) << c.rows;
        EXPECT_EQ(r.Button, c.layout.Button) << c.rows;
    }
}

TEST(DialogLayout, CaptionBandsNarrowAndDarkenEveryFivePixels) {
    using TBands = std::vector<TGradientBand>;
    // There is one band per five pixels of height (20 gives 4, 14 gives 2, 5 gives 1, anything
    // under 5 gives none). Each band starts 2 further in, is 2 shorter and is darker. The inactive
    // caption is grey, with equal channels.
    EXPECT_EQ(CaptionGradientBands(20, true), (TBands{{0, 20, 130, 154, 194},
                                                      {2, 18, 125, 148, 186},
                                                      {4, 16, 120, 142, 179},
                                                      {6, 14, 115, 136, 172}}));
    EXPECT_EQ(CaptionGradientBands(14, false), (TBands{{0, 14, 151, 151, 151}, {2, 12, 145, 145, 145}}));
    EXPECT_EQ(CaptionGradientBands(5, true), (TBands{{0, 5, 130, 154, 194}}));
    EXPECT_TRUE(CaptionGradientBands(4, true).empty());
    EXPECT_TRUE(CaptionGradientBands(-3, false).empty());
}

}  // namespace
