#pragma once
// The screenshot of a report: the screen (or only the foreground window) as
// it was when the exception was handled, with the focused control framed in
// red and the mouse cursor drawn in, kept until released and saved as a
// 256-colour PNG. One capture exists in the process at a time; nothing here
// is locked (reports are made one at a time).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// At exception time, before the capture: the window that has the keyboard
// focus (in whatever process owns the foreground window) and the cursor's
// shape.
void RecordScreenshotFocusAndCursor();

// Takes the picture now; sndUseOnlyActiveWindow of the running options
// chooses the foreground window instead of the monitor it is on. A capture
// still held is released first. False when no picture could be taken.
bool CaptureScreenshot();
bool CaptureScreenshot(bool onlyActiveWindow);

// Appends the captured picture as PNG to `stream`. Raises EZLibError or
// EReadError on failure; nothing is written without a capture.
void EncodeScreenshot(std::string& stream);

// Encodes the capture and writes it to the file, created or replaced. An
// empty name, no capture or any failure leaves no file and raises nothing.
void SaveScreenshotAfterReport(const std::string& fileName);

// Frees what the capture holds; harmless without one.
void ReleaseScreenshot();

// Capture, save, release.
void SaveScreenshot(const std::string& fileName);
// Capture, encode, release; false (the stream as it was) when it failed.
bool SaveScreenshotToStream(std::string& stream);

// What a capture holds, for its callers and tests.
struct TScreenshotCapture {
    HWND SourceWindow = nullptr;
    RECT Rect{};                // screen coordinates
    int Width = 0, Height = 0;  // at least 1 each
    int Stride = 0;             // Width rounded up to a multiple of 4
    HDC ScreenDC = nullptr;
    HDC MemoryDC = nullptr;
    HBITMAP Bitmap = nullptr;   // Stride x Height, selected into MemoryDC
    HPALETTE Palette = nullptr; // palette displays only
};
// Null when nothing is captured.
const TScreenshotCapture* CurrentScreenshot();

// The captured pixels as 0x00RRGGBB words, rows top down, Stride words each.
std::vector<std::uint32_t> ScreenshotPixels();
