/*
 * Thin wrappers over the standard Windows controls. Each constructor creates its child window
 * through CreateChild with a fixed style, and most accessors send the control's own messages, so
 * checks, items and selection are read back from the window rather than stored. TMemo is read-only
 * and also keeps its text in text_. TLabel sizes itself to its caption after creation. TComboBox
 * is a drop-down list whose window height covers the open list.
 */
#include "rt/std_controls_win.h"

#include <commctrl.h>

TButton::TButton(TWinControl* parent, int id, std::string_view caption, int left, int top, int width, int height) {
    // The button starts with the plain push style; TForm::SetDefaultButton switches it to the
    // default style.
    CreateChild(parent, id, "BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, left, top, width, height);
}

void TButton::Click() {
    if (OnClick) OnClick();
}

void TButton::SetDefault(bool isDefault) {
    // TRUE redraws the button so the default border appears or disappears at once.
    SendMessageA(handle_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Notify(int code) {
    // Only the click notification is handled; TForm also calls this directly when Enter is pressed
    // on a focused button.
    if (code == BN_CLICKED) Click();
}

TCheckBox::TCheckBox(TWinControl* parent, int id, std::string_view caption, bool captionLeft, int left, int top,
                     int width, int height) {
    // BS_AUTOCHECKBOX toggles the check on each click without help from this code.
    DWORD style = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | (captionLeft ? BS_LEFTTEXT : 0);
    CreateChild(parent, id, "BUTTON", caption, style, 0, left, top, width, height);
}

// Any state other than BST_CHECKED counts as not checked.
bool TCheckBox::Checked() const { return SendMessageA(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) {
    SendMessageA(handle_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TLabel::TLabel(TWinControl* parent, int id, std::string_view caption, int left, int top, int width, int height) {
    // SS_LEFTNOWORDWRAP keeps the caption on one line, matching the single-line measurement in
    // AdjustSize.
    CreateChild(parent, id, "STATIC", caption, WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, left, top, width, height);
    AdjustSize();
}

void TLabel::AdjustSize() {
    // As large as its caption in its font, like a label that sizes itself, so
    // that another font's metrics never cut the caption. The static control
    // draws a pixel further than the text's extent: two pixels to spare.
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(handle_, WM_GETFONT, 0, 0)));
    std::string text = Text();
    RECT extent{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. For example, a caption 40 pixels wide and 13 high
    // gives bounds of 42 by 13 at the same position.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    RECT r = BoundsRect();
    SetBounds(r.left, r.top, extent.right + 2, extent.bottom);
}

TEdit::TEdit(TWinControl* parent, int id, int left, int top, int width, int height) {
    CreateChild(parent, id, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, left, top,
                width, height);
}

// Without WS_VISIBLE the memo starts hidden.
TMemo::TMemo(TWinControl* parent, int id, int left, int top, int width, int height) {
    CreateChild(parent, id, "EDIT", "",
                WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN,
                WS_EX_CLIENTEDGE, left, top, width, height);
    // A limit of 0 lifts the edit control's default text limit to the largest it allows.
    SendMessageA(handle_, EM_SETLIMITTEXT, 0, 0);
}

void TMemo::SetText(std::string_view text) {
    // The text is kept in text_ as well as sent to the window.
    text_.assign(text);
    TControl::SetText(text);
}

// For example, height 21 with dropDownCount 8 gives a window of 21 + 8 × 13 + 2 = 127 pixels.
TComboBox::TComboBox(TWinControl* parent, int id, int left, int top, int width, int height, int dropDownCount) {
    // The window's height includes the dropped-down list.
    CreateChild(parent, id, "COMBOBOX", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, left, top,
                width, height + dropDownCount * (height - 8) + 2);
}

int TComboBox::Count() const { return static_cast<int>(SendMessageA(handle_, CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Item(int index) const {
    // The length excludes the NUL, so one extra byte is allocated; an index out of range gives
    // CB_ERR and an empty string.
    LRESULT n = SendMessageA(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == CB_ERR) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    n = SendMessageA(handle_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
    // The string is cut to the copied length so no NUL is left inside it.
    s.resize(n == CB_ERR ? 0 : static_cast<std::size_t>(n));
    return s;
}

std::vector<std::string> TComboBox::Items() const {
    std::vector<std::string> items;
    for (int i = 0, n = Count(); i < n; ++i) items.push_back(Item(i));
    return items;
}

void TComboBox::Add(std::string_view item) {
    // The temporary string lasts until the end of the full expression, which covers the
    // synchronous send. Without CBS_SORT the item goes to the end of the list.
    SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::string(item).c_str()));
}

void TComboBox::Clear() { SendMessageA(handle_, CB_RESETCONTENT, 0, 0); }

// The result is CB_ERR (-1) when nothing is selected, which Text turns into an empty string.
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the selection.
void TComboBox::SetItemIndex(int index) { SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

std::string TComboBox::Text() const {
    int i = ItemIndex();
    return i < 0 ? std::string() : Item(i);
}

TStatusBar::TStatusBar(TWinControl* parent, int id, int left, int top, int width, int height) {
    // CCS_NOPARENTALIGN and CCS_NORESIZE keep the bar at the given bounds instead of docking it to
    // the parent's bottom edge.
    CreateChild(parent, id, STATUSCLASSNAMEA, "",
                WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | CCS_NOMOVEY, 0, left, top, width,
                height);
    // Simple mode shows a single text part instead of separate panels.
    SendMessageA(handle_, SB_SIMPLE, TRUE, 0);
}
