/*
 * Keeps one capture in file-level globals. RecordScreenshotFocusAndCursor notes the focused window
 * and the cursor at exception time. CaptureScreenshot copies the monitor or the foreground window
 * into a memory bitmap and draws the focus frame and cursor on it. The encode and save functions
 * read that bitmap back as 32-bit pixels for the PNG encoder. captured is set from the moment the
 * screen DC is held, so ReleaseScreenshot gives back whatever handles exist and first puts back
 * the objects originally selected into the memory DC; every capture starts with it.
 */
#include "crash/dialogs/screenshot/screenshot_win.h"

#include <memory>

#include "crash/dialogs/screenshot/palette_encoding.h"
#include "crash/report/options_win.h"
#include "rt/exception.h"
#include "rt/files_win.h"

namespace {

// Recorded at exception time.
HWND focusWindow = nullptr;
HCURSOR cursor = nullptr;
POINT cursorHotSpot{};

TScreenshotCapture capture;
bool captured = false;
HGDIOBJ oldBitmap = nullptr;
HPALETTE oldPalette = nullptr;

// GetIconInfo creates copies of the cursor's mask and colour bitmaps, which must be deleted here;
// only the hot spot is kept.
bool HotSpotOf(HCURSOR c, POINT& hotSpot) {
    ICONINFO info{};
    if (!c || !GetIconInfo(c, &info)) return false;
    hotSpot = {static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
}

// The hot spot is (0, 0) when it cannot be read. A cursor from LoadCursor is shared and is not
// destroyed.
HCURSOR StandardArrow(POINT& hotSpot) {
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    if (!HotSpotOf(arrow, hotSpot)) hotSpot = {};
    return arrow;
}

// The whole area of the monitor nearest to the window, through functions
// that older systems lack.
bool MonitorRect(HWND window, RECT& rect) {
    // rect is left untouched when the library, either export or either call fails, so the caller
    // keeps the desktop rectangle.
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32) return false;
    using TMonitorFromWindow = HMONITOR(WINAPI*)(HWND, DWORD);
    using TGetMonitorInfoA = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
    auto monitorFromWindow = reinterpret_cast<TMonitorFromWindow>(
        reinterpret_cast<void*>(GetProcAddress(user32, "MonitorFromWindow")));
    auto getMonitorInfo =
        reinterpret_cast<TGetMonitorInfoA>(reinterpret_cast<void*>(GetProcAddress(user32, "GetMonitorInfoA")));
    bool ok = false;
    if (monitorFromWindow && getMonitorInfo) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        HMONITOR monitor = monitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (monitor && getMonitorInfo(monitor, &info)) {
            rect = info.rcMonitor;
            ok = true;
        }
    }
    FreeLibrary(user32);
    return ok;
}

// This only runs on palette devices. The system palette is copied into a logical palette and
// realized in the memory DC, so the copied pixels keep the screen's colours.
void SelectScreenPalette() {
    if (!(GetDeviceCaps(capture.ScreenDC, RASTERCAPS) & RC_PALETTE)) return;
    struct {
        WORD Version, Count;
        PALETTEENTRY Entries[256];
    } logPalette{0x300, 256, {}};
    const UINT got = GetSystemPaletteEntries(capture.ScreenDC, 0, 256, logPalette.Entries);
    if (got == 0) return;
    logPalette.Count = static_cast<WORD>(got);
    capture.Palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logPalette));
    if (!capture.Palette) return;
    oldPalette = SelectPalette(capture.MemoryDC, capture.Palette, FALSE);
    RealizePalette(capture.MemoryDC);
}

// GetWindowRect gives screen coordinates; shifting by the capture's corner turns them into bitmap
// coordinates. The two nested one-pixel frames make a two-pixel red border.
void DrawFocusFrame() {
    RECT r;
    if (!focusWindow || !GetWindowRect(focusWindow, &r)) return;
    OffsetRect(&r, -capture.Rect.left, -capture.Rect.top);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    if (!red) return;
    FrameRect(capture.MemoryDC, &r, red);
    InflateRect(&r, -1, -1);
    FrameRect(capture.MemoryDC, &r, red);
    DeleteObject(red);
}

