/*
 * Tests the Windows side of the options against real modules. It reads the options a program or
 * library carries, either from a resource or from a block at the end of its file. It also checks
 * the named shared memory block through which a running reporter publishes its current options to
 * other modules of the process. ViewBlock and THeldBlock open that block by the name built from
 * the process ID and module handle: one reads its size word and content, the other keeps it open
 * as a reader in another module would. TProbe loads a helper library whose exports start and stop
 * its reporter and change a text.
 */
#include "crash/report/options_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crash/report/texts_win.h"
#include "tests/support/driver_win.h"

namespace {
// Path of the running executable, using the count GetModuleFileNameA returns as its length.
std::string ExePath() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

std::string StreamOf(const TBeaconModuleOptions& o) {
    std::string s;
    o.SaveToStream(s);
    return s;
}

// The running module's block as another holder sees it: size word and content.
struct TBlockView {
    // False when no mapping of that name is open in the process.
    bool Exists = false;
    // The block's first four bytes, a count that includes those four bytes, so the content is
    // SizeWord - 4 bytes.
    std::uint32_t SizeWord = 0;
    std::string Content;
};

TBlockView ViewBlock(HMODULE module) {
    TBlockView v;
    // Only the low 32 bits of the module handle go into the name.
    std::string name = SharedOptionsBlockName(GetCurrentProcessId(),
                                              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module)));
    HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (!h) return v;
    const char* p = static_cast<const char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
    if (p) {
        v.Exists = true;
        std::memcpy(&v.SizeWord, p, 4);
        v.Content.assign(p + 4, v.SizeWord - 4);
        UnmapViewOfFile(p);
    }
    CloseHandle(h);
    return v;
}

// Holds a module's block open, as a reader in another module would.
class THeldBlock {
public:
    // The read-only handle keeps the mapping alive, and the tests show a publisher then cannot
    // replace the block with a larger one.
    explicit THeldBlock(HMODULE module) {
        std::string name = SharedOptionsBlockName(
            GetCurrentProcessId(), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module)));
        handle_ = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    }
    ~THeldBlock() { Release(); }
    // The handle is cleared after closing, so the destructor does not close it again after an
    // explicit Release.
    void Release() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }
    bool Held() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

// The values the probe libraries store (tests/crash/report/probe_options.txt).
void ExpectProbeValues(const TBeaconModuleOptions& o) {
    EXPECT_TRUE(o.ActivateLog());
    EXPECT_EQ(o.SMTPHost(), "127.0.0.1");
    EXPECT_EQ(o.EMailSendMode(), esmSMTPClient);
    EXPECT_EQ(o.LogOptions().Bytes()[0], 0x01);
    EXPECT_EQ(o.GetCustomizedTexts(mtDialog_Caption), "Сбой.");
    EXPECT_EQ(o.ExceptionClassName().Lines(), std::vector<std::string>{"EAbort"});
    // Unlike the empty default, the stored message list holds one empty line.
    EXPECT_EQ(o.ExceptionMessage().Lines(), std::vector<std::string>{""});
}

// Loads the library named by an environment variable and resolves four exports. Each stays null if
// the library or export is missing, which the tests check before calling them.
class TProbe {
public:
    explicit TProbe(const char* variable) {
        module = LoadLibraryA(driver::ProgramFromEnvironment(variable).c_str());
        if (!module) return;
        Start = Proc<int (*)()>("ProbeStart");
        SetText = Proc<void (*)(int, const char*)>("ProbeSetText");
        Stop = Proc<void (*)()>("ProbeStop");
        RunningModule = Proc<HMODULE (*)()>("ProbeRunningModule");
    }
    // Stopping before unloading removes the library's published block, as the test after Stop
    // shows.
    ~TProbe() {
        if (Stop) Stop();
        if (module) FreeLibrary(module);
    }
    HMODULE module = nullptr;
    int (*Start)() = nullptr;
    void (*SetText)(int, const char*) = nullptr;
    void (*Stop)() = nullptr;
    HMODULE (*RunningModule)() = nullptr;

private:
    template <typename F>
    F Proc(const char* name) {
        // Through the generic function pointer type, which any function type converts to.
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
};
}  // namespace

