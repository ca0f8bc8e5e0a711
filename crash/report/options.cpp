#include "crash/report/options.h"

#include <atomic>

#include "rt/exception.h"
#include "rt/paths.h"
#include "rt/strings.h"

TShowOptions AllShowOptions() {
    TShowOptions all;
    for (int i = 0; i < ShowOptionCount; ++i) all.Include(static_cast<TShowOption>(i));
    return all;
}

std::string DefaultHTMLLayout() {
    static constexpr struct {
        int Indent;
        std::string_view Text;
    } lines[] = {
        {0, "<html>"},
        {2, "<head>"},
        {2, "</head>"},
        {2, "<body TopMargin=10 LeftMargin=10>"},
        {4, "<table width=\"100%\" border=\"0\">"},
        {6, "<tr>"},
        {8, "<td nowrap>"},
        {10, "<font face=\"Lucida Console, Courier\" size=\"2\">"},
        {12, "<%HTML_TAG%>"},
        {10, "</font>"},
        {8, "</td>"},
        {6, "</tr>"},
        {4, "</table>"},
        {2, "</body>"},
        {0, "</html>"},
    };
    std::string page;
    for (const auto& line : lines) {
        if (!page.empty()) page += "\r\n";
        page.append(static_cast<std::size_t>(line.Indent), ' ');
        page += line.Text;
    }
    return page;
}

bool TBeaconOptionValues::operator==(const TBeaconOptionValues& o) const {
    return SMTPFrom == o.SMTPFrom && SMTPHost == o.SMTPHost && SMTPUserID == o.SMTPUserID &&
           SMTPPassword == o.SMTPPassword && SMTPPort == o.SMTPPort &&
           TerminateBtnOperation == o.TerminateBtnOperation && FreezeActivate == o.FreezeActivate &&
           FreezeTimeout == o.FreezeTimeout && FreezeMessage == o.FreezeMessage && ShowOptions == o.ShowOptions &&
           ExceptionClassName.Lines() == o.ExceptionClassName.Lines() &&
           ExceptionMessage.Lines() == o.ExceptionMessage.Lines() && CustomizedTexts == o.CustomizedTexts &&
           ActivateLog == o.ActivateLog && ActivateHandle == o.ActivateHandle && AppendLogs == o.AppendLogs &&
           ShowTerminateBtn == o.ShowTerminateBtn && SaveLogFile == o.SaveLogFile && LogOptions == o.LogOptions &&
           CommonSendOptions == o.CommonSendOptions && ForegroundTab == o.ForegroundTab &&
           ErrorsNumberToSave == o.ErrorsNumberToSave &&
           ErrorsNumberToShowTerminateBtn == o.ErrorsNumberToShowTerminateBtn && OutputPath == o.OutputPath &&
           EMailAddresses == o.EMailAddresses && EMailSubject == o.EMailSubject && EMailMessage == o.EMailMessage &&
           EMailSendMode == o.EMailSendMode && WebSendMode == o.WebSendMode && AttachedFiles == o.AttachedFiles &&
           ExceptionDialogOptions == o.ExceptionDialogOptions && AutoCloseDialogSecs == o.AutoCloseDialogSecs &&
           SupportURL == o.SupportURL && HTMLLayout == o.HTMLLayout && AutoCrashOperation == o.AutoCrashOperation &&
           AutoCrashNumber == o.AutoCrashNumber && AutoCrashMinutes == o.AutoCrashMinutes &&
           CallStackOptions == o.CallStackOptions && BehaviourOptions == o.BehaviourOptions && WebURL == o.WebURL &&
           WebPort == o.WebPort && WebPassword == o.WebPassword && WebUserID == o.WebUserID && Active == o.Active;
}

namespace {
std::atomic<int> lastReadOptionsVersion{BeaconDataVersion};
}  // namespace

int LastReadOptionsVersion() { return lastReadOptionsVersion.load(); }
void SetLastReadOptionsVersion(int version) { lastReadOptionsVersion.store(version); }

std::string SharedOptionsBlockName(std::uint32_t processId, std::uint32_t moduleHandle) {
    return IntToHex(processId, 8) + IntToHex(moduleHandle, 8) + "MODULE";
}

