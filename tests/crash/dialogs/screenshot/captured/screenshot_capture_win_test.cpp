// Real captures of real windows. Each case leaves NAME.png (our encoding)
// and NAME.bmp (the same captured pixels, read by GetDIBits as 24-bit) in
// the folder SCREENSHOT_OUT names, with NAME.txt giving the size the
// picture must have; check_screenshots.py compares them with ImageMagick
// and Python. SCREENSHOT_TAG prefixes the names (one program, two screens).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crash/dialogs/screenshot/screenshot_win.h"
#include "crash/report/options_win.h"
#include "rt/files_win.h"
#include "tests/support/driver_win.h"

namespace {

// Drives the screenshot functions against windows the tests create. Each test opens TTestWindow
// instances and pumps messages with Settle until they have painted. It then records focus and
// cursor, captures, and checks sizes and pixels through the capture's memory DC. WriteCase saves
// the PNG, BMP and size files. A TReleaseAtEnd in each test scope releases the capture on every
// way out of the scope. With neither environment variable set, OutDir and Tag are empty, so the
// files get bare relative names.
std::string OutDir() {
    const char* d = std::getenv("SCREENSHOT_OUT");
    return d ? std::string(d) + "\\" : std::string();
}
// Empty when SCREENSHOT_TAG is unset; otherwise the tag and a dash, so tag A turns the case
// "screen" into "A-screen".
std::string Tag() {
    const char* t = std::getenv("SCREENSHOT_TAG");
    return t ? std::string(t) + "-" : std::string();
}

// Lets the windows paint and the screen catch up.
void Settle() {
    // Ten rounds of draining the queue with 30 ms pauses, about 300 ms in all, so paint and focus
    // messages posted after one round has emptied the queue are still handled.
    for (int i = 0; i < 10; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(30);
    }
}

// A window that paints a picture of many colours, or one flat colour.
class TTestWindow {
public:
    TTestWindow(int x, int y, int w, int h, DWORD style, bool gradient, COLORREF flat = RGB(0, 128, 0))
        : gradient_(gradient), flat_(flat) {
        // The class name can be registered only once per process; the static flag lets every later
        // window skip RegisterClassA.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &TTestWindow::Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.lpszClassName = "TarnixShotWindow";
            RegisterClassA(&wc);
            registered = true;
        }
        // The object itself goes in as the create parameter, which Proc stores in the window's
        // user data on WM_NCCREATE.
        handle_ = CreateWindowExA(0, "TarnixShotWindow", "shot", style, x, y, w, h, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
        ShowWindow(handle_, SW_SHOW);
        // Made foreground so that CaptureScreenshot(true) and the GetForegroundWindow checks find
        // this window.
        SetForegroundWindow(handle_);
        UpdateWindow(handle_);
    }
    ~TTestWindow() { DestroyWindow(handle_); }
    HWND Handle() const { return handle_; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrA(h, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        // Messages that arrive before WM_NCCREATE find zero user data, so self is null and they go
        // to DefWindowProcA.
        auto* self = reinterpret_cast<TTestWindow*>(GetWindowLongPtrA(h, GWLP_USERDATA));
        if (msg == WM_PAINT && self) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT rc;
            GetClientRect(h, &rc);
            self->Paint(dc, rc.right, rc.bottom);
            EndPaint(h, &ps);
            return 0;
        }
        // Background erasing is skipped because Paint covers the whole client area; no default
        // fill can reach the capture.
        if (msg == WM_ERASEBKGND) return 1;
        return DefWindowProcA(h, msg, wp, lp);
    }
    void Paint(HDC dc, int w, int h) {
        // A zero height would also divide by zero in the green channel below.
        if (w <= 0 || h <= 0) return;
        if (!gradient_) {
            HBRUSH b = CreateSolidBrush(flat_);
            RECT r{0, 0, w, h};
            FillRect(dc, &r, b);
            DeleteObject(b);
            return;
        }
        // DIB rows of 24-bit pixels are padded to four bytes: a width of 333 needs 999 bytes,
        // rounded up to 1000.
        const int rowBytes = (w * 3 + 3) & ~3;
        std::vector<unsigned char> bits(static_cast<std::size_t>(rowBytes) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &bits[static_cast<std::size_t>(y) * rowBytes + x * 3];
                // Some ten thousand colours: far more than a table holds,
                // few enough for the checker to try each against it.
                p[0] = static_cast<unsigned char>(((x / 16 + y / 16) * 40) & 255);  // blue
                // The low three bits are cleared, leaving 32 levels per channel; halfway down, 127
                // & 0xF8 gives 120.
                p[1] = static_cast<unsigned char>((y * 255 / h) & 0xF8);           // green
                p[2] = static_cast<unsigned char>((x * 255 / w) & 0xF8);           // red
            }
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        // A negative height makes the buffer top-down, so row 0 of bits is the window's top line.
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, bits.data(), &bi, DIB_RGB_COLORS);
    }