// Loading as a data file maps the program without running it, so only its stored data is read.
TEST(OptionsWin, TarnixExeCarriesItsStoredOptions) {
    std::string exe = driver::ProgramFromEnvironment("TARNIX_EXE");
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << exe;
    TBeaconData data;
    ASSERT_EQ(ReadModuleBeaconData(module, data), TBeaconDataStatus::Ok);
    EXPECT_EQ(data.Source, TBeaconDataSource::Resource);
    EXPECT_EQ(data.Version, 5112);
    EXPECT_EQ(data.OptionsArea.size(), 2004u);
    // Written at the program's link: after 2024, not in the future.
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    // FILETIME counts 100-nanosecond units, 864000000000 per day, so the quotient is in days.
    // Subtracting 109205 puts today on the same day scale as CompilationDate.
    double today = (static_cast<double>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) /
                    864000000000.0) -
                   109205.0;
    EXPECT_GT(data.CompilationDate, 45292.0);
    // One hour of slack past the current time.
    EXPECT_LE(data.CompilationDate, today + 1.0 / 24);

    // The same reading the reporter's start-up does.
    TBeaconModuleOptionsEx options(exe, false);
    ASSERT_TRUE(LoadModuleOptions(module, options));
    // The program's stored options differ from the defaults only in ActivateLog.
    TBeaconOptionValues expected;
    expected.ActivateLog = true;
    EXPECT_TRUE(options.Values() == expected);
    EXPECT_TRUE(options.Active());
    EXPECT_TRUE(options.ActivateLog());
    EXPECT_TRUE(options.SaveLogFile());
    EXPECT_TRUE(options.ExceptionDialogOptions().Contains(edoShowExceptionDialog));
    EXPECT_EQ(options.EMailSendMode(), esmNoSend);
    EXPECT_EQ(options.WebSendMode(), wsmNoSend);
    EXPECT_TRUE(options.ExceptionClassName().Empty());
    EXPECT_TRUE(options.ExceptionMessage().Empty());
    FreeLibrary(module);
}

// kernel32 carries no reporter data: the read reports Missing, and LoadModuleOptions returns false
// with every value left at its default.
TEST(OptionsWin, AModuleWithoutDataLeavesTheOptionsAlone) {
    TBeaconModuleOptionsEx options("kernel32.dll", false);
    TBeaconData data;
    EXPECT_EQ(ReadModuleBeaconData(GetModuleHandleA("kernel32.dll"), data), TBeaconDataStatus::Missing);
    EXPECT_FALSE(LoadModuleOptions(GetModuleHandleA("kernel32.dll"), options));
    EXPECT_TRUE(options.Values() == TBeaconOptionValues{});
}

// The library is its own running module, while this process's is the executable, so the block
// under test is named after the library's handle.
TEST(OptionsWin, ALibraryWithTheReporterIsSeenFromTheExecutable) {
    TProbe probe("OPTIONS_PROBE_DLL");
    ASSERT_NE(probe.module, nullptr);
    ASSERT_TRUE(probe.Start && probe.SetText && probe.Stop && probe.RunningModule);
    EXPECT_EQ(probe.RunningModule(), probe.module);
    EXPECT_EQ(BeaconRunningModule(), GetModuleHandleA(nullptr));

    // Before the library's start-up: its stored options.
    TBeaconModuleOptionsEx stored("probe", false);
    ASSERT_TRUE(LoadModuleOptions(probe.module, stored));
    ExpectProbeValues(stored);

    // Its start-up publishes what it read.
    ASSERT_EQ(probe.Start(), 1);
    std::string content;
    ASSERT_TRUE(ReadSharedOptionsBlock(GetCurrentProcessId(), probe.module, content));
    // The content is a 0x01 byte followed by the stream SaveToStream writes for the stored
    // options, and the size word adds its own four bytes.
    EXPECT_EQ(content, "\x01" + StreamOf(stored));
    EXPECT_EQ(ViewBlock(probe.module).SizeWord, content.size() + 4);

    // A change there reaches every later reader here.
    probe.SetText(mtDialog_Caption, "Changed.");
    TBeaconModuleOptionsEx seen("probe", false);
    TBeaconData data;
    // Values come from the live block rather than the stored data, while data still reports the
    // stored version.
    ASSERT_TRUE(LoadModuleOptions(probe.module, seen, &data));
    EXPECT_EQ(seen.GetCustomizedTexts(mtDialog_Caption), "Changed.");
    EXPECT_EQ(seen.SMTPHost(), "127.0.0.1");
    EXPECT_EQ(data.Version, 5112);

    // Once the library's reporter has stopped, only the stored data is left.
    probe.Stop();
    // Stop removes the block, so LoadModuleOptions falls back to the values stored in the library.
    EXPECT_FALSE(ViewBlock(probe.module).Exists);
    TBeaconModuleOptionsEx after("probe", false);
    ASSERT_TRUE(LoadModuleOptions(probe.module, after));
    ExpectProbeValues(after);
}

