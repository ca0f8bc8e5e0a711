#pragma once
// Sizes and places of the exception dialog, its reproduce request and the
// look-and-feel caption, in pixels; the window code measures texts and asks
// the system for its metrics, these functions do the arithmetic.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TRect&) const = default;
};

// Height of the area below the buttons that holds the check boxes and the
// support link: 34 for two rows, 20 for one, 0 when nothing is there.
int BottomAreaHeight(bool send, bool screenshot, bool copy, bool supportLink);

// A text's lines as the dialogs measure them: split at CR LF or LF, an
// empty line as one blank; a final line break starts no further line.
std::vector<std::string> MeasuredLines(std::string_view text);

// The lines the compact view measures: the message's, then the copy
// message, four blanks and the send message.
std::vector<std::string> CompactViewLines(std::string_view message, std::string_view copyMessage,
                                          std::string_view sendMessage);

struct TCompactView {
    int TextWidth = 0, TextHeight = 0, LineCount = 0, WindowWidth = 0, WindowHeight = 0;
};

// Size of static 101 and of the window in the compact view, from the
// measured width of every counted line; a line wider than the widest text
// allowed adds the rows it wraps into.
TCompactView CompactViewSize(const std::vector<int>& lineWidths, int lineHeight, int frameWidth, int frameHeight,
                             int captionHeight);

// The common width of the three buttons: 75 or the widest caption (each
// measured with an "O" appended).
int DialogButtonWidth(const std::vector<int>& captionWidthsWithO);

struct TDialogLayout {
    TRect Tab;                     // tab control 1000
    std::optional<TRect> Message;  // static 101, detailed view only
    int ButtonTop = 0;             // Y
    TRect Ok, Terminate, Details;  // buttons 2, 3, 4
    TRect Send, Copy, Screenshot;  // check boxes 3000, 5000, 4000
    TRect SupportLink;
};

// Everything placed from the client width W and height H, the bottom area
// height B and the button width. Sizes are never below 0.
TDialogLayout LayoutExceptionDialog(int W, int H, int B, int buttonWidth, bool detailed, bool copyAvailable,
                                    int supportTextWidth);

// The detailed view's window; Height is the whole window's, the bottom area
// included (the file keeps it without).
struct TDialogGeometry {
    int Left = 0, Top = 0, Width = 0, Height = 0, State = 1;
    bool operator==(const TDialogGeometry&) const = default;
};

inline constexpr const char* kGeometryFile = "Bugbeacon.ini";
inline constexpr const char* kGeometrySection = "Coordinates";
inline constexpr int kWindowNormal = 1, kWindowMaximised = 3, kWindowMinimised = 6;

// Reads "Width", "Height", "Left", "Top" and "WindowsState" through readKey
// (nothing for a missing key), fills in the defaults and keeps the window
// on the screen.
TDialogGeometry ReadDialogGeometry(const std::function<std::optional<int>(std::string_view key)>& readKey,
                                   int screenWidth, int screenHeight, int B);

// Keys and values to write: the size and place only while the window is
// normal, the state always.
std::vector<std::pair<std::string, int>> GeometryToStore(const TDialogGeometry& geometry, int B);

// A list-view column's key in the geometry file and its width when the key
// is missing, in column order.
struct TColumnDefault {
    const char* Key;
    int Width;
};
std::vector<TColumnDefault> CallStackColumnDefaults();
std::vector<TColumnDefault> ModulesColumnDefaults();

// Text rows a text takes when wrapped to width w, from the measured width of
// each of its MeasuredLines: one row per
// line and one more per full w of its width.
int WrappedRowCount(const std::vector<int>& lineWidths, int w);

struct TReproduceLayout {
    int WindowWidth = 0, WindowHeight = 0;  // after growing
    TRect Label, Edit, Button;
};

// The reproduce request laid out once, from its window size as made from
// the template: the label takes its rows, the window grows by the label's
// height less 10, and the edit box keeps its height.
TReproduceLayout LayoutReproduceRequest(int windowWidth, int windowHeight, int requestTextRows, int rowHeight);

// One band of the look-and-feel caption, relative to the caption's
// rectangle: rows Top to Bottom (exclusive), filled across its width.
struct TGradientBand {
    int Top = 0, Bottom = 0;
    int R = 0, G = 0, B = 0;
    bool operator==(const TGradientBand&) const = default;
};

// The caption's bands, outermost first: each later one 2 pixels in at top
// and bottom and 4 % darker.
std::vector<TGradientBand> CaptionGradientBands(int captionHeight, bool active);
