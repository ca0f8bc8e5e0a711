#pragma once
// The crash reporter's options of one module: what it does, what it logs,
// how it sends, which texts it uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "crash/report/texts.h"
#include "rt/object.h"
#include "rt/string_list.h"

// Enumerations are stored as one byte. A fixed underlying type keeps any
// stored byte a valid value: stored options are taken as they are.
enum TEmailSendMode : std::uint8_t { esmNoSend, esmEmailClient, esmSMTPClient, esmSMTPServer };
enum TWebSendMode : std::uint8_t { wsmNoSend, wsmHTTP, wsmHTTPS, wsmFTP };
enum TTerminateBtnOperation : std::uint8_t { tbTerminate, tbRestart };
// The tab the detailed exception dialog shows first.
enum TForegroundType : std::uint8_t { ftGeneral, ftCallStack, ftModules, ftCPU, ftCustom };

enum TLogOption : std::uint8_t {
    loNoDuplicateErrors,
    loAppendReproduceText,
    loDeleteLogAtVersionChange,
    loAddComputerNameInLogFileName,
    loSaveModulesSection,
    loSaveCPUSection,
};

enum TCommonSendOption : std::uint8_t {
    sndShowSendDialog,
    sndShowSuccessFailureMsg,
    sndSendEntireLog,
    sndSendXMLLogCopy,
    sndSendScreenshot,
    sndUseOnlyActiveWindow,
    sndSendLastHTMLPage,
    sndSendInSeparatedThread,
    sndAddDateInFileName,
    sndCompressAllFiles,
};

enum TExceptionDialogOption : std::uint8_t {
    edoShowExceptionDialog,
    edoSendEmailChecked,
    edoAttachScreenshotChecked,
    edoShowCopyToClipOption,
    edoShowDetailsButton,
    edoShowInDetailedMode,
    edoShowInTopMostMode,
    edoUseBugbeaconLookAndFeel,
};

enum TCallStackOption : std::uint8_t {
    csoShowDLLs,
    csoShowBPLs,
    csoShowBorlandThreads,
    csoShowWindowsThreads,
    csoShowProcedureOffset,
};

enum TBehaviourOption : std::uint8_t {
    boActivateCrashDetection,
    boPauseBorlandThreads,
    boDoNotPauseMainThread,
    boPauseWindowsThreads,
    boUseMainModuleOptions,
    boCopyLogInCaseOfError,
    boSaveCompressedCopyInCaseOfError,
};

// A set of enumeration members as it is stored: member n is bit n mod 8 of
// byte n div 8. Bits that name no member are kept as they were stored.
template <typename E, std::size_t N>
class TOptionSet {
public:
    static constexpr std::size_t Width = N;
    using Member = E;
    using Storage = std::array<std::uint8_t, N>;

    constexpr TOptionSet() = default;
    constexpr TOptionSet(std::initializer_list<E> members) {
        for (E m : members) Include(m);
    }
    static constexpr TOptionSet FromBytes(const Storage& bytes) {
        TOptionSet s;
        s.bytes_ = bytes;
        return s;
    }

    constexpr bool Contains(E m) const { return Fits(m) && (bytes_[m / 8] >> (m % 8) & 1) != 0; }
    constexpr void Include(E m) {
        if (Fits(m)) bytes_[m / 8] = static_cast<std::uint8_t>(bytes_[m / 8] | 1u << (m % 8));
    }
    constexpr void Exclude(E m) {
        if (Fits(m)) bytes_[m / 8] = static_cast<std::uint8_t>(bytes_[m / 8] & ~(1u << (m % 8)));
    }
    constexpr void Set(E m, bool on) { on ? Include(m) : Exclude(m); }

    constexpr const Storage& Bytes() const { return bytes_; }
    friend constexpr bool operator==(const TOptionSet&, const TOptionSet&) = default;

private:
    static constexpr bool Fits(E m) { return static_cast<std::size_t>(m) / 8 < N; }
    Storage bytes_{};
};