// While a reader holds the block, its size is fixed. A publication that would not fit is dropped
// whole, and one that fits is written into the same block. Only after the reader lets go does the
// next publication get a block of its own size.
TEST(OptionsWin, ABlockHeldByAReaderIsNeverWrittenPastItsEnd) {
    TProbe probe("OPTIONS_PROBE_DLL");
    ASSERT_NE(probe.module, nullptr);
    ASSERT_EQ(probe.Start(), 1);
    TBlockView before = ViewBlock(probe.module);
    ASSERT_TRUE(before.Exists);

    THeldBlock reader(probe.module);
    ASSERT_TRUE(reader.Held());
    // Far longer than the block and its last page.
    std::string longText(20000, 'L');
    probe.SetText(mtDialog_Caption, longText.c_str());
    TBlockView held = ViewBlock(probe.module);
    EXPECT_EQ(held.SizeWord, before.SizeWord);
    EXPECT_EQ(held.Content, before.Content);

    // A shorter publication fits and is written; the block keeps its size.
    probe.SetText(mtDialog_Caption, "Shr.");  // shorter than the stored "Сбой."
    TBeaconModuleOptionsEx shortSeen("probe", false);
    ASSERT_TRUE(LoadModuleOptions(probe.module, shortSeen));
    EXPECT_EQ(shortSeen.GetCustomizedTexts(mtDialog_Caption), "Shr.");
    EXPECT_EQ(ViewBlock(probe.module).SizeWord, before.SizeWord);

    // Once the reader lets go, the next publication gets a block of its size.
    reader.Release();
    probe.SetText(mtDialog_Caption, longText.c_str());
    TBeaconModuleOptionsEx longSeen("probe", false);
    ASSERT_TRUE(LoadModuleOptions(probe.module, longSeen));
    EXPECT_EQ(longSeen.GetCustomizedTexts(mtDialog_Caption), longText);
    EXPECT_GT(ViewBlock(probe.module).SizeWord, 20000u);
}

// The same rule, driven directly. A 100-byte stream makes a 104-byte block. While the block is
// held, a 5000-byte stream is refused with false, but a 100-byte one is accepted. Once the
// reader's handle closes at the end of the scope, the 5000-byte stream gets a 5004-byte block.
TEST(OptionsWin, PublishingKeepsToTheHeldBlocksSize) {
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_TRUE(PublishSharedOptions(std::string(100, 'a')));
    EXPECT_EQ(ViewBlock(self).SizeWord, 104u);
    {
        THeldBlock reader(self);
        EXPECT_FALSE(PublishSharedOptions(std::string(5000, 'b')));
        EXPECT_EQ(ViewBlock(self).Content, std::string(100, 'a'));
        EXPECT_TRUE(PublishSharedOptions(std::string(100, 'c')));
        EXPECT_EQ(ViewBlock(self).Content, std::string(100, 'c'));
    }
    EXPECT_TRUE(PublishSharedOptions(std::string(5000, 'b')));
    EXPECT_EQ(ViewBlock(self).SizeWord, 5004u);
    // Removes this process's block so the next test starts without one.
    DeleteSharedOptionsBlock();
    EXPECT_FALSE(ViewBlock(self).Exists);
}

// Only options that are shared and belong to the running module write to the block. Others leave
// the empty block, a single zero byte, untouched.
TEST(OptionsWin, OnlyTheRunningModulesOptionsArePublished) {
    HMODULE self = GetModuleHandleA(nullptr);
    CreateSharedOptionsBlock();
    EXPECT_EQ(ViewBlock(self).Content, std::string(1, '\0'));

    // Shared, but for another module, so nothing is written here.
    TBeaconModuleOptionsEx other("kernel32.dll", true);
    other.SetSMTPHost("elsewhere");
    EXPECT_EQ(ViewBlock(self).Content, std::string(1, '\0'));

    TBeaconModuleOptionsEx unshared(ExePath(), false);
    unshared.SetSMTPHost("unshared");
    EXPECT_EQ(ViewBlock(self).Content, std::string(1, '\0'));

    TBeaconModuleOptionsEx mine(ExePath(), true);
    mine.SetSMTPHost("127.0.0.1");
    EXPECT_EQ(ViewBlock(self).Content, "\x01" + StreamOf(mine));

    // A bulk change publishes its end result.
    TBeaconModuleOptionsEx source("x", false);
    source.SetEMailSubject("subject");
    source.SetWebPort(8080);
    // Assign publishes once, and the block then matches the target's stream with all copied values
    // in place.
    mine.Assign(&source);
    EXPECT_EQ(ViewBlock(self).Content, "\x01" + StreamOf(mine));
    DeleteSharedOptionsBlock();
}