    HWND handle_ = nullptr;
    bool gradient_;
    COLORREF flat_;
};

// The capture's pixels as GDI gives them in 24 bits, cropped to the width:
// a plain bottom-up BMP file.
void WriteBmp(const std::string& path) {
    const TScreenshotCapture* c = CurrentScreenshot();
    ASSERT_NE(c, nullptr);
    // The same four-byte row padding, over Stride pixels; with Stride a multiple of four, as the
    // tests expect, 336 gives 1008 and nothing is added.
    const int srcRow = (c->Stride * 3 + 3) & ~3;
    std::vector<unsigned char> src(static_cast<std::size_t>(srcRow) * c->Height);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = c->Stride;
    bi.bmiHeader.biHeight = c->Height;  // bottom up, as the file keeps it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    // GetDIBits reads a bitmap that is not selected into a DC, so a 1x1 spare takes its place in
    // MemoryDC and the held object goes back afterwards.
    HBITMAP spare = CreateCompatibleBitmap(c->MemoryDC, 1, 1);
    HGDIOBJ held = SelectObject(c->MemoryDC, spare);
    const int rows = GetDIBits(c->MemoryDC, c->Bitmap, 0, c->Height, src.data(), &bi, DIB_RGB_COLORS);
    SelectObject(c->MemoryDC, held);
    DeleteObject(spare);
    ASSERT_EQ(rows, c->Height);
    driver::TPicture picture;
    picture.Width = c->Width;
    picture.Height = c->Height;
    // Walking rows from last to first turns the bottom-up buffer into top-down order, and stopping
    // x at Width drops the stride's padding columns.
    for (int y = c->Height - 1; y >= 0; --y)
        for (int x = 0; x < c->Width; ++x) {
            const unsigned char* p = &src[static_cast<std::size_t>(y) * srcRow + static_cast<std::size_t>(x) * 3];
            // GDI's blue, green, red bytes are packed as 0xRRGGBB.
            picture.Pixels.push_back(static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
        }
    driver::SavePicture(picture, path);
}

// NAME.png, NAME.bmp and NAME.txt ("W H") of the current capture.
void WriteCase(const std::string& name) {
    const TScreenshotCapture* c = CurrentScreenshot();
    ASSERT_NE(c, nullptr);
    const std::string base = OutDir() + Tag() + name;
    std::string png;
    // The encoder fills png from the current capture, which stays held for WriteBmp and the size
    // line.
    EncodeScreenshot(png);
    WriteFileBytes(base + ".png", png);
    WriteBmp(base + ".bmp");
    WriteFileBytes(base + ".txt", std::to_string(c->Width) + " " + std::to_string(c->Height) + "\n");
}

RECT WindowRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

// Only exact pure red counts, the colour the tests expect for the focus frame.
bool IsRed(HDC dc, int x, int y) { return GetPixel(dc, x, y) == RGB(255, 0, 0); }

struct TReleaseAtEnd {
    // Runs even when an ASSERT leaves the test early, so the next test starts without a held
    // capture.
    ~TReleaseAtEnd() { ReleaseScreenshot(); }
};

TEST(ScreenCapture, WholeScreenWithManyColoursAndTheFocusFramed) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    TTestWindow left(0, 0, sw / 2, sh * 2 / 3, WS_POPUP, true);
    TTestWindow right(sw / 2, sh / 3, sw / 2, sh * 2 / 3, WS_OVERLAPPEDWINDOW, true);
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "focus", WS_CHILD | WS_VISIBLE, 20, 20, 120, 24,
                                right.Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    SetFocus(edit);
    // Bottom left, so the cursor's picture cannot cover the edit box being checked.
    SetCursorPos(3, sh - 3);  // the cursor away from the frame
    Settle();
    // Recorded before the capture, which then draws the focus frame and cursor from what was
    // recorded here.
    RecordScreenshotFocusAndCursor();
    TReleaseAtEnd release;
    ASSERT_TRUE(CaptureScreenshot(false));
    const TScreenshotCapture* c = CurrentScreenshot();
    EXPECT_EQ(c->Width, sw);
    EXPECT_EQ(c->Height, sh);
    EXPECT_EQ(c->Stride % 4, 0);
    // The red band two pixels wide inside the edit box, in screen places.
    const RECT e = WindowRect(edit);
    // Screen places become capture places by subtracting the capture's origin; the outer corners
    // and the pixels one step in must be red, so the band is at least two wide.
    for (POINT p : {POINT{e.left, e.top}, POINT{e.left + 1, e.top + 1}, POINT{e.right - 1, e.bottom - 1},
                    POINT{e.right - 2, e.bottom - 2}, POINT{(e.left + e.right) / 2, e.top + 1}})
        EXPECT_TRUE(IsRed(c->MemoryDC, p.x - c->Rect.left, p.y - c->Rect.top)) << p.x << "," << p.y;
    // The third pixel inwards is not red, so the band is exactly two wide.
    EXPECT_FALSE(IsRed(c->MemoryDC, e.left + 2 - c->Rect.left, e.top + 2 - c->Rect.top));
    WriteCase("screen");
    DestroyWindow(edit);
}

