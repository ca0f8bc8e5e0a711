/*
 * Pure arithmetic for the exception dialog, its compact view, the reproduce request, the stored
 * window geometry and the look-and-feel caption. The window code passes in measured text widths
 * and system metrics and places controls with the rectangles it gets back. ReadDialogGeometry and
 * GeometryToStore are inverses around the bottom-area height B: B is added on reading and
 * subtracted on writing. Rect clamps every width and height at zero, so no caller gets a negative
 * size.
 */
#include "crash/dialogs/exception/dialog_layout.h"

#include <algorithm>

namespace {

TRect Rect(int left, int top, int width, int height) {
    return {left, top, std::max(width, 0), std::max(height, 0)};
}

// The file keeps sizes as left by the user; a size that is not positive
// would make a window nobody can see, so it counts as missing.
std::optional<int> Positive(const std::optional<int>& value) {
    // Only Width and Height go through this. Left and Top may be stored as zero or negative, and
    // are clamped later in ReadDialogGeometry.
    return value && *value > 0 ? value : std::nullopt;
}

}  // namespace

int BottomAreaHeight(bool send, bool screenshot, bool copy, bool supportLink) {
    // Two rows are needed when both check boxes of a pair are shown. Send and copy alone give one
    // row, 20; send with screenshot gives 34.
    if ((send && screenshot) || (copy && supportLink)) return 34;
    if (send || screenshot || copy || supportLink) return 20;
    return 0;
}

// Example: "a\r\n\r\nb\n" gives "a", " " and "b". The CR is cut before its LF, the empty line
// becomes one blank, and the loop stops when the trailing LF leaves the text empty.
std::vector<std::string> MeasuredLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t at = text.find('\n');
        std::string_view line = text.substr(0, at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.empty() ? std::string_view(" ") : line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return lines;
}

std::vector<std::string> CompactViewLines(std::string_view message, std::string_view copyMessage,
                                          std::string_view sendMessage) {
    std::vector<std::string> lines = MeasuredLines(message);
    lines.push_back(std::string(copyMessage) + "    " + std::string(sendMessage));
    return lines;
}

TCompactView CompactViewSize(const std::vector<int>& lineWidths, int lineHeight, int frameWidth, int frameHeight,
                             int captionHeight) {
    const int f = 2 * frameWidth + 58;
    const int widest = 640 - f;
    TCompactView v;
    int textWidth = 0;
    v.LineCount = static_cast<int>(lineWidths.size());
    for (int width : lineWidths) {
        textWidth = std::max(textWidth, width);
        // When frameWidth makes widest zero or negative, no extra rows are counted, which avoids
        // dividing by it.
        if (width > widest && widest > 0) v.LineCount += (width - widest + 16) / widest + 1;
    }
    v.TextWidth = std::min(textWidth + 16, widest);
    v.TextHeight = v.LineCount * lineHeight;
    // The window is never narrower than 250. Its height only grows once the text is taller than
    // 39.
    v.WindowWidth = std::max(v.TextWidth + f, 250);
    v.WindowHeight = std::max(v.TextHeight - 39, 0) + 2 * frameHeight + captionHeight + 86;
    return v;
}

int DialogButtonWidth(const std::vector<int>& captionWidthsWithO) {
    int width = 75;
    // The width starts at 75, so short captions still get buttons of that width.
    for (int w : captionWidthsWithO) width = std::max(width, w);
    return width;
}

TDialogLayout LayoutExceptionDialog(int W, int H, int B, int buttonWidth, bool detailed, bool copyAvailable,
                                    int supportTextWidth) {
    TDialogLayout l;
    l.Tab = Rect(4, 52, W - 8, H - B - 90);
    if (detailed) l.Message = Rect(48, 8, W - 56, 42);
    const int y = H - B - 32;
    l.ButtonTop = y;
    // The OK button is centred and the other two sit 5 pixels from each edge, all in the same row
    // y. The check boxes use two rows at y + 34 and y + 50.
    l.Ok = Rect((W - buttonWidth) / 2, y, buttonWidth, 25);
    l.Terminate = Rect(5, y, buttonWidth, 25);
    l.Details = Rect(W - buttonWidth - 5, y, buttonWidth, 25);
    const int half = (W - 8) / 2;
    l.Send = Rect(4, y + 34, half, 16);
    // Example: W = 400 gives half = 196, so Send spans 4 to 200 and Copy spans 200 to 396.
    l.Copy = Rect(W - half - 4, y + 34, half, 16);
    l.Screenshot = Rect(23, y + 50, W / 2, 16);
    // The link is right-aligned. It moves to the second row when the copy check box takes the
    // first row's right half.
    l.SupportLink = Rect(W - supportTextWidth - 4, copyAvailable ? y + 50 : y + 34, supportTextWidth, 13);
    return l;
}

