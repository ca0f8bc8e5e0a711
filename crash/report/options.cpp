/*
 * Holds the option defaults, the name tables for the option enums and sets, and
 * TBeaconModuleOptions, which keeps a module's option values in v_. Every setter stores into v_
 * and then calls SaveToSharedData. That call publishes the whole set only when the object was made
 * with sharedData and no write lock is held. Commit and Assign make whole changes inside one Bulk
 * call. Commit writes most fields directly and routes Active and FreezeActivate through their
 * setters. Output file names are built from OutputPath, the module name and, optionally, the
 * computer name.
 */
#include "crash/report/options.h"

#include <atomic>

#include "rt/exception.h"
#include "rt/paths.h"
#include "rt/strings.h"

TShowOptions AllShowOptions() {
    TShowOptions all;
    // Includes each option from 0 up to ShowOptionCount - 1.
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
    // Lines are joined with CR LF and indented with spaces; the last line has no line break after
    // it.
    std::string page;
    for (const auto& line : lines) {
        if (!page.empty()) page += "\r\n";
        page.append(static_cast<std::size_t>(line.Indent), ' ');
        page += line.Text;
    }
    return page;
}

namespace {
constexpr std::string_view EmailSendModes[] = {"esmNoSend", "esmEmailClient", "esmSMTPClient", "esmSMTPServer"};
constexpr std::string_view WebSendModes[] = {"wsmNoSend", "wsmHTTP", "wsmHTTPS", "wsmFTP"};
constexpr std::string_view TerminateOperations[] = {"tbTerminate", "tbRestart"};
constexpr std::string_view ForegroundTypes[] = {"ftGeneral", "ftCallStack", "ftModules", "ftCPU", "ftCustom"};
constexpr std::string_view LogOptionNames[] = {"loNoDuplicateErrors",        "loAppendReproduceText",
                                               "loDeleteLogAtVersionChange", "loAddComputerNameInLogFileName",
                                               "loSaveModulesSection",       "loSaveCPUSection"};
constexpr std::string_view CommonSendOptionNames[] = {
    "sndShowSendDialog",    "sndShowSuccessFailureMsg", "sndSendEntireLog",    "sndSendXMLLogCopy",
    "sndSendScreenshot",    "sndUseOnlyActiveWindow",   "sndSendLastHTMLPage", "sndSendInSeparatedThread",
    "sndAddDateInFileName", "sndCompressAllFiles"};
constexpr std::string_view ExceptionDialogOptionNames[] = {
    "edoShowExceptionDialog", "edoSendEmailChecked",   "edoAttachScreenshotChecked", "edoShowCopyToClipOption",
    "edoShowDetailsButton",   "edoShowInDetailedMode", "edoShowInTopMostMode",       "edoUseBugbeaconLookAndFeel"};
constexpr std::string_view CallStackOptionNames[] = {"csoShowDLLs", "csoShowBPLs", "csoShowBorlandThreads",
                                                     "csoShowWindowsThreads", "csoShowProcedureOffset"};
constexpr std::string_view BehaviourOptionNames[] = {
    "boActivateCrashDetection", "boPauseBorlandThreads",  "boDoNotPauseMainThread",           "boPauseWindowsThreads",
    "boUseMainModuleOptions",   "boCopyLogInCaseOfError", "boSaveCompressedCopyInCaseOfError"};
}  // namespace

std::span<const std::string_view> MemberNames(TEmailSendMode) { return EmailSendModes; }
std::span<const std::string_view> MemberNames(TWebSendMode) { return WebSendModes; }
std::span<const std::string_view> MemberNames(TTerminateBtnOperation) { return TerminateOperations; }
std::span<const std::string_view> MemberNames(TForegroundType) { return ForegroundTypes; }
std::span<const std::string_view> MemberNames(TLogOption) { return LogOptionNames; }
std::span<const std::string_view> MemberNames(TCommonSendOption) { return CommonSendOptionNames; }
std::span<const std::string_view> MemberNames(TExceptionDialogOption) { return ExceptionDialogOptionNames; }
std::span<const std::string_view> MemberNames(TCallStackOption) { return CallStackOptionNames; }
std::span<const std::string_view> MemberNames(TBehaviourOption) { return BehaviourOptionNames; }
std::span<const std::string_view> MemberNames(TShowOption) {
    // Built once, on the first call, from ShowOptionName, so the returned span stays valid.
    static const auto names = [] {
        std::array<std::string_view, ShowOptionCount> n;
        for (int i = 0; i < ShowOptionCount; ++i) n[static_cast<std::size_t>(i)] = ShowOptionName(static_cast<TShowOption>(i));
        return n;
    }();
    return names;
}