std::string FileNameSafeComputerName(std::string_view name) {
    std::string r(name);
    for (char& c : r)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    return r;
}

TBeaconModuleOptions::TBeaconModuleOptions(std::string moduleName, bool sharedData)
    : sharedData_(sharedData), moduleName_(std::move(moduleName)) {
    SetToDefaultOptions();
    sharedWriteLock_ = 0;
}

void TBeaconModuleOptions::SaveToSharedData() {
    if (sharedWriteLock_ > 0 || !sharedData_) return;
    StoreSharedData();
}

void TBeaconModuleOptions::SetToDefaultOptions() {
    Bulk([this] { Commit(TBeaconOptionValues{}); });
}

void TBeaconModuleOptions::Commit(TBeaconOptionValues values) {
    bool active = values.Active, freeze = values.FreezeActivate;
    values.Active = v_.Active;
    values.FreezeActivate = v_.FreezeActivate;
    if (values.ErrorsNumberToSave < 1) values.ErrorsNumberToSave = 1;
    v_ = std::move(values);
    SetFreezeActivate(freeze);
    SetActive(active);
}

void TBeaconModuleOptions::Assign(const TBeaconModuleOptions* source) {
    if (!source) throw EConvertError("Impossible to assign nil as TBeaconModuleOptions.");
    if (source == this) return;
    const TBeaconOptionValues& s = source->v_;
    Bulk([&] {
        SetExceptionClassName(s.ExceptionClassName);
        SetExceptionMessage(s.ExceptionMessage);
        for (int i = 0; i < MessageTypeCount; ++i)
            SetCustomizedTexts(static_cast<TMessageType>(i), s.CustomizedTexts[static_cast<std::size_t>(i)]);
        SetSMTPFrom(s.SMTPFrom);
        SetSMTPHost(s.SMTPHost);
        SetSMTPUserID(s.SMTPUserID);
        SetSMTPPassword(s.SMTPPassword);
        SetSMTPPort(s.SMTPPort);
        SetTerminateBtnOperation(s.TerminateBtnOperation);
        SetFreezeActivate(s.FreezeActivate);
        SetFreezeTimeout(s.FreezeTimeout);
        SetFreezeMessage(s.FreezeMessage);
        SetShowOptions(s.ShowOptions);
        SetActivateLog(s.ActivateLog);
        SetActivateHandle(s.ActivateHandle);
        SetAppendLogs(s.AppendLogs);
        SetShowTerminateBtn(s.ShowTerminateBtn);
        SetSaveLogFile(s.SaveLogFile);
        SetLogOptions(s.LogOptions);
        SetCommonSendOptions(s.CommonSendOptions);
        SetForegroundTab(s.ForegroundTab);
        SetErrorsNumberToSave(s.ErrorsNumberToSave);
        SetErrorsNumberToShowTerminateBtn(s.ErrorsNumberToShowTerminateBtn);
        SetOutputPath(s.OutputPath);
        SetEMailAddresses(s.EMailAddresses);
        SetEMailSubject(s.EMailSubject);
        SetEMailMessage(s.EMailMessage);
        SetEMailSendMode(s.EMailSendMode);
        SetWebSendMode(s.WebSendMode);
        SetAttachedFiles(s.AttachedFiles);
        SetExceptionDialogOptions(s.ExceptionDialogOptions);
        SetAutoCloseDialogSecs(s.AutoCloseDialogSecs);
        SetSupportURL(s.SupportURL);
        SetHTMLLayout(s.HTMLLayout);
        SetAutoCrashOperation(s.AutoCrashOperation);
        SetAutoCrashNumber(s.AutoCrashNumber);
        SetAutoCrashMinutes(s.AutoCrashMinutes);
        SetCallStackOptions(s.CallStackOptions);
        SetBehaviourOptions(s.BehaviourOptions);
        SetWebURL(s.WebURL);
        SetWebPort(s.WebPort);
        SetWebPassword(s.WebPassword);
        SetWebUserID(s.WebUserID);
    });
}

const std::string& TBeaconModuleOptions::GetCustomizedTexts(TMessageType type) const {
    static const std::string none;
    return type < MessageTypeCount ? v_.CustomizedTexts[type] : none;
}

