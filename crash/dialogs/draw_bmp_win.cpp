/*
 * Finds the bitmaps of the crash dialogs and draws them with one colour left transparent.
 * ReporterInstance names the module whose resources LoadReporterBitmap reads. DrawBmp builds a
 * one-bit mask from the bitmap's top-left colour and a copy of the picture with those pixels
 * black. It then ANDs the mask into the destination and ORs the copy over it.
 */
#include "crash/dialogs/draw_bmp_win.h"

HINSTANCE ReporterInstance() {
    HMODULE module = nullptr;
    // The module is looked up from the address of this function, so a library that carries the
    // reporter finds its own resources. If the lookup fails, the program's own module is used.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ReporterInstance), &module))
        return GetModuleHandleA(nullptr);
    return module;
}

HBITMAP LoadReporterBitmap(const char* name) { return LoadBitmapA(ReporterInstance(), name); }

void DrawBmp(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
    // A missing device context, a missing bitmap or an empty size draws nothing and creates no GDI
    // objects.
    if (!dc || !bitmap || width <= 0 || height <= 0) return;
    HDC image = CreateCompatibleDC(dc);
    HDC mask = CreateCompatibleDC(dc);
    HDC cut = CreateCompatibleDC(dc);
    HBITMAP maskBits = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP cutBits = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldImage = SelectObject(image, bitmap);
    HGDIOBJ oldMask = SelectObject(mask, maskBits);
    HGDIOBJ oldCut = SelectObject(cut, cutBits);

    // Mask: 1 where the picture shows the transparent colour, 0 elsewhere.
    const COLORREF clear = GetPixel(image, 0, 0);
    SetBkColor(image, clear);
    // When a colour picture is copied to a monochrome bitmap, pixels equal to the source's
    // background colour become 1 and all others become 0.
    BitBlt(mask, 0, 0, width, height, image, 0, 0, SRCCOPY);

    // The picture with its transparent pixels black, to be ORed in.
    BitBlt(cut, 0, 0, width, height, image, 0, 0, SRCCOPY);
    SetBkColor(cut, RGB(0, 0, 0));
    SetTextColor(cut, RGB(255, 255, 255));
    // With black as the background and white as the text colour, the mask's 1 bits AND to black
    // and its 0 bits keep the picture.
    BitBlt(cut, 0, 0, width, height, mask, 0, 0, SRCAND);

    // The destination keeps its pixels under the transparent ones only.
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    // The mask is ANDed in with white background and black text, so the destination is kept under
    // 1 bits and cleared to black under 0 bits. The next OR then adds the picture only where it
    // was cleared.
    BitBlt(dc, x, y, width, height, mask, 0, 0, SRCAND);
    BitBlt(dc, x, y, width, height, cut, 0, 0, SRCPAINT);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);

    // The original objects are put back before the bitmaps are deleted, because an object still
    // selected into a DC can't be deleted.
    SelectObject(image, oldImage);
    SelectObject(mask, oldMask);
    SelectObject(cut, oldCut);
    DeleteObject(maskBits);
    DeleteObject(cutBits);
    DeleteDC(image);
    DeleteDC(mask);
    DeleteDC(cut);
}
