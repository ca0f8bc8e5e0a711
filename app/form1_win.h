#pragma once
// The main window.
#include <memory>
#include <string>

#include "jobgen/folder_chooser_win.h"
#include "jobgen/job_generator_win.h"
#include "jobgen/settings.h"
#include "rt/dialogs_win.h"
#include "rt/form_win.h"
#include "rt/panel_win.h"
#include "rt/std_controls_win.h"
#include "rt/string_grid_win.h"
#include "rt/string_list.h"

class TForm1 : public TForm, public TJobHost {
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

    // What a generation run reads from and asks through the window.
    std::string TemplateSetName() const override;
    std::string OutputFolderText() const override;
    bool RecreatePath() const override;
    bool SearchRecursive() const override;
    bool SuppressMessages() const override;
    bool IgnoreVideoStreamError() const override;
    int SourceRowCount() const override;
    std::string SourceRow(int row) const override;
    void SetWorkingTemplates(const TTemplatePair& templates) override;
    TStringList& ErrorLines() override { return ErrorLog; }
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    std::optional<std::string> ChooseJobListFile() override;

private:
    void ApplySettings(const TSettings& settings);
    TSettings CollectSettings() const;
    void FillTemplateSets(const std::string& remembered);

    // The settings file was there but could not be read: it is never written.
    bool keepSettingsFile_ = false;
    bool keptSettingsFileReported_ = false;
};
