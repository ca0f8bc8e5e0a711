#pragma once
// The main window.
#include <memory>
#include <string>

#include "jobgen/folder_chooser_win.h"
#include "jobgen/settings.h"
#include "rt/dialogs_win.h"
#include "rt/form_win.h"
#include "rt/panel_win.h"
#include "rt/std_controls_win.h"
#include "rt/string_grid_win.h"
#include "rt/string_list.h"

class TForm1 : public TForm {
public:
    TForm1();

    TBevel Bevel1;
    std::unique_ptr<TStringGrid> StringGrid1;
    std::unique_ptr<TEdit> Edit1;
    std::unique_ptr<TButton> Button1;
    std::unique_ptr<TButton> Button2;
    std::unique_ptr<TPanel> Panel1;
    std::unique_ptr<TButton> Button3;
    std::unique_ptr<TButton> Button4;
    std::unique_ptr<TCheckBox> CheckBox1;
    std::unique_ptr<TButton> Button5;
    std::unique_ptr<TComboBox> ComboBox1;
    std::unique_ptr<TCheckBox> CheckBox2;
    std::unique_ptr<TCheckBox> CheckBox3;
    std::unique_ptr<TCheckBox> CheckBox4;
    std::unique_ptr<TLabel> Label1;
    std::unique_ptr<TLabel> Label2;
    std::unique_ptr<TStatusBar> StatusBar1;
    std::unique_ptr<TMemo> Memo1;
    std::unique_ptr<TMemo> Memo2;
    TSaveDialog SaveDialog1;
    TFolderChooser StBrowser1;

    // Error lines of the last generation run.
    TStringList ErrorLog;

    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

private:
    void ApplySettings(const TSettings& settings);
    TSettings CollectSettings() const;
    void FillTemplateSets(const std::string& remembered);
};
