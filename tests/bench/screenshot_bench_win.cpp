// Benchmark of the screenshot's encoding, not a test.
//
//   screenshot_bench.exe --capture FILE.bmp
//       puts windows of many colours and plain controls on the screen,
//       captures the whole screen and writes it as a 24-bit BMP;
//   screenshot_bench.exe --encode IN.bmp OUT.png [REPEAT]
//       reads a 24-bit BMP and encodes it as the screenshot is encoded
//       (octree colours, nearest-colour mapping, PNG at level 9), REPEAT
//       times (default 1), and prints "encode: MS_PER_PICTURE BYTES".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crash/dialogs/screenshot/palette_encoding.h"
#include "crash/dialogs/screenshot/screenshot_win.h"
#include "rt/files_win.h"
#include "tests/bench/bench_clock_win.h"
#include "tests/support/driver_win.h"

namespace {

// Fills the whole client area with a generated 24-bit picture on WM_PAINT; every other message
// goes to DefWindowProcA.
LRESULT CALLBACK PaintProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT) return DefWindowProcA(h, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    const int w = rc.right, hh = rc.bottom;
    if (w > 0 && hh > 0) {
        // A photograph-like field: smooth ramps with a ripple.
        const int rowBytes = (w * 3 + 3) & ~3;
        // DIB rows are padded to a multiple of 4 bytes; for example, a width of 101 gives 303
        // bytes of pixels and a rowBytes of 304.
        std::vector<unsigned char> bits(static_cast<std::size_t>(rowBytes) * hh);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &bits[static_cast<std::size_t>(y) * rowBytes + x * 3];
                // The bytes of a 24-bit DIB pixel are blue, green, red: blue ramps along the
                // diagonal, green from top to bottom, and red from left to right, with the red
                // flipped by XOR 24 on alternate 16-pixel squares. The result stays within 0 to
                // 255 because x < w and y < hh.
                p[0] = static_cast<unsigned char>((x + 2 * y) * 255 / (w + 2 * hh));
                p[1] = static_cast<unsigned char>(y * 255 / hh);
                p[2] = static_cast<unsigned char>(x * 255 / w ^ ((x / 16 + y / 16) & 1) * 24);
            }
        BITMAPINFO bi{};
        // The negative height makes the DIB top-down, so row 0 of bits is the top row of the
        // window.
        bi.bmiHeader = {sizeof bi.bmiHeader, w, -hh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBitsToDevice(dc, 0, 0, w, hh, 0, 0, 0, hh, bits.data(), &bi, DIB_RGB_COLORS);
    }
    EndPaint(h, &ps);
    return 0;
}

// Registers the paint class, opens the picture window and a dialog-class form holding eight button
// and edit pairs, and pumps messages until they are painted. It then captures the whole screen,
// copies the pixels into a TPicture and saves it. It returns 1 if the capture fails and 0
// otherwise.
int Capture(const std::string& file) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PaintProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TarnixShotBench";
    RegisterClassA(&wc);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND picture = CreateWindowExA(0, "TarnixShotBench", "picture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, sw / 3, sh / 4,
                                   sw / 2, sh / 2, nullptr, nullptr, wc.hInstance, nullptr);
    // "#32770" is the system dialog window class, so the form gets the standard dialog background
    // behind its controls.
    HWND form = CreateWindowExA(0, "#32770", "form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, sw / 3, sh / 2,
                                nullptr, nullptr, wc.hInstance, nullptr);
    for (int i = 0; i < 8; ++i) {
        CreateWindowExA(0, "BUTTON", ("Button " + std::to_string(i)).c_str(), WS_CHILD | WS_VISIBLE, 10,
                        10 + 34 * i, 120, 28, form, nullptr, wc.hInstance, nullptr);
        CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "Some text in an edit box", WS_CHILD | WS_VISIBLE, 140,
                        10 + 34 * i, 200, 28, form, nullptr, wc.hInstance, nullptr);
    }
    // Twenty rounds of dispatching with 30 ms sleeps, about 0.6 s in all, let both windows and
    // their controls paint before the screen is captured.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(30);
    }
    RecordScreenshotFocusAndCursor();
    if (!CaptureScreenshot(false)) return 1;
    const TScreenshotCapture* c = CurrentScreenshot();
    const std::vector<std::uint32_t> pixels = ScreenshotPixels();
    driver::TPicture screen;
    screen.Width = c->Width;
    screen.Height = c->Height;
    // Copies only the first Width pixels of each Stride-long row, dropping the padding, and masks
    // each pixel to its low 24 bits.
    for (int y = 0; y < c->Height; ++y)
        for (int x = 0; x < c->Width; ++x)
            screen.Pixels.push_back(pixels[static_cast<std::size_t>(y) * c->Stride + x] & 0xFFFFFF);
    std::printf("capture: %dx%d\n", c->Width, c->Height);
    // c and the pixel copy have already been read, and c is not used after this call.
    ReleaseScreenshot();
    DestroyWindow(form);
    DestroyWindow(picture);
    driver::SavePicture(screen, file);
    return 0;
}

// Reads a little-endian 32-bit value; the fourth byte is widened to uint32 before the shift by 24,
// so a byte above 127 does not land in int's sign bit.
std::uint32_t U32(const std::string& d, std::size_t at) {
    return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8 |
           static_cast<std::uint8_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at + 3])) << 24;
}

int Encode(const std::string& in, const std::string& out, int repeat) {
    const std::string bmp = ReadFileBytes(in);
    // In the BMP headers, offset 10 holds the start of the pixel data, 18 the width and 22 the
    // height; the height is taken as positive, that is, rows stored bottom-up.
    const std::uint32_t offset = U32(bmp, 10);
    const int w = static_cast<int>(U32(bmp, 18)), h = static_cast<int>(U32(bmp, 22));
    // row is the file's padded row in bytes, and stride is the width in pixels rounded up to a
    // multiple of 4; for a width of 1366, row is 4100 and stride is 1368.
    const int row = (w * 3 + 3) & ~3;
    const int stride = (w + 3) & ~3;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) * h);
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up, so file row h-1-y becomes picture row y.
        const unsigned char* line = reinterpret_cast<const unsigned char*>(bmp.data()) + offset + (h - 1 - y) * row;
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y) * stride + x] = line[x * 3] | line[x * 3 + 1] << 8 | line[x * 3 + 2] << 16;
    }
    std::string png;
    const double start = Now();
    // png is cleared before each encoding, so the file written afterwards holds only the last one;
    // the time printed is the total divided by repeat.
    for (int i = 0; i < repeat; ++i) {
        png.clear();
        EncodePalettePng(png, pixels.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                         static_cast<std::uint32_t>(stride));
    }
    const double ms = (Now() - start) * 1000 / repeat;
    WriteFileBytes(out, png);
    std::printf("encode: %.1f %u\n", ms, static_cast<unsigned>(png.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "--capture" && argc == 3) return Capture(argv[2]);
    // REPEAT is optional, so argc may be 4 or 5; with no REPEAT the picture is encoded once.
    if (what == "--encode" && (argc == 4 || argc == 5)) return Encode(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 1);
    std::fprintf(stderr, "usage: screenshot_bench.exe --capture FILE.bmp | --encode IN.bmp OUT.png [REPEAT]\n");
    return 2;
}
