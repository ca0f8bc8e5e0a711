// The exception flow in a program that carries the reporter (it starts
// before main): reports made through StandardBeaconNotify and
// StandardBeaconError go the whole way, into the program's log.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "crash/capture/flow/beacon_api_win.h"
#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/report_production_win.h"
#include "crash/capture/flow/termination_win.h"
#include "crash/report/assembly/report_text.h"
#include "crash/report/events/events.h"
#include "crash/report/log/log_file.h"
#include "rt/exception.h"

namespace {

int StoredReports() {
    TLogFile log(CurrentBugbeaconOptions().OutputLogFile(), true);
    return log.GetCount();
}

std::string LastStoredReport() {
    TLogFile log(CurrentBugbeaconOptions().OutputLogFile(), true);
    return log.GetCount() ? log.GetItem(log.GetCount() - 1) : std::string();
}

// Each test starts from an empty log and the stored options, and leaves
// every handler as it found it.
class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileA(CurrentBugbeaconOptions().OutputLogFile().c_str());
        saved_ = std::make_unique<TBeaconModuleOptions>("", false);
        saved_->Assign(&CurrentBugbeaconOptions());
    }
    void TearDown() override {
        CurrentBugbeaconOptions().Assign(saved_.get());
        ExceptionNotify = nullptr;
        ExceptionActionNotify = nullptr;
        CustomDataRequest = nullptr;
        ClearTerminationRequest();
    }

private:
    std::unique_ptr<TBeaconModuleOptions> saved_;
};

// Reports in progress, and the most ever seen at once.
std::atomic<int> inReport{0}, mostAtOnce{0}, saved{0};

void CountBegin(const TBeaconExceptionRecord&, bool&) {
    const int now = ++inReport;
    int most = mostAtOnce.load();
    while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
    }
}
void CountEnd(const TBeaconExceptionRecord&, TBeaconActionType action, bool&) {
    if (action != atSavedLogFile) return;
    ++saved;
    --inReport;
}

__attribute__((noinline)) void ReportFromHere(const std::string& message) { StandardBeaconError(message); }

}  // namespace

// Eight threads report at once, many times each: every report is made on
// its own, none is lost, nothing deadlocks.
TEST_F(Flow, ReportsFromManyThreadsAtOnceAreMadeOneAtATimeAndAllStored) {
    constexpr int kThreads = 8, kEach = 6;
    inReport = 0;
    mostAtOnce = 0;
    saved = 0;
    ExceptionNotify = &CountBegin;
    ExceptionActionNotify = &CountEnd;
    const int before = ReportsProduced();
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            WaitForSingleObject(go, INFINITE);
            for (int i = 0; i < kEach; ++i) ReportFromHere("thread " + std::to_string(t) + " error " + std::to_string(i));
        });
    SetEvent(go);
    for (std::thread& t : threads) t.join();
    CloseHandle(go);
    EXPECT_EQ(ReportsProduced() - before, kThreads * kEach);
    EXPECT_EQ(saved.load(), kThreads * kEach);
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(StoredReports(), kThreads * kEach);
}

// The filter keeps the listed classes and their descendants out of the log.
TEST_F(Flow, FilteredClassesAreNotReported) {
    TBeaconModuleOptionsEx& options = CurrentBugbeaconOptions();
    options.SetActivateHandle(true);
    options.SetExceptionClassName(TStringList({"EIntError"}));
    options.SetExceptionMessage(TStringList({""}));
    StandardBeaconNotify(EDivByZero("filtered: a descendant"), 0);
    StandardBeaconNotify(EIntError("filtered: the class itself"), 0);
    EXPECT_EQ(StoredReports(), 0);
    StandardBeaconNotify(EConvertError("not filtered"), 0);
    EXPECT_EQ(StoredReports(), 1);
    EXPECT_NE(LastStoredReport().find("not filtered"), std::string::npos);
    options.SetActivateHandle(false);
    StandardBeaconNotify(EDivByZero("the filter is off"), 0);
    EXPECT_EQ(StoredReports(), 2);
}

// With loNoDuplicateErrors the same error from the same place is stored once.
TEST_F(Flow, ADuplicateOfAStoredReportIsNotStoredAgain) {
    TBeaconModuleOptionsEx& options = CurrentBugbeaconOptions();
    TLogOptions log = options.LogOptions();
    log.Include(loNoDuplicateErrors);
    options.SetLogOptions(log);
    for (int i = 0; i < 3; ++i) ReportFromHere("the same error");
    EXPECT_EQ(StoredReports(), 1);
    ReportFromHere("another error");
    EXPECT_EQ(StoredReports(), 2);
    log.Exclude(loNoDuplicateErrors);
    options.SetLogOptions(log);
    ReportFromHere("the same error");
    EXPECT_EQ(StoredReports(), 3);
}