// The watchdog switch is called only for the options registered as running, and only when the
// resulting state changes. It turns on first, ignores the repeated set, goes off and on with
// Active, and goes off when Assign returns FreezeActivate to its default.
TEST(OptionsWin, TheRunningOptionsSwitchTheFreezeWatchdog) {
    // Static so the lambda can record calls without capturing anything.
    static std::vector<bool> calls;
    calls.clear();
    SetFreezeWatchdogSwitch([](bool run) { calls.push_back(run); });
    {
        // Not registered as running, so its change calls no switch.
        TBeaconModuleOptionsEx other(ExePath(), false);
        other.SetFreezeActivate(true);
        EXPECT_TRUE(calls.empty());

        TBeaconModuleOptionsEx running(ExePath(), false);
        SetRunningBeaconOptions(&running);
        running.SetFreezeActivate(true);
        running.SetFreezeActivate(true);  // no change, no switch
        running.SetActive(false);
        running.SetActive(true);
        TBeaconModuleOptionsEx defaults("x", false);
        running.Assign(&defaults);  // FreezeActivate back off
        EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
        EXPECT_EQ(RunningBeaconOptions(), &running);
    }
    // Destroying the running options ends their registration.
    EXPECT_EQ(RunningBeaconOptions(), nullptr);
    // Clears the switch so later tests run without it.
    SetFreezeWatchdogSwitch(nullptr);
}

TEST(OptionsWin, LogFileNameWithTheComputerName) {
    // Sixteen bytes hold the longest NetBIOS computer name plus its terminator; size comes back as
    // the length without the terminator.
    char name[16];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    TBeaconModuleOptionsEx o("C:\\App\\app.exe", false);
    o.SetLogOptions(TLogOptions{loAddComputerNameInLogFileName});
    // With no explicit file the module path C:\App\app.exe is used, and the real name passes
    // through the same character filter OutputLogFile applies.
    EXPECT_EQ(o.OutputLogFile(), "C:\\App\\app_" + FileNameSafeComputerName(std::string(name, size)) + ".bcr");
}

// This library keeps its data in a trailing block instead of a resource. The options read from it
// match the resource variant, nothing follows the data, and live publication works the same way.
TEST(OptionsWin, ALibraryCanCarryItsDataAtTheEndOfItsFile) {
    TProbe probe("OPTIONS_PROBE_TAIL_DLL");
    ASSERT_NE(probe.module, nullptr);
    TBeaconData data;
    ASSERT_EQ(ReadModuleBeaconData(probe.module, data), TBeaconDataStatus::Ok);
    EXPECT_EQ(data.Source, TBeaconDataSource::TrailingBlock);
    EXPECT_EQ(data.Version, 5112);
    TBeaconModuleOptionsEx o("probe", false);
    ASSERT_TRUE(LoadOptionsFromBeaconData(data, o));
    ExpectProbeValues(o);
    EXPECT_EQ(data.Remainder, "");
    ASSERT_EQ(probe.Start(), 1);
    probe.SetText(mtDialog_Caption, "Tail.");
    TBeaconModuleOptionsEx seen("probe", false);
    ASSERT_TRUE(LoadModuleOptions(probe.module, seen));
    EXPECT_EQ(seen.GetCustomizedTexts(mtDialog_Caption), "Tail.");
}

// The assertion stops the test on a machine with another code page, since the expected character
// set depends on it.
TEST(OptionsWin, UserCharSetFollowsTheUsersCodePage) {
    // The tests run with the Russian locale: code page 1251.
    ASSERT_EQ(GetACP(), 1251u);
    EXPECT_EQ(UserCharSet(), RUSSIAN_CHARSET);
}
