/*
 * A panel is a child window with a raised edge that paints its own children through TWinControl. A
 * bevel has no window and only draws a sunken frame within its bounds.
 */
#include "rt/panel_win.h"

TPanel::TPanel(TWinControl* parent, int id, int left, int top, int width, int height) {
    RegisterWindowClass("TPanel", CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE);
    CreateOwn(nullptr, parent, id, "TPanel", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, left,
              top, width, height);
}

void TPanel::Paint(HDC dc) {
    RECT r;
    GetClientRect(handle_, &r);
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    TWinControl::Paint(dc);
}

void TBevel::Paint(HDC dc) {
    RECT r = bounds_;
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
}
