/*
 * Runs TLogFile and StoreReportInLog against real files on Windows. TLogFile's constructor picks
 * the file name, falling back to a folder under the user profile when the given path cannot be
 * used. Save writes a copy beside the log before replacing it. StoreReportInLog wraps appending
 * and saving with hooks that announce, veto, record and retry, which TStoreProbe scripts and logs.
 * A last test kills a separate saver process at varying moments and checks that the log it leaves
 * is whole.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "crash/report/log/log_file.h"
#include "crash/report/log/log_file_win.h"
#include "crash/report/log/log_store.h"
#include "log_report_fixture.h"
#include "rt/exception.h"
#include "rt/files_win.h"
#include "rt/paths.h"
#include "tests/support/driver_win.h"

namespace {

// Points UserProfile at a folder of the test's own while it lives.
class TProfile {
public:
    explicit TProfile(const std::string& path) {
        char old[MAX_PATH + 1] = {};
        // GetEnvironmentVariableA returns 0 when the variable is unset. had_ records whether the
        // destructor must restore the old value or remove the variable by passing nullptr.
        had_ = GetEnvironmentVariableA("UserProfile", old, sizeof old) > 0;
        old_ = old;
        SetEnvironmentVariableA("UserProfile", path.c_str());
    }
    ~TProfile() { SetEnvironmentVariableA("UserProfile", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::string old_;
};

// Expected fallback folder: a profile subfolder named after the test executable without its
// extension. It ends in a backslash so a file name can be appended.
std::string WorkingFolder(const driver::TTempFolder& profile) {
    return profile / ("Bugbeacon\\" + ChangeFileExt(ExtractFileName(ModuleFileName(nullptr)), "") + "\\");
}

std::string Report(const std::string& appVersion = "1.0.0.7", const std::string& message = "Boom.") {
    TReportFacts f;
    f.AppVersion = appVersion;
    f.Message = message;
    return MakeReport(f);
}

}  // namespace

TEST(LogFileWin, AFileThatCannotBeUsedFallsBackToTheProfile) {
    driver::TTempFolder dir, profile;
    TProfile env(profile.Path());
    {
        // The folder 'missing' does not exist, so the name moves into the profile's working
        // folder, keeping only app.bcr.
        TLogFile log(dir / "missing\\app.bcr", false);
        EXPECT_EQ(log.FileName(), WorkingFolder(profile) + "app.bcr");
        log.Append(Report(), 32);
        log.Save();
    }
    EXPECT_TRUE(driver::Exists(WorkingFolder(profile) + "app.bcr"));
    // Opening for reading finds the saved log at the fallback, takes that name and holds the one
    // report appended.
    TLogFile read(dir / "missing\\app.bcr", true);
    EXPECT_EQ(read.FileName(), WorkingFolder(profile) + "app.bcr");
    EXPECT_EQ(read.GetCount(), 1);

    // Held open by another without sharing: not usable either.
    driver::WriteFile(dir / "held.bcr", "");
    // Share mode 0 denies other opens while this handle lives.
    HANDLE held = CreateFileA((dir / "held.bcr").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(TLogFile(dir / "held.bcr", false).FileName(), WorkingFolder(profile) + "held.bcr");
    CloseHandle(held);

    // A usable file keeps its name; the writable test leaves nothing behind.
    EXPECT_EQ(TLogFile(dir / "new.bcr", false).FileName(), dir / "new.bcr");
    EXPECT_FALSE(driver::Exists(dir / "new.bcr"));
    // Nothing readable anywhere: the name stays.
    EXPECT_EQ(TLogFile(dir / "missing\\none.bcr", true).FileName(), dir / "missing\\none.bcr");
}

TEST(LogFileWin, SaveReplacesTheLogWholeOrNotAtAll) {
    driver::TTempFolder dir;
    const std::string name = dir / "app.bcr";
    {
        TLogFile log(name, false);
        log.Append(Report(), 32);
        log.Append(Report("1.0.0.8"), 32);
        log.Save();
        EXPECT_EQ(driver::ReadFile(name), log.FileText());
    }
    const std::string before = driver::ReadFile(name);
    TLogFile log(name, false);
    ASSERT_EQ(log.GetCount(), 2);
    EXPECT_EQ(log.FindItemValue("1.3", 1), "1.0.0.8");
    log.Append(Report("1.0.0.9"), 32);
    // The copy beside the log cannot be written: the old log stays as it was.
    driver::MakeFolder(name + ".saving");
    // A folder at the copy's path makes creating the copy fail, so Save throws EFCreateError and
    // the log file is left as it was.
    EXPECT_THROW(log.Save(), EFCreateError);
    EXPECT_EQ(driver::ReadFile(name), before);
    RemoveDirectoryA((name + ".saving").c_str());
    // With the folder gone the same log saves, now holding three reports, and no copy is left
    // afterward.
    log.Save();
    EXPECT_EQ(driver::ReadFile(name), log.FileText());
    EXPECT_FALSE(driver::Exists(name + ".saving"));

    log.SaveXMLCopy(dir / "app.xml");
    const std::string xml = driver::ReadFile(dir / "app.xml");
    EXPECT_EQ(xml, log.GetXML());
    EXPECT_EQ(xml.substr(0, 7), "<Doc>\r\n");
    // SaveXMLCopy has no fallback: a missing folder throws EFCreateError.
    EXPECT_THROW(log.SaveXMLCopy(dir / "missing\\app.xml"), EFCreateError);
}

TEST(LogFileWin, AFileThatHoldsNoLogIsMovedAsideNotOverwritten) {
    driver::TTempFolder dir;
    const std::string name = dir / "app.bcr";
    // Two rounds with different non-log text: the first file is moved to .not-a-log, and the
    // second, finding that name taken, to .not-a-log.1.
    for (const char* held : {"my own notes\r\n", "more notes"}) {
        driver::WriteFile(name, held);
        TLogFile log(name, false);
        // HeldNoLog reports that the existing file held text but no report, and the log starts
        // empty.
        EXPECT_TRUE(log.HeldNoLog());
        EXPECT_EQ(log.GetCount(), 0);
        log.Append(Report(), 32);
        log.Save();
        EXPECT_EQ(driver::ReadFile(name), log.FileText());
    }
    EXPECT_EQ(driver::ReadFile(name + ".not-a-log"), "my own notes\r\n");
    EXPECT_EQ(driver::ReadFile(name + ".not-a-log.1"), "more notes");
    // A real log is not moved.
    TLogFile log(name, false);
    EXPECT_FALSE(log.HeldNoLog());
    // Saving over a file that already holds a log moves nothing, so no .not-a-log.2 appears.
    log.Save();
    EXPECT_FALSE(driver::Exists(name + ".not-a-log.2"));
}

namespace {

// Scripts the store hooks and logs each call as a short string in order. veto denies the save at
// the saving notice, and onError runs on each error before the retry is decided.
struct TStoreProbe {
    std::vector<std::string> events;
    bool veto = false;
    int retries = 0;  // how many times to ask for a retry; -1 always
    std::function<void()> onError;
    TLogStoreHooks hooks;

    TStoreProbe() {
        hooks.ActionNotify = [this](TBeaconActionType a, bool& allow) {
            // Any other action is logged as '?', so an unexpected notice shows in the compared
            // event list.
            events.push_back(a == atSavingLogFile ? "saving" : a == atSavedLogFile ? "saved" : "?");
            if (a == atSavingLogFile && veto) allow = false;
        };
        hooks.ErrorNotify = [this](TBeaconActionType a, bool& retry) {
            events.push_back(a == atSavedLogFile ? "error:saved" : "error:?");
            if (onError) onError();
            if (retries != 0) {
                retry = true;
                if (retries > 0) --retries;
            }
        };
        hooks.RecordError = [this](TBugbeaconErrorCode code, const std::string& message) {
            events.push_back(std::string(ErrorCodeName(code)) + " " + message);
        };
    }
};

// ExceptionValues lists address, module, type and message. The message equals the report's own,
// and other tests change index 3 to make a report that is no duplicate.
TLogStoreRequest Request(const std::string& name, const std::string& appVersion = "1.0.0.7") {
    TLogStoreRequest r;
    r.LogFileName = name;
    r.ReportText = Report(appVersion);
    r.AppVersion = appVersion;
    const TReportFacts d;
    r.ExceptionValues = {d.Address, d.Module, d.Type, "Boom."};
    return r;
}

}  // namespace

TEST(LogStoreWin, StoresAndTellsWhatItDid) {
    driver::TTempFolder dir;
    TStoreProbe probe;
    TLogStoreRequest r = Request(dir / "app.bcr");
    r.SendEntireLog = true;
    // SendEntireLog asks for the whole log text back; it equals the saved file plus the extra CRLF
    // GetText adds.
    const TLogStoreResult result = StoreReportInLog(r, probe.hooks);
    EXPECT_TRUE(result.Saved);
    EXPECT_EQ(result.Attempts, 1);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"saving", "saved"}));
    EXPECT_EQ(result.EntireLog, driver::ReadFile(dir / "app.bcr") + "\r\n");

    // Not asked to save: nothing is written and nothing is announced.
    TStoreProbe quiet;
    TLogStoreRequest nosave = Request(dir / "other.bcr");
    nosave.SaveLogFile = false;
    nosave.SendEntireLog = true;
    const TLogStoreResult unsaved = StoreReportInLog(nosave, quiet.hooks);
    EXPECT_FALSE(unsaved.Saved);
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_FALSE(driver::Exists(dir / "other.bcr"));
    // The entire log is still given, built in memory without any file.
    EXPECT_NE(unsaved.EntireLog.find("Bugbeacon 5.1.12"), std::string::npos);
}

TEST(LogStoreWin, AVetoedSaveIsReportedAsNotDone) {
    driver::TTempFolder dir;
    TStoreProbe probe;
    probe.veto = true;
    const TLogStoreResult result = StoreReportInLog(Request(dir / "app.bcr"), probe.hooks);
    EXPECT_FALSE(result.Saved);
    // A veto is announced as an error on the saved action, and the saved notice still follows; no
    // file is created.
    EXPECT_EQ(probe.events, (std::vector<std::string>{"saving", "error:saved", "saved"}));
    EXPECT_FALSE(driver::Exists(dir / "app.bcr"));
}

TEST(LogStoreWin, AFailedSaveIsRecordedAndRetriedAsAsked) {
    driver::TTempFolder dir;
    const std::string name = dir / "app.bcr";
    // A folder at the copy's path makes the first save fail; onError removes it, so the one retry
    // asked for succeeds on attempt 2.
    driver::MakeFolder(name + ".saving");
    TStoreProbe probe;
    probe.retries = 1;
    probe.onError = [&] { RemoveDirectoryA((name + ".saving").c_str()); };
    const TLogStoreResult result = StoreReportInLog(Request(name), probe.hooks);
    EXPECT_TRUE(result.Saved);
    EXPECT_EQ(result.Attempts, 2);
    // Four events: the saving notice, the recorded eeLogError, the error notice, then saved. The
    // retry sends no second saving notice.
    ASSERT_EQ(probe.events.size(), 4u);
    EXPECT_EQ(probe.events[1].rfind("eeLogError [Log] Cannot create file \"" + name + ".saving\".", 0), 0u)
        << probe.events[1];
    EXPECT_EQ(probe.events[2], "error:saved");
    EXPECT_EQ(probe.events[3], "saved");
    TLogFile log(name, true);
    EXPECT_EQ(log.GetCount(), 1);  // a retry does not append twice
}

TEST(LogStoreWin, AHandlerThatAlwaysAsksToRetryIsNotObeyedForever) {
    driver::TTempFolder dir;
    const std::string name = dir / "app.bcr";
    driver::MakeFolder(name + ".saving");
    TStoreProbe probe;
    probe.retries = -1;
    // Even when asked to retry forever, the store stops after kLogStoreMaxAttempts attempts,
    // whether each save fails or is vetoed.
    const TLogStoreResult result = StoreReportInLog(Request(name), probe.hooks);
    EXPECT_FALSE(result.Saved);
    EXPECT_EQ(result.Attempts, kLogStoreMaxAttempts);

    TStoreProbe vetoing;
    vetoing.veto = true;
    vetoing.retries = -1;
    EXPECT_EQ(StoreReportInLog(Request(dir / "v.bcr"), vetoing.hooks).Attempts, kLogStoreMaxAttempts);
}

TEST(LogStoreWin, DuplicatesAndVersionChanges) {
    driver::TTempFolder dir;
    const std::string name = dir / "app.bcr";
    TStoreProbe probe;
    TLogStoreRequest r = Request(name);
    r.NoDuplicateErrors = true;
    r.DeleteLogAtVersionChange = true;
    EXPECT_TRUE(StoreReportInLog(r, probe.hooks).Saved);
    // With NoDuplicateErrors, the same four exception values already in the log make the second
    // store a duplicate that is not saved, though the saving and saved notices are still sent.
    const TLogStoreResult again = StoreReportInLog(r, probe.hooks);
    EXPECT_TRUE(again.Duplicate);
    EXPECT_FALSE(again.Saved);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"saving", "saved", "saving", "saved"}));
    EXPECT_EQ(TLogFile(name, true).GetCount(), 1);

    // Another message is no duplicate.
    TLogStoreRequest other = r;
    other.ReportText = Report("1.0.0.7", "Other.");
    other.ExceptionValues[3] = "Other.";
    EXPECT_TRUE(StoreReportInLog(other, probe.hooks).Saved);
    EXPECT_EQ(TLogFile(name, true).GetCount(), 2);

    // A new version starts a new log, but only when that one is saved.
    TLogStoreRequest next = Request(name, "2.0.0.0");
    next.DeleteLogAtVersionChange = true;
    TStoreProbe vetoing;
    vetoing.veto = true;
    EXPECT_FALSE(StoreReportInLog(next, vetoing.hooks).Saved);
    EXPECT_EQ(TLogFile(name, true).GetCount(), 2);
    EXPECT_TRUE(StoreReportInLog(next, probe.hooks).Saved);
    TLogFile log(name, true);
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_EQ(log.FindItemValue("1.3", 0), "2.0.0.0");
    // Without the option the log goes on.
    EXPECT_TRUE(StoreReportInLog(Request(name, "3.0.0.0"), probe.hooks).Saved);
    EXPECT_EQ(TLogFile(name, true).GetCount(), 2);
}

TEST(LogFileWin, AKilledSaverLeavesAWholeLog) {
    driver::TTempFolder dir;
    const std::string name = dir / "big.bcr";
    // log_saver.exe must sit beside the test executable; it is given the log path and prints its
    // finished saves on standard output.
    const std::string saver = ExtractFilePath(ModuleFileName(nullptr)) + "log_saver.exe";
    ASSERT_TRUE(driver::Exists(saver)) << saver;
    int confirmed = 0;
    for (int round = 0; round < 24; ++round) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
        // Only the write end is inherited. Closing the test's copy of it after the launch lets
        // ReadFile end once the killed saver's handle is gone.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd;
        si.hStdError = writeEnd;
        PROCESS_INFORMATION pi{};
        std::string command = "\"" + saver + "\" \"" + name + "\"";
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(writeEnd);
        // Killed at a different point of its work each round.
        Sleep(static_cast<DWORD>(15 + round * 37 % 160));
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        std::string out;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
        CloseHandle(readEnd);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // The last whole line is the last save that finished.
        const std::size_t lastBreak = out.rfind('\n');
        if (lastBreak != std::string::npos) {
            const std::size_t start = out.rfind('\n', lastBreak - 1);
            confirmed = std::stoi(out.substr(start == std::string::npos ? 0 : start + 1));
        }
        // A missing file is allowed only while no save has been confirmed.
        if (!driver::Exists(name)) {
            ASSERT_EQ(confirmed, 0);
            continue;
        }
        TLogFile log(name, true);
        // Every report saved before, in order; at most one more whose save
        // finished just as the saver was killed.
        ASSERT_GE(log.GetCount(), confirmed) << round;
        ASSERT_LE(log.GetCount(), confirmed + 1) << round;
        // Item i must hold the row |i+1|, showing the reports are whole and in order.
        for (int i = 0; i < log.GetCount(); ++i)
            ASSERT_NE(log.GetItem(i).find("\r\n|" + std::to_string(i + 1) + "|\r\n"), std::string::npos) << i;
        // The count found becomes the floor for the next round, whose saver works on the same
        // file.
        confirmed = log.GetCount();
    }
    EXPECT_GT(confirmed, 0);
}
