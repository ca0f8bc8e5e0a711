#include "app/form1_win.h"

#include "app/form1_ids.h"
#include "jobgen/avi_services_win.h"
#include "jobgen/template_sets_win.h"
#include "jobgen/templates.h"
#include "rt/application_win.h"
#include "rt/exception.h"
#include "rt/files_win.h"
#include "rt/strings_win.h"

namespace {
const char kCaption[] = "Morvane(R) Tarnix V1.3";
const int kClientWidth = 417, kClientHeight = 502;
}  // namespace

TForm1::TForm1() : TForm(kForm1ClassName, kCaption, kClientWidth, kClientHeight), Bevel1(this, 0, 0, 417, 483) {
    // Created in tab order.
    StringGrid1 = std::make_unique<TStringGrid>(this, idStringGrid1, 0, 0, 417, 249, 420, 14);
    Edit1 = std::make_unique<TEdit>(this, idEdit1, 96, 312, 257, 21);
    Button1 = std::make_unique<TButton>(this, idButton1, "Добавить", 8, 256, 75, 20);
    Button2 = std::make_unique<TButton>(this, idButton2, "Удалить", 96, 256, 75, 20);
    Panel1 = std::make_unique<TPanel>(this, idPanel1, 8, 435, 401, 41);
    Button3 = std::make_unique<TButton>(Panel1.get(), idButton3, "Создать скрипт", 16, 8, 105, 25);
    Button4 = std::make_unique<TButton>(Panel1.get(), idButton4, "Выход", 310, 8, 75, 25);
    CheckBox1 = std::make_unique<TCheckBox>(this, idCheckBox1, "Воссоздать путь?", true, 8, 336, 129, 17);
    Button5 = std::make_unique<TButton>(this, idButton5, "...", 360, 312, 51, 25);
    ComboBox1 = std::make_unique<TComboBox>(this, idComboBox1, 96, 360, 185, 21);
    CheckBox2 = std::make_unique<TCheckBox>(this, idCheckBox2, "Искать рекурсивно", true, 8, 288, 129, 17);
    CheckBox3 = std::make_unique<TCheckBox>(this, idCheckBox3, "Не выводить сообщения об ошибках создания", true, 8,
                                            384, 273, 17);
    CheckBox4 = std::make_unique<TCheckBox>(this, idCheckBox4,
                                            "Игнорировать ошибку \"Не могу открыть видео поток\"", true, 8, 408, 297, 17);
    Label1 = std::make_unique<TLabel>(this, idLabel1, "Складывать в:", 8, 312, 74, 13);
    Label2 = std::make_unique<TLabel>(this, idLabel2, "Шаблон", 8, 360, 39, 13);
    StatusBar1 = std::make_unique<TStatusBar>(this, idStatusBar1, 0, 483, 417, 19);
    Memo1 = std::make_unique<TMemo>(this, idMemo1, 184, 8, 185, 89);
    Memo2 = std::make_unique<TMemo>(this, idMemo2, 184, 104, 185, 89);
    Memo1->SetText(BuiltInVideoAudioTemplate());
    Memo2->SetText(BuiltInVideoOnlyTemplate());
    CheckBox1->SetChecked(true);
    SetDefaultButton(Button3.get());

    SaveDialog1.Title = "Куда сохранить скрипт?";
    SaveDialog1.Filter = "VD job script (*.jobs)|*.jobs|All Files (*.*)|*.*";
    SaveDialog1.DefaultExt = "*.jobs";
    SaveDialog1.OverwritePrompt = false;

    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this] { FormClose(); };
}

void TForm1::FormCreate() {
    const std::string folder = ProgramFolder();
    const std::string settingsFile = folder + kSettingsFileName;
    std::string text;
    if (FileExists(settingsFile)) {
        try {
            text = ReadFileBytes(settingsFile);
        } catch (...) {
            // The window runs on defaults; closing must not write them over
            // the user's sources and options.
            keepSettingsFile_ = true;
            throw;
        }
    }
    const TSettings settings = ParseSettings(text);
    ApplySettings(settings);
    EnsureDefaultSet(folder);
    FillTemplateSets(settings.TemplateSet);
}

void TForm1::FormClose() {
    const std::string settingsFile = ProgramFolder() + kSettingsFileName;
    if (keepSettingsFile_) {
        if (keptSettingsFileReported_) return;
        keptSettingsFileReported_ = true;
        throw EFCreateError("Cannot create file \"" + settingsFile +
                            "\". It could not be read at start, so it is left as it was");
    }
    WriteFileBytes(settingsFile, FormatSettings(CollectSettings()));
}