using TLogOptions = TOptionSet<TLogOption, 1>;
using TCommonSendOptions = TOptionSet<TCommonSendOption, 2>;
using TExceptionDialogOptions = TOptionSet<TExceptionDialogOption, 1>;
using TCallStackOptions = TOptionSet<TCallStackOption, 1>;
using TBehaviourOptions = TOptionSet<TBehaviourOption, 1>;
using TShowOptions = TOptionSet<TShowOption, 5>;

// Every member of TShowOption.
TShowOptions AllShowOptions();
// The page template of web-page reports that a new options object holds.
std::string DefaultHTMLLayout();
// The sender address a new options object holds, to be replaced by a real one.
inline constexpr std::string_view DefaultSMTPFrom = "bugbeacon@localhost";

// The values of one module's options, as the options stream and the shared
// block carry them (plus Active, which neither stores).
struct TBeaconOptionValues {
    std::string SMTPFrom{DefaultSMTPFrom};
    std::string SMTPHost;
    std::string SMTPUserID;
    std::string SMTPPassword;
    std::uint16_t SMTPPort = 25;
    TTerminateBtnOperation TerminateBtnOperation = tbRestart;
    bool FreezeActivate = false;
    std::int32_t FreezeTimeout = 60;
    std::string FreezeMessage = "The application seems to be frozen.";
    TShowOptions ShowOptions = AllShowOptions();
    TStringList ExceptionClassName;
    TStringList ExceptionMessage;
    TCustomizedTexts CustomizedTexts = DefaultCustomizedTexts();
    bool ActivateLog = false;
    bool ActivateHandle = true;
    bool AppendLogs = false;
    bool ShowTerminateBtn = true;
    bool SaveLogFile = true;
    TLogOptions LogOptions{loSaveModulesSection, loSaveCPUSection};
    TCommonSendOptions CommonSendOptions{sndShowSendDialog, sndSendScreenshot, sndSendLastHTMLPage};
    TForegroundType ForegroundTab = ftGeneral;
    std::int32_t ErrorsNumberToSave = 32;
    std::int32_t ErrorsNumberToShowTerminateBtn = 3;
    std::string OutputPath;
    std::string EMailAddresses;
    std::string EMailSubject;
    std::string EMailMessage;
    TEmailSendMode EMailSendMode = esmNoSend;
    TWebSendMode WebSendMode = wsmNoSend;
    std::string AttachedFiles;
    TExceptionDialogOptions ExceptionDialogOptions{edoShowExceptionDialog, edoSendEmailChecked,
                                                   edoAttachScreenshotChecked, edoShowCopyToClipOption,
                                                   edoShowDetailsButton};
    std::int32_t AutoCloseDialogSecs = 0;
    std::string SupportURL;
    std::string HTMLLayout = DefaultHTMLLayout();
    TTerminateBtnOperation AutoCrashOperation = tbRestart;
    std::int32_t AutoCrashNumber = 10;
    std::int32_t AutoCrashMinutes = 1;
    TCallStackOptions CallStackOptions{csoShowDLLs, csoShowBPLs, csoShowBorlandThreads, csoShowWindowsThreads};
    TBehaviourOptions BehaviourOptions{boUseMainModuleOptions, boCopyLogInCaseOfError};
    std::string WebURL;
    std::int32_t WebPort = 0;
    std::string WebPassword;
    std::string WebUserID;
    bool Active = true;

    bool operator==(const TBeaconOptionValues& o) const;
};

// The data version of the options this reporter writes and the newest it reads.
inline constexpr int BeaconDataVersion = 5112;

// The data version of the options container read last in the process; an
// options stream has no version of its own. Starts at BeaconDataVersion.
int LastReadOptionsVersion();
void SetLastReadOptionsVersion(int version);

// Name of the shared options block of one module in one process.
std::string SharedOptionsBlockName(std::uint32_t processId, std::uint32_t moduleHandle);

// Replaces each character a file name cannot hold by "_".
std::string FileNameSafeComputerName(std::string_view name);

class TBeaconModuleOptions : public TObject {
public:
    TBeaconModuleOptions(std::string moduleName, bool sharedData);
    ~TBeaconModuleOptions() override = default;
    TBeaconModuleOptions(const TBeaconModuleOptions&) = delete;
    TBeaconModuleOptions& operator=(const TBeaconModuleOptions&) = delete;