TDialogGeometry ReadDialogGeometry(const std::function<std::optional<int>(std::string_view key)>& readKey,
                                   int screenWidth, int screenHeight, int B) {
    // A missing readKey reads every key as absent, so the result is all defaults.
    auto read = [&](std::string_view key) { return readKey ? readKey(key) : std::nullopt; };
    TDialogGeometry g;
    g.Width = Positive(read("Width")).value_or(745);
    g.Height = Positive(read("Height")).value_or(468) + B;
    // The defaults centre the window. For example, screen width 1024 and width 745 give Left 139.
    g.Left = read("Left").value_or((screenWidth - g.Width) / 2);
    g.Top = read("Top").value_or((screenHeight - g.Height) / 2);
    // A window that would run past the right or bottom edge is pulled back. If it is wider than
    // the screen, this goes negative and the clamp below sets 0.
    if (g.Left + g.Width > screenWidth) g.Left = screenWidth - g.Width;
    if (g.Top + g.Height > screenHeight) g.Top = screenHeight - g.Height;
    g.Left = std::max(g.Left, 0);
    g.Top = std::max(g.Top, 0);
    const int state = read("WindowsState").value_or(kWindowNormal);
    // Any stored state other than maximised or minimised, including an unknown number, reads as
    // normal.
    g.State = state == kWindowMaximised || state == kWindowMinimised ? state : kWindowNormal;
    return g;
}

std::vector<std::pair<std::string, int>> GeometryToStore(const TDialogGeometry& geometry, int B) {
    std::vector<std::pair<std::string, int>> keys;
    // A maximised or minimised window doesn't overwrite the stored normal size and place. Height
    // is stored without B, matching ReadDialogGeometry adding it back.
    if (geometry.State == kWindowNormal) {
        keys = {{"Width", geometry.Width},
                {"Height", geometry.Height - B},
                {"Left", geometry.Left},
                {"Top", geometry.Top}};
    }
    keys.emplace_back("WindowsState", geometry.State);
    return keys;
}

std::vector<TColumnDefault> CallStackColumnDefaults() {
    // The keys are in the call stack's column order; ColumnsOf pairs them with titles by index.
    return {{"Col0", 89}, {"Col1", 92}, {"Col2", 126}, {"Col3", 126}, {"Col4", 200}, {"Col5", 61}};
}

std::vector<TColumnDefault> ModulesColumnDefaults() {
    // Last modified and path swap their keys; files already written keep
    // meaning what they meant.
    return {{"ColMod0", 80}, {"ColMod1", 96}, {"ColMod2", 175}, {"ColMod3", 50},
            {"ColMod4", 54}, {"ColMod6", 80}, {"ColMod5", 712}};
}

int WrappedRowCount(const std::vector<int>& lineWidths, int w) {
    int rows = 0;
    // Example: widths 250 and 40 with w = 100 give 3 + 1 = 4 rows. With w of zero or less, each
    // line counts as one row.
    for (int width : lineWidths) rows += 1 + (w > 0 ? std::max(width, 0) / w : 0);
    return rows;
}

TReproduceLayout LayoutReproduceRequest(int windowWidth, int windowHeight, int requestTextRows, int rowHeight) {
    TReproduceLayout r;
    // Example: 400 x 200 with 3 rows of 13 gives a label of 39 and a window of 229. The edit box
    // is 229 - 39 - 83 = 107 high, which is windowHeight - 93 whatever the label. The button sits
    // at 308, 166.
    const int w = windowWidth - 27;
    const int labelHeight = std::max(requestTextRows, 0) * std::max(rowHeight, 0);
    r.WindowWidth = windowWidth;
    r.WindowHeight = windowHeight + labelHeight - 10;
    const int h = r.WindowHeight;
    r.Label = Rect(10, 10, w, labelHeight);
    r.Edit = Rect(10, labelHeight + 14, w, h - labelHeight - 83);
    r.Button = Rect(w - 65, labelHeight + r.Edit.Height + 20, 75, 23);
    return r;
}

std::vector<TGradientBand> CaptionGradientBands(int captionHeight, bool active) {
    int r = active ? 130 : 151, g = active ? 154 : 151, b = active ? 194 : 151;
    // x * 0.96 to the nearest integer; no product lies half-way.
    auto darker = [](int c) { return std::min((c * 96 + 50) / 100, 255); };
    std::vector<TGradientBand> bands;
    // There is one band per 5 pixels of caption. Example: height 18 gives bands 0-18, 2-16 and
    // 4-14. Active, the second band is 125, 148, 186.
    for (int i = 0; i < captionHeight / 5; ++i) {
        if (i) {
            r = darker(r);
            g = darker(g);
            b = darker(b);
        }
        bands.push_back({2 * i, captionHeight - 2 * i, r, g, b});
    }
    return bands;
}