void TForm1::ApplySettings(const TSettings& s) {
    Edit1->SetText(s.OutputFolder);
    CheckBox1->SetChecked(s.RecreatePath);
    CheckBox2->SetChecked(s.SearchRecursive);
    CheckBox3->SetChecked(s.SuppressMessages);
    CheckBox4->SetChecked(s.IgnoreVideoStreamError);
    StringGrid1->SetRowCount(static_cast<int>(s.SourceFolders.size()));
    for (std::size_t i = 0; i < s.SourceFolders.size(); ++i) StringGrid1->SetCell(static_cast<int>(i), s.SourceFolders[i]);
}

TSettings TForm1::CollectSettings() const {
    TSettings s;
    s.OutputFolder = Edit1->Text();
    s.TemplateSet = ComboBox1->Text();
    s.RecreatePath = CheckBox1->Checked();
    s.SearchRecursive = CheckBox2->Checked();
    s.SuppressMessages = CheckBox3->Checked();
    s.IgnoreVideoStreamError = CheckBox4->Checked();
    s.SourceFolders.clear();
    for (int r = 0; r < StringGrid1->RowCount(); ++r) s.SourceFolders.push_back(StringGrid1->Cell(r));
    return s;
}

void TForm1::FillTemplateSets(const std::string& remembered) {
    const std::vector<std::string> sets = ListTemplateSets(ProgramFolder());
    ComboBox1->Clear();
    for (const std::string& name : sets) ComboBox1->Add(name);
    ComboBox1->SetItemIndex(ChooseTemplateSet(sets, remembered, AnsiSameText));
}

void TForm1::Button1Click() {
    const int row = StringGrid1->Row();
    const std::string initial = row >= 0 && row < StringGrid1->RowCount() ? StringGrid1->Cell(row) : std::string();
    auto folder = StBrowser1.Choose(Handle(), "Выберите директорию для поиска авишек", initial);
    if (!folder) return;
    // The first folder fills the single empty row.
    if (StringGrid1->RowCount() > 1 || !StringGrid1->Cell(0).empty())
        StringGrid1->SetRowCount(StringGrid1->RowCount() + 1);
    StringGrid1->SetCell(StringGrid1->RowCount() - 1, *folder);
}

void TForm1::Button2Click() {
    if (ShowMessageBox(Handle(), "Действительно удалить?", "Удаление записи", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return;
    const int r = StringGrid1->Row(), k = StringGrid1->RowCount();
    for (int i = r; i + 1 < k; ++i) StringGrid1->SetCell(i, StringGrid1->Cell(i + 1));
    if (k == 1)
        StringGrid1->SetCell(0, "");
    else
        StringGrid1->SetRowCount(k - 1);
}

void TForm1::Button3Click() {
    TVfwAviServices avi;
    TJobGenerator(*this, ProgramFolder(), avi).Run();
}

void TForm1::Button4Click() {
    // The program ends even when the settings could not be written.
    try {
        FormClose();
    } catch (...) {
        Application->HandleException(this);
    }
    Application->Terminate();
}

void TForm1::Button5Click() {
    if (auto folder = StBrowser1.Choose(Handle(), "Выберите целевую директорию копирования", Edit1->Text()))
        Edit1->SetText(*folder);
}

std::string TForm1::TemplateSetName() const { return ComboBox1->Text(); }
std::string TForm1::OutputFolderText() const { return Edit1->Text(); }
bool TForm1::RecreatePath() const { return CheckBox1->Checked(); }
bool TForm1::SearchRecursive() const { return CheckBox2->Checked(); }
bool TForm1::SuppressMessages() const { return CheckBox3->Checked(); }
bool TForm1::IgnoreVideoStreamError() const { return CheckBox4->Checked(); }
int TForm1::SourceRowCount() const { return StringGrid1->RowCount(); }
std::string TForm1::SourceRow(int row) const { return StringGrid1->Cell(row); }

void TForm1::SetWorkingTemplates(const TTemplatePair& templates) {
    Memo1->SetText(templates.VideoAudio);
    Memo2->SetText(templates.VideoOnly);
}

bool TForm1::AskYesNo(const std::string& text, const std::string& caption) {
    return ShowMessageBox(Handle(), text, caption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
}

void TForm1::ShowError(const std::string& text) { Application->MessageBox(text, "Error", MB_OK | MB_ICONERROR); }

void TForm1::ShowInformation(const std::string& text) { ShowMessage(text); }

std::optional<std::string> TForm1::ChooseJobListFile() {
    // The job list filter is offered every time, whatever was picked before.
    SaveDialog1.FilterIndex = 1;
    if (SaveDialog1.Execute(Handle())) return SaveDialog1.FileName;
    SaveDialog1.FileName.clear();
    return std::nullopt;
}