// The position read here is the current one, not the one from exception time. The icon is placed
// so its hot spot lands on it: position (500, 300), a capture at (0, 0) and a hot spot (10, 5)
// draw at (490, 295).
void DrawCursor() {
    POINT at;
    if (!cursor || !GetCursorPos(&at)) return;
    at.x -= capture.Rect.left;
    at.y -= capture.Rect.top;
    if (DrawIconEx(capture.MemoryDC, at.x - cursorHotSpot.x, at.y - cursorHotSpot.y, cursor, 32, 32, 0, nullptr,
                   DI_NORMAL))
        return;
    // Another process's cursor cannot always be drawn here.
    POINT hotSpot;
    HCURSOR arrow = StandardArrow(hotSpot);
    if (arrow) DrawIconEx(capture.MemoryDC, at.x - hotSpot.x, at.y - hotSpot.y, arrow, 32, 32, 0, nullptr, DI_NORMAL);
}

}  // namespace

// The focus is asked of the foreground window's GUI thread, which may belong to another process.
// GetFocus, which only sees this thread's focus, is the fallback. A cursor whose hot spot cannot
// be read is replaced by the arrow, so DrawCursor always has a hot spot.
void RecordScreenshotFocusAndCursor() {
    focusWindow = nullptr;
    if (HWND foreground = GetForegroundWindow()) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info)) focusWindow = info.hwndFocus;
    }
    if (!focusWindow) focusWindow = GetFocus();

    CURSORINFO info{};
    info.cbSize = sizeof info;
    cursor = GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) ? info.hCursor : GetCursor();
    if (!HotSpotOf(cursor, cursorHotSpot)) cursor = StandardArrow(cursorHotSpot);
}

// Without running options, the whole monitor is taken.
bool CaptureScreenshot() {
    const TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    return CaptureScreenshot(options && options->CommonSendOptions().Contains(sndUseOnlyActiveWindow));
}

bool CaptureScreenshot(bool onlyActiveWindow) {
    ReleaseScreenshot();
    capture = {};
    HWND foreground = GetForegroundWindow();
    // The foreground window's own DC starts at the window, so its copy starts at (0, 0). For the
    // desktop DC, the source is the rectangle's corner.
    POINT origin{};
    // Without a foreground window there is nothing to take alone: the screen
    // serves instead.
    if (onlyActiveWindow && foreground && GetWindowRect(foreground, &capture.Rect)) {
        capture.SourceWindow = foreground;
    } else {
        capture.SourceWindow = GetDesktopWindow();
        GetWindowRect(capture.SourceWindow, &capture.Rect);
        if (foreground) MonitorRect(foreground, capture.Rect);
        origin = {capture.Rect.left, capture.Rect.top};
    }
    // An empty or inverted rectangle still gives a 1 by 1 bitmap.
    capture.Width = capture.Rect.right - capture.Rect.left;
    capture.Height = capture.Rect.bottom - capture.Rect.top;
    if (capture.Width <= 0) capture.Width = 1;
    if (capture.Height <= 0) capture.Height = 1;
    // The width in bits is rounded up to 32 and turned back into a count, giving a multiple of 4;
    // for example, 1366 gives 1368.
    capture.Stride = ((capture.Width * 8 + 31) & ~31) / 8;

    capture.ScreenDC = GetWindowDC(capture.SourceWindow);
    if (!capture.ScreenDC) return false;
    captured = true;  // from here on, release gives back what was taken
    capture.MemoryDC = CreateCompatibleDC(capture.ScreenDC);
    // The comma operator releases the partial capture, then returns false.
    if (!capture.MemoryDC) return ReleaseScreenshot(), false;
    capture.Bitmap = CreateCompatibleBitmap(capture.ScreenDC, capture.Stride, capture.Height);
    if (!capture.Bitmap) return ReleaseScreenshot(), false;
    oldBitmap = SelectObject(capture.MemoryDC, capture.Bitmap);
    SelectScreenPalette();
    // The columns past the width are never copied: black, not whatever the
    // new bitmap held.
    PatBlt(capture.MemoryDC, 0, 0, capture.Stride, capture.Height, BLACKNESS);
    BitBlt(capture.MemoryDC, 0, 0, capture.Width, capture.Height, capture.ScreenDC, origin.x, origin.y, SRCCOPY);
    DrawFocusFrame();
    DrawCursor();
    return true;
}

