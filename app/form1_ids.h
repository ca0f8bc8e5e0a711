#pragma once
// Control identifiers of the main window, shared with the programs that
// drive it in tests.
enum TForm1ControlId {
    idStringGrid1 = 100,
    idEdit1,
    idButton1,
    idButton2,
    idPanel1,
    idButton3,
    idButton4,
    idCheckBox1,
    idButton5,
    idComboBox1,
    idCheckBox2,
    idCheckBox3,
    idCheckBox4,
    idLabel1,
    idLabel2,
    idStatusBar1,
    idMemo1,
    idMemo2,
};

inline constexpr char kForm1ClassName[] = "TForm1";
