/*
 * Holds the state and helpers that the reporter's dialogs share. Two atomics keep the painted flag
 * and the current dialog, so any thread may read them. TDialogFonts builds its five fonts for the
 * code page's character set and deletes them when destroyed. MeasureText and PointsToHeight use
 * the screen's device context. The ini helpers read and write integers in the geometry section of
 * kGeometryFile, which sits beside the running program.
 */
#include "crash/dialogs/dialog_common_win.h"

#include <atomic>
#include <cstdlib>

#include "crash/dialogs/exception/dialog_layout.h"

namespace {

std::atomic<bool> painted{false};
std::atomic<HWND> currentDialog{nullptr};

int UserCharset() {
    CHARSETINFO info{};
    const UINT codePage = GetACP();
    // With TCI_SRCCODEPAGE, the code page travels in the pointer argument's value rather than in
    // memory it points to.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(codePage)), &info, TCI_SRCCODEPAGE))
        return static_cast<int>(info.ciCharset);
    return DEFAULT_CHARSET;
}

int PointsToHeight(int points) {
    HDC dc = GetDC(nullptr);
    // A negative height asks CreateFont for the character height. Example: 8 points at 96 pixels
    // per inch is MulDiv(8, 96, 72) = 11, which gives -11.
    const int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return height;
}

HFONT MakeFont(const char* face, int points, int charset, int weight = FW_NORMAL, bool underline = false,
               bool fixed = false) {
    return CreateFontA(PointsToHeight(points), 0, 0, 0, weight, FALSE, underline, FALSE, static_cast<DWORD>(charset),
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       (fixed ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_SWISS), face);
}

}  // namespace

void ClearDialogPainted() { painted = false; }
void MarkDialogPainted() { painted = true; }
bool DialogPainted() { return painted; }

HWND CurrentBeaconDialog() { return currentDialog; }
void SetCurrentBeaconDialog(HWND dialog) { currentDialog = dialog; }

TDialogFonts::TDialogFonts() {
    Charset = UserCharset();
    const char* body;
    const char* list;
    if (Charset != ANSI_CHARSET && Charset != DEFAULT_CHARSET) {
        BodySize = 10;
        body = "MS Sans Serif";
        FixedName = "Courier New";
        // Points into the FixedName member set just above, so it stays valid while the List font
        // is made below.
        list = FixedName.c_str();
    } else {
        BodySize = 8;
        body = "Verdana";
        FixedName = "Lucida Console";
        list = "Tahoma";
    }
    Body = MakeFont(body, BodySize, Charset);
    Caption = MakeFont(body, BodySize, Charset, FW_BOLD);
    Underlined = MakeFont(body, BodySize, Charset, FW_NORMAL, true);
    Fixed = MakeFont(FixedName.c_str(), BodySize, Charset, FW_NORMAL, false, true);
    List = MakeFont(list, BodySize, Charset);
}

TDialogFonts::~TDialogFonts() {
    for (HFONT f : {Body, Caption, Underlined, Fixed, List})
        if (f) DeleteObject(f);
}

COLORREF DialogBackColor(bool lookAndFeel) { return lookAndFeel ? RGB(212, 208, 200) : GetSysColor(COLOR_BTNFACE); }

SIZE MeasureText(HFONT font, std::string_view text) {
    SIZE size{0, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    // An empty string measures with no height, so the font's line height is used instead and an
    // empty line still takes up a line.
    if (text.empty()) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        size.cy = tm.tmHeight;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

std::string BeaconIniFileName() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // When GetModuleFileNameA fails, n is 0 and no slash is found, so only the bare file name is
    // returned.
    std::string name(path, n);
    const auto slash = name.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + kGeometryFile;
}

std::optional<int> ReadIniInt(std::string_view key) {
    char value[64] = {};
    const std::string k(key);
    GetPrivateProfileStringA(kGeometrySection, k.c_str(), "", value, sizeof value, BeaconIniFileName().c_str());
    if (!value[0]) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    // The whole value must be a number: "120" gives 120, while "120px" or an empty entry gives
    // nothing.
    if (end == value || *end) return std::nullopt;
    return static_cast<int>(v);
}

void WriteIniInt(std::string_view key, int value) {
    const std::string k(key);
    WritePrivateProfileStringA(kGeometrySection, k.c_str(), std::to_string(value).c_str(),
                               BeaconIniFileName().c_str());
}

void SetFontDeep(HWND window, HFONT font) {
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}
