#pragma once
// What the reporter's dialogs share: the module that holds their templates
// and pictures, the painted flag, the current dialog, fonts and brushes for
// the user's character set, and Bugbeacon.ini.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// Set by the first paint of any of the reporter's dialogs.
void ClearDialogPainted();
void MarkDialogPainted();
bool DialogPainted();

// The dialog the reporter shows now (null when none).
HWND CurrentBeaconDialog();
void SetCurrentBeaconDialog(HWND dialog);

// Fonts for the user's character set: with one other than the Western
// default, "MS Sans Serif" 10 and "Courier New"; otherwise "Verdana" 8,
// "Lucida Console", and "Tahoma" in the list views.
struct TDialogFonts {
    TDialogFonts();
    ~TDialogFonts();
    TDialogFonts(const TDialogFonts&) = delete;
    TDialogFonts& operator=(const TDialogFonts&) = delete;

    int Charset = 0;
    int BodySize = 8;  // points
    std::string FixedName;
    HFONT Body = nullptr, Caption = nullptr, Underlined = nullptr, Fixed = nullptr, List = nullptr;
};

// The light grey of the reporter's look, or the system's button face.
COLORREF DialogBackColor(bool lookAndFeel);

// Text extent of one line in a font.
SIZE MeasureText(HFONT font, std::string_view text);

// Bugbeacon.ini beside the program, and its values in the section of the
// dialogs' geometry.
std::string BeaconIniFileName();
std::optional<int> ReadIniInt(std::string_view key);
void WriteIniInt(std::string_view key, int value);

// Sets a font on a window and every child it has.
void SetFontDeep(HWND window, HFONT font);