// The notify event may keep the report from being made; the custom data
// request adds its section.
TEST_F(Flow, TheNotifyEventCanStopTheReportAndCustomDataJoinsIt) {
    ExceptionNotify = [](const TBeaconExceptionRecord& record, bool& handle) {
        handle = ExceptionMessage(record.ExceptionObject) != "keep it quiet";
    };
    CustomDataRequest = [](const TBeaconExceptionRecord&, std::string& data) { data = "build 42, custom"; };
    const int before = ReportsProduced();
    ReportFromHere("keep it quiet");
    EXPECT_EQ(ReportsProduced(), before);
    EXPECT_EQ(StoredReports(), 0);
    ReportFromHere("tell it");
    EXPECT_EQ(ReportsProduced(), before + 1);
    const std::string report = LastStoredReport();
    EXPECT_NE(report.find("tell it"), std::string::npos);
    EXPECT_NE(report.find("  7.1 : build 42, custom"), std::string::npos) << report.substr(0, 3000);
}

// Sending is not built into this program: a route asked for is recorded as
// not available, and the report is still stored.
TEST_F(Flow, ASendRouteRecordsThatSendingIsNotAvailable) {
    struct Case {
        TEmailSendMode Email;
        TWebSendMode Web;
        TBugbeaconErrorCode Code;
    };
    const Case cases[] = {
        {esmSMTPClient, wsmNoSend, eeEmailSMTPError},
        {esmEmailClient, wsmNoSend, eeEmailMAPIError},
        {esmNoSend, wsmHTTPS, eeWebHTTPSError},
        {esmNoSend, wsmFTP, eeWebFTPError},
        {esmNoSend, wsmNoSend, eeNone},
    };
    TBeaconModuleOptionsEx& options = CurrentBugbeaconOptions();
    int stored = 0;
    for (const Case& c : cases) {
        options.SetEMailSendMode(c.Email);
        options.SetWebSendMode(c.Web);
        ReportFromHere("to be sent");
        EXPECT_EQ(GetLastBugbeaconErrorCode(), c.Code) << c.Email << " " << c.Web;
        if (c.Code != eeNone) EXPECT_NE(GetLastBugbeaconErrorMsg().find("not available"), std::string::npos);
        EXPECT_EQ(StoredReports(), ++stored);
    }
}

TEST_F(Flow, TerminationIsRequestedInTheOptionsOfTheProgram) {
    EXPECT_TRUE(ForceApplicationTermination(tbRestart));
    EXPECT_TRUE(TerminationRequested());
    EXPECT_EQ(CurrentBugbeaconOptions().TerminateBtnOperation(), tbRestart);
    ClearTerminationRequest();
}

// An exception of the reporter's own making is reported with its class and
// message; an EAbort never.
TEST_F(Flow, AnAbortIsNeverReported) {
    StandardBeaconNotify(EAbort("silent"), 0);
    EXPECT_EQ(StoredReports(), 0);
    StandardBeaconError("loud");
    const std::string report = LastStoredReport();
    EXPECT_NE(report.find("EBugbeaconGeneralError"), std::string::npos);
    EXPECT_NE(report.find("loud"), std::string::npos);
}

// The steps the user gives after the dialog close a real report, where the
// log's reader finds them; an empty line in them does not cut them short.
TEST_F(Flow, TheStepsToReproduceAreReadBackFromTheReport) {
    ReportFromHere("with steps");
    const TReportText real{"", "", LastStoredReport()};
    ASSERT_NE(real.Cpu.find("EAX: "), std::string::npos);
    for (const std::string& steps : {std::string("Open a file.\r\nPress OK."), std::string("One.\r\n\r\nTwo.")}) {
        TReportText report = real;
        AppendReproduceText(report, "Request", steps);
        TLogFile log;
        log.Append(report.Text(), 10);
        EXPECT_EQ(log.GetItem_Reproduce(0), steps == "One.\r\n\r\nTwo." ? "One.\r\nTwo." : steps);
        EXPECT_EQ(log.GetItem_CPU(0), TLogFile(CurrentBugbeaconOptions().OutputLogFile(), true).GetItem_CPU(0));
    }
}
