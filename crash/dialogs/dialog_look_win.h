#pragma once
// The reporter's own look for its dialogs: a caption with a vertical
// gradient, a dark frame, flat buttons and a light grey face. Without it the
// dialogs take the system's look.
#include <windows.h>

// At the dialog's initialisation. With the look the dialog keeps the small
// caption of a tool window and paints its frame and caption itself; without
// it the tool-window style and the flat style of buttons and check boxes
// go.
void PrepareDialogLook(HWND dialog, bool lookAndFeel);

// Paints the frame and caption now (the look only).
void PaintDialogFrame(HWND dialog, bool active);