TEST(ScreenCapture, OnlyTheForegroundWindowFrameIncluded) {
    struct TCase {
        const char* name;
        int w, h;
        DWORD style;
    };
    const TCase cases[] = {
        {"window", 333, 211, WS_OVERLAPPEDWINDOW},  // odd width: the stride pads it
        {"narrow", 1, 57, WS_POPUP},                // one pixel wide: stride 4
    };
    for (const TCase& k : cases) {
        TTestWindow w(40, 30, k.w, k.h, k.style, true);
        Settle();
        // Without the foreground the capture would pick another window, so the case stops here.
        ASSERT_EQ(GetForegroundWindow(), w.Handle()) << k.name;
        RecordScreenshotFocusAndCursor();
        TReleaseAtEnd release;
        ASSERT_TRUE(CaptureScreenshot(true)) << k.name;
        const TScreenshotCapture* c = CurrentScreenshot();
        const RECT r = WindowRect(w.Handle());
        EXPECT_EQ(c->SourceWindow, w.Handle());
        EXPECT_EQ(c->Width, r.right - r.left) << k.name;
        EXPECT_EQ(c->Height, r.bottom - r.top) << k.name;
        // The stride is the width rounded up to four: width 1 gives 4, width 5 gives 8.
        EXPECT_EQ(c->Stride, (c->Width + 3) / 4 * 4) << k.name;
        WriteCase(k.name);
    }
}

TEST(ScreenCapture, RunningOptionsChooseTheForegroundWindow) {
    TTestWindow w(100, 100, 250, 150, WS_OVERLAPPEDWINDOW, false);
    Settle();
    struct TCase {
        bool onlyActive;
        RECT expected;
    };
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Only-active expects the window's own rectangle, otherwise the whole primary screen.
    const TCase cases[] = {{true, WindowRect(w.Handle())}, {false, screen}};
    for (const TCase& k : cases) {
        TBeaconModuleOptionsEx options("shot", false);
        TCommonSendOptions send = options.CommonSendOptions();
        send.Set(sndUseOnlyActiveWindow, k.onlyActive);
        options.SetCommonSendOptions(send);
        TBeaconModuleOptionsEx* before = RunningBeaconOptions();
        SetRunningBeaconOptions(&options);
        TReleaseAtEnd release;
        // No argument, so the choice comes from the running options just set.
        const bool ok = CaptureScreenshot();
        // Restored before any assert, so a failure cannot leave the running options pointing at
        // this loop's local.
        SetRunningBeaconOptions(before);
        ASSERT_TRUE(ok);
        const RECT got = CurrentScreenshot()->Rect;
        EXPECT_TRUE(EqualRect(&got, &k.expected)) << k.onlyActive << ": " << got.left << "," << got.top << " "
                                                  << got.right << "," << got.bottom;
    }
}

