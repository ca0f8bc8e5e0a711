#pragma once
// The system's standard controls.
#include <functional>
#include <string>
#include <vector>

#include "rt/control_win.h"

class TButton : public TControl {
public:
    TButton(TWinControl* parent, int id, std::string_view caption, int left, int top, int width, int height);
    std::function<void()> OnClick;
    // Runs the click handler as a press of the button would.
    void Click();
    void SetDefault(bool isDefault);
    void Notify(int code) override;
};

class TCheckBox : public TControl {
public:
    // With `captionLeft` the caption stands left of the box.
    TCheckBox(TWinControl* parent, int id, std::string_view caption, bool captionLeft, int left, int top, int width,
              int height);
    bool Checked() const;
    void SetChecked(bool checked);
};

class TLabel : public TControl {
public:
    TLabel(TWinControl* parent, int id, std::string_view caption, int left, int top, int width, int height);
    void AdjustSize();
};

class TEdit : public TControl {
public:
    TEdit(TWinControl* parent, int id, int left, int top, int width, int height);
};

// Multi-line text. The text is kept here byte for byte as well, so that no
// code-page round trip through the window can change it.
class TMemo : public TControl {
public:
    TMemo(TWinControl* parent, int id, int left, int top, int width, int height);
    std::string Text() const override { return text_; }
    void SetText(std::string_view text) override;

private:
    std::string text_;
};

// A drop-down list without typing, in the order the items are added.
class TComboBox : public TControl {
public:
    TComboBox(TWinControl* parent, int id, int left, int top, int width, int height, int dropDownCount = 8);
    int Count() const;
    std::string Item(int index) const;
    std::vector<std::string> Items() const;
    void Add(std::string_view item);
    void Clear();
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The selected item's text; empty when nothing is selected.
    std::string Text() const override;
};

class TStatusBar : public TControl {
public:
    // One simple panel.
    TStatusBar(TWinControl* parent, int id, int left, int top, int width, int height);
};