const TScreenshotCapture* CurrentScreenshot() { return captured ? &capture : nullptr; }

// This asks for a top-down 32-bit DIB, so the words come out as 0x00RRGGBB rows of Stride each.
// The bitmap is selected back before the row count is checked, so a failed read still leaves the
// capture usable and releasable.
std::vector<std::uint32_t> ScreenshotPixels() {
    if (!captured || !capture.Bitmap) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(capture.Stride) * capture.Height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.Stride;
    info.bmiHeader.biHeight = -capture.Height;  // top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits wants the bitmap out of every context while it reads.
    SelectObject(capture.MemoryDC, oldBitmap);
    const int rows = GetDIBits(capture.MemoryDC, capture.Bitmap, 0, static_cast<UINT>(capture.Height),
                               pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(capture.MemoryDC, capture.Bitmap);
    if (rows != capture.Height) throw EReadError("Cannot read the screenshot's pixels");
    return pixels;
}

void EncodeScreenshot(std::string& stream) {
    if (!captured) return;
    const std::vector<std::uint32_t> pixels = ScreenshotPixels();
    EncodePalettePng(stream, pixels.data(), static_cast<std::uint32_t>(capture.Width),
                     static_cast<std::uint32_t>(capture.Height), static_cast<std::uint32_t>(capture.Stride));
}

// An encoding failure happens before the file is touched and is just swallowed. A write failure
// also deletes whatever the write left behind.
void SaveScreenshotAfterReport(const std::string& fileName) {
    if (fileName.empty() || !captured) return;
    try {
        std::string png;
        EncodeScreenshot(png);
        try {
            WriteFileBytes(fileName, png);
        } catch (...) {
            DeleteFileA(fileName.c_str());  // no half-written picture to attach
        }
    } catch (...) {
    }
}

// The original bitmap and palette go back into the memory DC before the created ones are deleted.
// The screen DC is released on the window it came from.
void ReleaseScreenshot() {
    if (!captured) return;
    if (capture.MemoryDC) {
        if (oldPalette) SelectPalette(capture.MemoryDC, oldPalette, FALSE);
        if (oldBitmap) SelectObject(capture.MemoryDC, oldBitmap);
    }
    if (capture.Palette) DeleteObject(capture.Palette);
    if (capture.Bitmap) DeleteObject(capture.Bitmap);
    if (capture.MemoryDC) DeleteDC(capture.MemoryDC);
    if (capture.ScreenDC) ReleaseDC(capture.SourceWindow, capture.ScreenDC);
    capture = {};
    oldBitmap = nullptr;
    oldPalette = nullptr;
    captured = false;
}

void SaveScreenshot(const std::string& fileName) {
    if (CaptureScreenshot()) SaveScreenshotAfterReport(fileName);
    ReleaseScreenshot();
}

// On any exception, the stream is cut back to its old length, so no partial PNG remains. The
// capture is released on every path.
bool SaveScreenshotToStream(std::string& stream) {
    const std::size_t before = stream.size();
    bool ok = false;
    try {
        ok = CaptureScreenshot();
        if (ok) EncodeScreenshot(stream);
    } catch (...) {
        stream.resize(before);
        ok = false;
    }
    ReleaseScreenshot();
    return ok;
}