TEST(ScreenCapture, TheCursorIsDrawnAtTheMouseLessItsHotSpot) {
    TTestWindow w(200, 150, 200, 160, WS_POPUP, false, RGB(0, 128, 0));
    Settle();
    const RECT r = WindowRect(w.Handle());
    const POINT at{r.left + 80, r.top + 60};
    SetCursorPos(at.x, at.y);
    Settle();
    POINT now;
    GetCursorPos(&now);
    // Some sessions refuse SetCursorPos; the test then skips instead of failing.
    if (now.x != at.x || now.y != at.y) GTEST_SKIP() << "the mouse cannot be moved here";
    RecordScreenshotFocusAndCursor();
    TReleaseAtEnd release;
    ASSERT_TRUE(CaptureScreenshot(true));
    const TScreenshotCapture* c = CurrentScreenshot();
    // The popup has the focus itself: its edge is the red band. Inside it,
    // some pixels of the 32 x 32 box around the mouse are not the window's
    // green; all others are.
    int changedNear = 0, changedFar = 0, notRedEdge = 0;
    for (int y = 0; y < c->Height; ++y)
        for (int x = 0; x < c->Width; ++x) {
            const COLORREF pixel = GetPixel(c->MemoryDC, x, y);
            // The outer two pixels on every side are the focus band and must all be red.
            if (x < 2 || y < 2 || x >= c->Width - 2 || y >= c->Height - 2) {
                notRedEdge += pixel != RGB(255, 0, 0);
                continue;
            }
            // The mouse sits at 80,60 in the window; the area counted as near spans 32 pixels
            // either side, x 48 to 111 and y 28 to 91.
            const bool close = x >= 80 - 32 && x < 80 + 32 && y >= 60 - 32 && y < 60 + 32;
            (close ? changedNear : changedFar) += pixel != RGB(0, 128, 0);
        }
    EXPECT_EQ(notRedEdge, 0);
    EXPECT_GT(changedNear, 10);
    EXPECT_EQ(changedFar, 0);
    WriteCase("cursor");
}

TEST(ScreenCapture, SavingAndStreams) {
    TTestWindow w(10, 10, 120, 90, WS_OVERLAPPEDWINDOW, true);
    Settle();
    const std::string good = OutDir() + Tag() + "saved.png";
    const std::string bad = OutDir() + Tag() + "no-such-folder\\saved.png";
    DeleteFileA(good.c_str());
    // Called with no capture held; the PNG signature shows it captured on its own.
    SaveScreenshot(good);
    EXPECT_EQ(ReadFileBytes(good).substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(CurrentScreenshot(), nullptr);  // released

    // A failed save and an empty name raise nothing and leave no file.
    EXPECT_NO_THROW(SaveScreenshot(bad));
    EXPECT_EQ(GetFileAttributesA(bad.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(CaptureScreenshot(true));
    // An empty name after a report must not throw.
    EXPECT_NO_THROW(SaveScreenshotAfterReport(""));
    ReleaseScreenshot();
    ReleaseScreenshot();  // twice is harmless

    // The stream already holds bytes, so the check shows the PNG is appended after them, not
    // written over them.
    std::string stream = "head";
    ASSERT_TRUE(SaveScreenshotToStream(stream));
    EXPECT_EQ(stream.substr(0, 12), std::string("head\x89PNG\r\n\x1A\n", 12));
    EXPECT_EQ(CurrentScreenshot(), nullptr);
}

}  // namespace