    // Publishes the options to the shared block; nothing here.
    virtual void StoreSharedData() {}
    virtual void SetActive(bool value);
    virtual void SetFreezeActivate(bool value);
    // Copies every option except ModuleName and Active, publishing once.
    // A null source raises EConvertError.
    virtual void Assign(const TBeaconModuleOptions* source);
    virtual void SetToDefaultOptions();
    // Appends the options stream in the current layout.
    virtual void SaveToStream(std::string& stream) const;
    // Reads an options stream of the given data version and returns the
    // number of bytes it took. A stream that ends early raises EReadError
    // and leaves every option as it was.
    virtual std::size_t LoadFromStream(std::string_view stream, int version);
    std::size_t LoadFromStream(std::string_view stream) { return LoadFromStream(stream, LastReadOptionsVersion()); }

    // Publishing is suppressed while the bracket is open; brackets nest.
    void DisableSharedDataWrite() { ++sharedWriteLock_; }
    void EnableSharedDataWrite() {
        if (sharedWriteLock_ > 0) --sharedWriteLock_;
    }
    int SharedWriteLock() const { return sharedWriteLock_; }
    bool SharedData() const { return sharedData_; }
    void SaveToSharedData();
    // Change notification of the two filter lists.
    void Changed() { SaveToSharedData(); }

    // The log file's name for a file name; "" stands for ModuleName.
    std::string OutputLogFile(std::string_view fileName = {}) const;
    std::string OutputFile(std::string_view fileName) const;

    const TBeaconOptionValues& Values() const { return v_; }

    const std::string& ModuleName() const { return moduleName_; }
    const std::string& SMTPFrom() const { return v_.SMTPFrom; }
    const std::string& SMTPHost() const { return v_.SMTPHost; }
    const std::string& SMTPUserID() const { return v_.SMTPUserID; }
    const std::string& SMTPPassword() const { return v_.SMTPPassword; }
    std::uint16_t SMTPPort() const { return v_.SMTPPort; }
    TTerminateBtnOperation TerminateBtnOperation() const { return v_.TerminateBtnOperation; }
    bool FreezeActivate() const { return v_.FreezeActivate; }
    std::int32_t FreezeTimeout() const { return v_.FreezeTimeout; }
    const std::string& FreezeMessage() const { return v_.FreezeMessage; }
    const TShowOptions& ShowOptions() const { return v_.ShowOptions; }
    const TStringList& ExceptionClassName() const { return v_.ExceptionClassName; }
    const TStringList& ExceptionMessage() const { return v_.ExceptionMessage; }
    const std::string& GetCustomizedTexts(TMessageType type) const;
    bool ActivateLog() const { return v_.ActivateLog; }
    bool ActivateHandle() const { return v_.ActivateHandle; }
    bool AppendLogs() const { return v_.AppendLogs; }
    bool ShowTerminateBtn() const { return v_.ShowTerminateBtn; }
    bool SaveLogFile() const { return v_.SaveLogFile; }
    const TLogOptions& LogOptions() const { return v_.LogOptions; }
    const TCommonSendOptions& CommonSendOptions() const { return v_.CommonSendOptions; }
    TForegroundType ForegroundTab() const { return v_.ForegroundTab; }
    std::int32_t ErrorsNumberToSave() const { return v_.ErrorsNumberToSave; }
    std::int32_t ErrorsNumberToShowTerminateBtn() const { return v_.ErrorsNumberToShowTerminateBtn; }
    const std::string& OutputPath() const { return v_.OutputPath; }
    const std::string& EMailAddresses() const { return v_.EMailAddresses; }
    const std::string& EMailSubject() const { return v_.EMailSubject; }
    const std::string& EMailMessage() const { return v_.EMailMessage; }
    TEmailSendMode EMailSendMode() const { return v_.EMailSendMode; }
    TWebSendMode WebSendMode() const { return v_.WebSendMode; }
    const std::string& AttachedFiles() const { return v_.AttachedFiles; }
    const TExceptionDialogOptions& ExceptionDialogOptions() const { return v_.ExceptionDialogOptions; }
    std::int32_t AutoCloseDialogSecs() const { return v_.AutoCloseDialogSecs; }
    const std::string& SupportURL() const { return v_.SupportURL; }
    const std::string& HTMLLayout() const { return v_.HTMLLayout; }
    TTerminateBtnOperation AutoCrashOperation() const { return v_.AutoCrashOperation; }
    std::int32_t AutoCrashNumber() const { return v_.AutoCrashNumber; }
    std::int32_t AutoCrashMinutes() const { return v_.AutoCrashMinutes; }
    const TCallStackOptions& CallStackOptions() const { return v_.CallStackOptions; }
    const TBehaviourOptions& BehaviourOptions() const { return v_.BehaviourOptions; }
    const std::string& WebURL() const { return v_.WebURL; }
    std::int32_t WebPort() const { return v_.WebPort; }
    const std::string& WebPassword() const { return v_.WebPassword; }
    const std::string& WebUserID() const { return v_.WebUserID; }
    bool Active() const { return v_.Active; }

