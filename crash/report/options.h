#pragma once
// The crash reporter's options of one module: what it does, what it logs,
// how it sends, which texts it uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "crash/report/option_fields.h"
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

// The members' names, as option descriptions write them.
std::span<const std::string_view> MemberNames(TEmailSendMode);
std::span<const std::string_view> MemberNames(TWebSendMode);
std::span<const std::string_view> MemberNames(TTerminateBtnOperation);
std::span<const std::string_view> MemberNames(TForegroundType);
std::span<const std::string_view> MemberNames(TLogOption);
std::span<const std::string_view> MemberNames(TCommonSendOption);
std::span<const std::string_view> MemberNames(TExceptionDialogOption);
std::span<const std::string_view> MemberNames(TCallStackOption);
std::span<const std::string_view> MemberNames(TBehaviourOption);
std::span<const std::string_view> MemberNames(TShowOption);

// The values of one module's options, as the options stream and the shared
// block carry them (plus Active, which neither stores).
struct TBeaconOptionValues {
#define BEACON_OPTION_VALUE(Name, Type, Default, Setter) Type Name = Default;
    BEACON_OPTION_FIELDS(BEACON_OPTION_VALUE)
#undef BEACON_OPTION_VALUE
    TCustomizedTexts CustomizedTexts = DefaultCustomizedTexts();
    bool Active = true;

    bool operator==(const TBeaconOptionValues& o) const = default;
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
    const std::string& GetCustomizedTexts(TMessageType type) const;
    bool Active() const { return v_.Active; }

    // Getters give scalars by value, everything else by reference.
#define BEACON_OPTION_GETTER(Name, Type, Default, Setter) \
    std::conditional_t<std::is_scalar_v<Type>, Type, const Type&> Name() const { return v_.Name; }
    BEACON_OPTION_FIELDS(BEACON_OPTION_GETTER)
#undef BEACON_OPTION_GETTER

    // Each setter stores the value and publishes.
#define BEACON_OPTION_SETTER(Name, Type, Default, Setter) BEACON_IF_PLAIN(Setter, void Set##Name(Type value);)
    BEACON_OPTION_FIELDS(BEACON_OPTION_SETTER)
#undef BEACON_OPTION_SETTER
    // A count below 1 is stored as 1: the log always keeps the newest report.
    void SetErrorsNumberToSave(std::int32_t value);
    // Out-of-range kinds are ignored.
    void SetCustomizedTexts(TMessageType type, std::string text);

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