namespace {
// Starts at the current data version until a read sets another value; the atomic lets loads and
// stores from different threads proceed without a data race.
std::atomic<int> lastReadOptionsVersion{BeaconDataVersion};
}  // namespace

int LastReadOptionsVersion() { return lastReadOptionsVersion.load(); }
void SetLastReadOptionsVersion(int version) { lastReadOptionsVersion.store(version); }

std::string SharedOptionsBlockName(std::uint32_t processId, std::uint32_t moduleHandle) {
    // Eight hex digits each: process 0x100 with module 0x400000 gives "0000010000400000MODULE".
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
    // While a write lock is held, changes stay in v_ only and are not published.
    if (sharedWriteLock_ > 0 || !sharedData_) return;
    StoreSharedData();
}

void TBeaconModuleOptions::SetToDefaultOptions() {
    Bulk([this] { Commit(TBeaconOptionValues{}); });
}

void TBeaconModuleOptions::Commit(TBeaconOptionValues values) {
    // Active and FreezeActivate keep their old values in v_ for now and go through their setters
    // last, so those setters run after all other fields hold the new values.
    bool active = values.Active, freeze = values.FreezeActivate;
    values.Active = v_.Active;
    values.FreezeActivate = v_.FreezeActivate;
    // The same floor as in SetErrorsNumberToSave: 0 or a negative count becomes 1.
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
        // The texts come first, then each listed option through its own setter in list order, so
        // OWN setters apply their rules to copied values too.
        for (int i = 0; i < MessageTypeCount; ++i)
            SetCustomizedTexts(static_cast<TMessageType>(i), s.CustomizedTexts[static_cast<std::size_t>(i)]);
#define BEACON_ASSIGN_OPTION(Name, Type, Default, Setter) Set##Name(s.Name);
        BEACON_OPTION_FIELDS(BEACON_ASSIGN_OPTION)
#undef BEACON_ASSIGN_OPTION
    });
}

const std::string& TBeaconModuleOptions::GetCustomizedTexts(TMessageType type) const {
    static const std::string none;
    // An out-of-range type gets a static empty string, so the returned reference stays valid.
    return type < MessageTypeCount ? v_.CustomizedTexts[type] : none;
}

void TBeaconModuleOptions::SetCustomizedTexts(TMessageType type, std::string text) {
    // Out-of-range types are ignored, and nothing is published.
    if (type >= MessageTypeCount) return;
    v_.CustomizedTexts[type] = std::move(text);
    SaveToSharedData();
}

void TBeaconModuleOptions::SetActive(bool value) {
    v_.Active = value;
    SaveToSharedData();
}

void TBeaconModuleOptions::SetFreezeActivate(bool value) {
    v_.FreezeActivate = value;
    SaveToSharedData();
}

// For each PLAIN entry this defines Set<name>(Type), which moves the value into v_ and publishes;
// OWN setters are written by hand.
#define BEACON_OPTION_SETTER(Name, Type, Default, Setter)   \
    BEACON_IF_PLAIN(Setter, void TBeaconModuleOptions::Set##Name(Type value) { \
        v_.Name = std::move(value);                     \
        SaveToSharedData();                             \
    })
BEACON_OPTION_FIELDS(BEACON_OPTION_SETTER)
#undef BEACON_OPTION_SETTER

void TBeaconModuleOptions::SetErrorsNumberToSave(std::int32_t value) {
    v_.ErrorsNumberToSave = value < 1 ? 1 : value;
    SaveToSharedData();
}

std::string TBeaconModuleOptions::OutputFile(std::string_view fileName) const {
    // An OutputPath ending in ".bcr" (in any case) names the file itself and is returned
    // unchanged.
    if (LowerCase(ExtractFileExt(v_.OutputPath)) == ".bcr") return v_.OutputPath;
    std::string folder = v_.OutputPath.empty() ? ExtractFilePath(fileName) : v_.OutputPath;
    // With OutputPath "D:\Logs" and the name "C:\App\x.bcr" this gives "D:\Logs\x.bcr"; with no
    // OutputPath, the name's own folder is kept.
    return IncludeTrailingBackslash(folder) + ExtractFileName(fileName);
}

std::string TBeaconModuleOptions::OutputLogFile(std::string_view fileName) const {
    // An empty name falls back to the module name; the extension becomes ".bcr" before OutputFile
    // is applied.
    std::string name = OutputFile(ChangeFileExt(fileName.empty() ? std::string_view(moduleName_) : fileName, ".bcr"));
    if (v_.LogOptions.Contains(loAddComputerNameInLogFileName)) {
        std::string ext = ExtractFileExt(name);
        // The computer name goes before the extension: "x.bcr" on computer "PC:1" gives
        // "x_PC_1.bcr".
        name = ChangeFileExt(name, "") + "_" + FileNameSafeComputerName(ComputerName()) + ext;
    }
    return name;
}
