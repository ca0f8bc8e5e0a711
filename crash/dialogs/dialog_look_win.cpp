/*
 * Draws the reporter's own window frame. For the system look, PrepareDialogLook strips the
 * tool-window style and flat buttons. Otherwise it subclasses the dialog with LookProc and keeps
 * the original procedure and an active flag as window properties. LookProc takes over non-client
 * painting through PaintDialogFrame, which draws the outer line, the border, the caption's
 * gradient bands, the bold title and a close cross, with the client area clipped away.
 */
#include "crash/dialogs/dialog_look_win.h"

#include <algorithm>
#include <string>

#include "crash/dialogs/exception/dialog_layout.h"

namespace {

constexpr char kOriginalProc[] = "BugbeaconLookProc";
constexpr char kActive[] = "BugbeaconLookActive";

void RemoveFlatStyle(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Button") != 0) continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        if (style & BS_FLAT) SetWindowLongA(child, GWL_STYLE, style & ~BS_FLAT);
    }
}

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

LRESULT CALLBACK LookProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropA(window, kOriginalProc));
    switch (msg) {
        case WM_NCPAINT:
            PaintDialogFrame(window, GetPropA(window, kActive) != nullptr);
            return 0;
        case WM_NCACTIVATE:
            // The flag is kept for later WM_NCPAINT calls; returning TRUE without calling the
            // original procedure stops the system from drawing its own frame.
            SetPropA(window, kActive, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(wParam ? 1 : 0)));
            PaintDialogFrame(window, wParam != 0);
            return TRUE;
        case WM_SETTEXT:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCMOUSEMOVE: {
            // The original procedure may draw the standard caption for these messages, so the
            // frame is painted again afterwards.
            const LRESULT result = CallWindowProcA(original, window, msg, wParam, lParam);
            PaintDialogFrame(window, GetPropA(window, kActive) != nullptr);
            return result;
        }
        case WM_NCDESTROY:
            // The subclass is removed before the message goes on, so no later message reaches
            // LookProc once its properties are gone.
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            RemovePropA(window, kOriginalProc);
            RemovePropA(window, kActive);
            return CallWindowProcA(original, window, msg, wParam, lParam);
        default:
            return CallWindowProcA(original, window, msg, wParam, lParam);
    }
}

}  // namespace

void PrepareDialogLook(HWND dialog, bool lookAndFeel) {
    if (!lookAndFeel) {
        SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
        RemoveFlatStyle(dialog);
        // SWP_FRAMECHANGED makes the system recompute and redraw the frame after the style change.
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return;
    }
    // Already subclassed: installing again would store LookProc as its own original procedure.
    if (GetPropA(dialog, kOriginalProc)) return;
    SetPropA(dialog, kOriginalProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(dialog, GWLP_WNDPROC)));
    SetPropA(dialog, kActive, reinterpret_cast<HANDLE>(1));
    SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LookProc));
}

void PaintDialogFrame(HWND dialog, bool active) {
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    const int width = window.right - window.left, height = window.bottom - window.top;
    // These are the client area's offsets inside the window: left is the side border, and top is
    // the border plus the caption. Example: a window 300 wide at x 100, whose client area starts
    // at x 103 and is 294 wide, gives left 3 and right 3.
    const int left = origin.x - window.left, top = origin.y - window.top;
    const int right = width - left - (client.right - client.left);
    // With no border and no caption there is nothing to paint.
    if (left <= 0 && top <= 0) return;

    HDC dc = GetWindowDC(dialog);
    // The window's context covers the client area too: leave it alone.
    ExcludeClipRect(dc, left, top, left + client.right, top + client.bottom);
    // The frame: an outer line and the border inside it.
    const COLORREF frame = active ? RGB(64, 64, 64) : RGB(48, 48, 48);
    const COLORREF border = active ? RGB(128, 128, 128) : RGB(96, 96, 96);
    RECT r{0, 0, width, height};
    FillColour(dc, r, frame);
    RECT inner{1, 1, width - 1, height - 1};
    FillColour(dc, inner, border);

    const int captionTop = left;
    // The caption sits inside the side border and one pixel above the client area; with left 3 and
    // top 22 it is 18 high and starts at y 3.
    const int captionHeight = top - left - 1;
    if (captionHeight > 0) {
        RECT caption{left, captionTop, width - right, captionTop + captionHeight};
        for (const TGradientBand& band : CaptionGradientBands(captionHeight, active)) {
            RECT b{caption.left, captionTop + band.Top, caption.right, captionTop + band.Bottom};
            if (b.bottom > b.top) FillColour(dc, b, RGB(band.R, band.G, band.B));
        }
        char text[256] = {};
        GetWindowTextA(dialog, text, sizeof text);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        HFONT bold = nullptr;
        // The title uses a bold copy of the dialog's font; without one, the stock GUI font is used
        // and no font is created or deleted.
        if (font && GetObjectA(font, sizeof lf, &lf)) {
            lf.lfWeight = FW_BOLD;
            bold = CreateFontIndirectA(&lf);
        }
        HGDIOBJ oldFont = SelectObject(dc, bold ? bold : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        RECT textRect = caption;
        textRect.left += 4;
        const LONG style = GetWindowLongA(dialog, GWL_STYLE);
        // Keeps the title clear of the close cross, reserving a square as wide as the caption is
        // high.
        if (style & WS_SYSMENU) textRect.right -= captionHeight;
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        if (active) {
            RECT shadow = textRect;
            // When active, the title is drawn first in dark grey one pixel to the right, then in
            // white over it.
            OffsetRect(&shadow, 1, 0);
            SetTextColor(dc, RGB(34, 34, 34));
            DrawTextA(dc, text, -1, &shadow, format);
            SetTextColor(dc, RGB(255, 255, 255));
        } else {
            SetTextColor(dc, RGB(224, 224, 224));
        }
        DrawTextA(dc, text, -1, &textRect, format);
        SelectObject(dc, oldFont);
        if (bold) DeleteObject(bold);
        if (style & WS_SYSMENU) {
            // The close cross drawn with lines: the symbol font of the
            // system's frame controls is not everywhere.
            const int size = std::max(6, captionHeight - 8);
            // Example: a caption 18 high gives a size of 10, so the cross starts 14 pixels left of
            // the caption's right edge and 4 below its top.
            const int x = caption.right - size - 4, y = caption.top + (captionHeight - size) / 2;
            HPEN pen = CreatePen(PS_SOLID, 2, active ? RGB(255, 255, 255) : RGB(224, 224, 224));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            MoveToEx(dc, x, y, nullptr);
            LineTo(dc, x + size, y + size);
            MoveToEx(dc, x + size - 1, y, nullptr);
            LineTo(dc, x - 1, y + size);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }
    }
    ReleaseDC(dialog, dc);
}
