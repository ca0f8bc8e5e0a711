#pragma once
// Bitmaps of the crash dialogs: found in the module that holds this code
// (the program, or a library that carries the reporter) and drawn with
// their top-left pixel's colour left transparent.
#include <windows.h>

// The module this code is linked into.
HINSTANCE ReporterInstance();

// One of the reporter's bitmap resources ("BB_Error", "BB_DLL", ...), null
// when it is missing. The caller deletes it.
HBITMAP LoadReporterBitmap(const char* name);

// Draws width x height pixels of the bitmap at x, y; every pixel of the
// colour of its top-left pixel leaves the destination as it was.
void DrawBmp(HDC dc, HBITMAP bitmap, int x, int y, int width, int height);