void TBeaconModuleOptions::SetCustomizedTexts(TMessageType type, std::string text) {
    if (type >= MessageTypeCount) return;
    v_.CustomizedTexts[type] = std::move(text);
    SaveToSharedData();
}

#define OPTION_SETTER(Name, Type)                          \
    void TBeaconModuleOptions::Set##Name(Type value) {     \
        v_.Name = std::move(value);                        \
        SaveToSharedData();                                \
    }

OPTION_SETTER(Active, bool)
OPTION_SETTER(FreezeActivate, bool)
OPTION_SETTER(SMTPFrom, std::string)
OPTION_SETTER(SMTPHost, std::string)
OPTION_SETTER(SMTPUserID, std::string)
OPTION_SETTER(SMTPPassword, std::string)
OPTION_SETTER(SMTPPort, std::uint16_t)
OPTION_SETTER(TerminateBtnOperation, TTerminateBtnOperation)
OPTION_SETTER(FreezeTimeout, std::int32_t)
OPTION_SETTER(FreezeMessage, std::string)
OPTION_SETTER(ShowOptions, const TShowOptions&)
OPTION_SETTER(ExceptionClassName, const TStringList&)
OPTION_SETTER(ExceptionMessage, const TStringList&)
OPTION_SETTER(ActivateLog, bool)
OPTION_SETTER(ActivateHandle, bool)
OPTION_SETTER(AppendLogs, bool)
OPTION_SETTER(ShowTerminateBtn, bool)
OPTION_SETTER(SaveLogFile, bool)
OPTION_SETTER(LogOptions, const TLogOptions&)
OPTION_SETTER(CommonSendOptions, const TCommonSendOptions&)
OPTION_SETTER(ForegroundTab, TForegroundType)
OPTION_SETTER(ErrorsNumberToShowTerminateBtn, std::int32_t)
OPTION_SETTER(OutputPath, std::string)
OPTION_SETTER(EMailAddresses, std::string)
OPTION_SETTER(EMailSubject, std::string)
OPTION_SETTER(EMailMessage, std::string)
OPTION_SETTER(EMailSendMode, TEmailSendMode)
OPTION_SETTER(WebSendMode, TWebSendMode)
OPTION_SETTER(AttachedFiles, std::string)
OPTION_SETTER(ExceptionDialogOptions, const TExceptionDialogOptions&)
OPTION_SETTER(AutoCloseDialogSecs, std::int32_t)
OPTION_SETTER(SupportURL, std::string)
OPTION_SETTER(HTMLLayout, std::string)
OPTION_SETTER(AutoCrashOperation, TTerminateBtnOperation)
OPTION_SETTER(AutoCrashNumber, std::int32_t)
OPTION_SETTER(AutoCrashMinutes, std::int32_t)
OPTION_SETTER(CallStackOptions, const TCallStackOptions&)
OPTION_SETTER(BehaviourOptions, const TBehaviourOptions&)
OPTION_SETTER(WebURL, std::string)
OPTION_SETTER(WebPort, std::int32_t)
OPTION_SETTER(WebPassword, std::string)
OPTION_SETTER(WebUserID, std::string)

#undef OPTION_SETTER

void TBeaconModuleOptions::SetErrorsNumberToSave(std::int32_t value) {
    v_.ErrorsNumberToSave = value < 1 ? 1 : value;
    SaveToSharedData();
}

std::string TBeaconModuleOptions::OutputFile(std::string_view fileName) const {
    if (LowerCase(ExtractFileExt(v_.OutputPath)) == ".bcr") return v_.OutputPath;
    std::string folder = v_.OutputPath.empty() ? ExtractFilePath(fileName) : v_.OutputPath;
    return IncludeTrailingBackslash(folder) + ExtractFileName(fileName);
}

std::string TBeaconModuleOptions::OutputLogFile(std::string_view fileName) const {
    std::string name = OutputFile(ChangeFileExt(fileName.empty() ? std::string_view(moduleName_) : fileName, ".bcr"));
    if (v_.LogOptions.Contains(loAddComputerNameInLogFileName)) {
        std::string ext = ExtractFileExt(name);
        name = ChangeFileExt(name, "") + "_" + FileNameSafeComputerName(ComputerName()) + ext;
    }
    return name;
}