    // Each setter stores the value and publishes.
    void SetSMTPFrom(std::string value);
    void SetSMTPHost(std::string value);
    void SetSMTPUserID(std::string value);
    void SetSMTPPassword(std::string value);
    void SetSMTPPort(std::uint16_t value);
    void SetTerminateBtnOperation(TTerminateBtnOperation value);
    void SetFreezeTimeout(std::int32_t value);
    void SetFreezeMessage(std::string value);
    void SetShowOptions(const TShowOptions& value);
    // The lists are copied; the options keep their own.
    void SetExceptionClassName(const TStringList& value);
    void SetExceptionMessage(const TStringList& value);
    // Out-of-range kinds are ignored.
    void SetCustomizedTexts(TMessageType type, std::string text);
    void SetActivateLog(bool value);
    void SetActivateHandle(bool value);
    void SetAppendLogs(bool value);
    void SetShowTerminateBtn(bool value);
    void SetSaveLogFile(bool value);
    void SetLogOptions(const TLogOptions& value);
    void SetCommonSendOptions(const TCommonSendOptions& value);
    void SetForegroundTab(TForegroundType value);
    // A count below 1 is stored as 1: the log always keeps the newest report.
    void SetErrorsNumberToSave(std::int32_t value);
    void SetErrorsNumberToShowTerminateBtn(std::int32_t value);
    void SetOutputPath(std::string value);
    void SetEMailAddresses(std::string value);
    void SetEMailSubject(std::string value);
    void SetEMailMessage(std::string value);
    void SetEMailSendMode(TEmailSendMode value);
    void SetWebSendMode(TWebSendMode value);
    void SetAttachedFiles(std::string value);
    void SetExceptionDialogOptions(const TExceptionDialogOptions& value);
    void SetAutoCloseDialogSecs(std::int32_t value);
    void SetSupportURL(std::string value);
    void SetHTMLLayout(std::string value);
    void SetAutoCrashOperation(TTerminateBtnOperation value);
    void SetAutoCrashNumber(std::int32_t value);
    void SetAutoCrashMinutes(std::int32_t value);
    void SetCallStackOptions(const TCallStackOptions& value);
    void SetBehaviourOptions(const TBehaviourOptions& value);
    void SetWebURL(std::string value);
    void SetWebPort(std::int32_t value);
    void SetWebPassword(std::string value);
    void SetWebUserID(std::string value);

protected:
    // The computer's name for log file names; none without an operating system.
    virtual std::string ComputerName() const { return {}; }
    // Runs a bulk change inside the publishing bracket and publishes once at
    // its end, also when it fails.
    template <typename F>
    void Bulk(F&& change);
    // Takes a complete set of values; Active and FreezeActivate go through
    // their virtual setters so that a subclass sees them change.
    void Commit(TBeaconOptionValues values);

private:
    bool sharedData_;
    int sharedWriteLock_ = 0;
    std::string moduleName_;
    TBeaconOptionValues v_;
};

template <typename F>
void TBeaconModuleOptions::Bulk(F&& change) {
    DisableSharedDataWrite();
    try {
        change();
    } catch (...) {
        EnableSharedDataWrite();
        SaveToSharedData();
        throw;
    }
    EnableSharedDataWrite();
    SaveToSharedData();
}
