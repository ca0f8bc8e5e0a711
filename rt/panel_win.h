#pragma once
// Panels and bevels: frames that group controls.
#include "rt/control_win.h"

// A raised panel that holds controls of its own.
class TPanel : public TWinControl {
public:
    TPanel(TWinControl* parent, int id, int left, int top, int width, int height);

protected:
    void Paint(HDC dc) override;
};

// A lowered box frame drawn on its parent.
class TBevel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    void Paint(HDC dc) override;
};
