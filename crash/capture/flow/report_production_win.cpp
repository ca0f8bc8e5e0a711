/*
 * Produces one report for an exception handed off by the manager, stepping through numbered stages
 * that an internal error then names. ProduceReport snapshots the threads, picks the options of the
 * module the exception belongs to, applies the class filter, pauses other threads, assembles the
 * report and publishes its record to the events. Unless the notify event declines, it then shows
 * the report (dialog, console or web page), stores it in the log, sends it and checks for a crash
 * storm. The file-level atomics and marksLock let other threads read the counters, the last
 * message and the dialog's result while a report runs.
 */
#include "crash/capture/flow/report_production_win.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/flow/application_kind_win.h"
#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/beacon_error_win.h"
#include "crash/capture/flow/crash_storm.h"
#include "crash/capture/flow/exception_filter.h"
#include "crash/capture/flow/exception_record.h"
#include "crash/capture/flow/internal_error_win.h"
#include "crash/capture/flow/log_request.h"
#include "crash/capture/flow/termination_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/thread_facts.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/capture/threads/thread_inspection_win.h"
#include "crash/delivery/report_sending_win.h"
#include "crash/dialogs/exception/dialog_rows.h"
#include "crash/dialogs/exception/exception_dialog_win.h"
#include "crash/dialogs/reproduce_request_win.h"
#include "crash/dialogs/screenshot/screenshot_win.h"
#include "crash/report/assembly/general_section.h"
#include "crash/report/assembly/html_page.h"
#include "crash/report/assembly/report_assembly_win.h"
#include "crash/report/events/events_win.h"
#include "crash/report/log/log_store.h"
#include "crash/report/options_win.h"
#include "crash/report/texts.h"
#include "rt/exception.h"

namespace {

// Incremented once a report reaches stage 10; the dialog is shown the count.
std::atomic<int> reportsProduced{0};
std::atomic<std::uintptr_t> lastReportedAddress{0};
// The stage last entered; when production throws, HandleInternalError receives it as the failure
// text.
std::atomic<int> stage{0};
// True only while ShowDialog is inside the exception dialog; the caller waiting on the worker
// pumps the main thread's messages only then.
std::atomic<bool> dialogUp{false};
// Guards lastMessage and lastDialog, the marks that are not atomic but are read from other
// threads.
std::mutex marksLock;
std::string lastMessage;
TCrashTimes crashTimes;  // under the manager's lock
TExceptionDialogResult lastDialog;

void SetStage(int n) { stage.store(n, std::memory_order_relaxed); }

// Today as a date-time value in days.
double NowDays() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const double ticks = static_cast<double>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // FILETIME counts 100-ns ticks, 864,000,000,000 per day; a span of 1,200,000,000 ticks is
    // 1/720 day, which IsStorm scales by 24 × 60 to 2 minutes.
    return ticks / (864000000000.0);
}

// The options of the module the exception belongs to: the one holding the
// address when it carries reporter data, else the given one, else the
// running one; the main module's with boUseMainModuleOptions.
std::unique_ptr<TBeaconModuleOptions> ChooseOptions(const TExceptionHandoff& h) {
    TBeaconModuleOptionsEx* running = RunningBeaconOptions();
    // Starts from the running module's options through Assign; with no running options it is built
    // with an empty module name.
    auto chosen = std::make_unique<TBeaconModuleOptions>(running ? running->ModuleName() : std::string(), false);
    if (running) chosen->Assign(running);
    HMODULE own = BeaconRunningModule();
    HMODULE main = GetModuleHandleA(nullptr);
    // With boUseMainModuleOptions, the main module's options win when the main module is a
    // different module and its options load; if loading fails, the search by address follows.
    if (chosen->BehaviourOptions().Contains(boUseMainModuleOptions) && main != own && LoadModuleOptions(main, *chosen))
        return chosen;
    const HMODULE at = ModuleHandleOfAddress(static_cast<std::uint32_t>(ReportedAddress(h)));
    // Next comes the module holding the reported address, when it is not the reporter's own
    // module; the handoff's module is the last try, and its load result is ignored because chosen
    // is returned either way.
    if (at && at != own && LoadModuleOptions(at, *chosen)) return chosen;
    if (h.Module && h.Module != own) LoadModuleOptions(h.Module, *chosen);
    return chosen;
}

// Never waits for the window's thread: that may be the failing one, held.
void BringApplicationToFront() {
    HWND w = FindApplicationWindow();
    if (!w) return;
    // A minimised window is restored asynchronously; otherwise its last active popup, such as an
    // open modal form, is brought forward.
    if (IsIconic(w)) {
        ShowWindowAsync(w, SW_RESTORE);
        SetForegroundWindow(w);
    } else {
        SetForegroundWindow(GetLastActivePopup(w));
    }
}

bool WriteStandardOutput(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    // A missing handle, a failed write or a short write all count as failure.
    return out && out != INVALID_HANDLE_VALUE &&
           WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

void ShowOnConsole(const std::string& report, const TExceptionObject& object) {
    // Trailing line breaks are trimmed, so exactly one CRLF ends the output.
    std::string line = report;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!WriteStandardOutput(line + "\r\n"))
        SetLastBugbeaconError(eeShowError, ExceptionErrorMessage("Console", object));
}

// The page for the web client: a CGI program answers on standard output.
void SendErrorPage(const std::string& page) {
    // Only a CGI program has a known channel to the client, its standard output; WinCGI and ISAPI
    // programs record an error instead.
    if (CurrentApplicationKind() != TApplicationKind::Cgi) {
        SetLastBugbeaconError(eeShowError, "[Web] No connection to the client is known.");
        return;
    }
    // The header and its blank line go out in the same write as the page.
    if (!WriteStandardOutput("Content-Type: text/html\r\n\r\n" + page))
        SetLastBugbeaconError(eeShowError, "[Web] Cannot write the error page.");
}

std::string ErrorPage(const std::string& text, const TBeaconModuleOptions& options) {
    return GenerateHTML(text, false, options.HTMLLayout(), options.GetCustomizedTexts(mtDialog_Caption)).Page;
}

void PutOnClipboard(const std::string& text) {
    // Does nothing if the clipboard cannot be opened, for example while another window holds it.
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* p = GlobalLock(memory)) {
            memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // On success the clipboard owns the block; it is freed here only when SetClipboardData
            // fails.
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

struct TDialogOutcome {
    bool Shown = false;
    TExceptionDialogResult Result;
};

// Fills the dialog's input from the record and lists, shows the dialog and keeps its result for
// LastExceptionDialogResult. dialogUp is true only while the dialog runs, and the guard clears it
// even when the dialog throws. A std::exception from the dialog is recorded as a GUI error and
// leaves Shown false with default results.
TDialogOutcome ShowDialog(const TBeaconExceptionRecord& record, const TReportText& report, const std::string& custom,
                          const TReportLists& lists, const TBeaconModuleOptions& options, bool duplicate) {
    TExceptionDialogInput input;
    input.Options = &options;
    input.Record = &record;
    input.Message = MessageWithFullStop(ExceptionMessage(record.ExceptionObject));
    input.Report = report;
    input.CustomData = custom;
    if (lists.CallStack) {
        // Call stack rows need the recorded thread facts, so they are built only when a call stack
        // was captured.
        TRecordedThreadFacts facts(lists.Threads);
        input.CallStackRows = CallStackPageRows(*lists.CallStack, options, facts);
    }
    input.ModuleRows = ModulesPageRows(lists.Modules);
    input.Duplicate = duplicate;
    input.ExceptionsReported = reportsProduced.load();
    input.SendChoice = AnySendModeSet(options);
    input.ScreenshotChoice = options.CommonSendOptions().Contains(sndSendScreenshot);
    TDialogOutcome outcome;
    dialogUp.store(true);
    struct TDown {
        ~TDown() { dialogUp.store(false); }
    } down;
    try {
        outcome.Result = ShowExceptionDialog(input);
        outcome.Shown = true;
        std::lock_guard guard(marksLock);
        lastDialog = outcome.Result;
    } catch (const std::exception& e) {
        SetLastBugbeaconError(eeShowError, std::string("[GUI] ") + e.what());
    }
    return outcome;
}

}  // namespace

int ReportsProduced() { return reportsProduced.load(); }
std::uintptr_t LastReportedAddress() { return lastReportedAddress.load(); }
std::string LastReportedMessage() {
    std::lock_guard guard(marksLock);
    return lastMessage;
}
int ReportStage() { return stage.load(); }
bool IsExceptionDialogUp() { return dialogUp.load(); }
void ClearExceptionDialogUp() { dialogUp.store(false); }
void ClearCrashTimes() { crashTimes.Clear(); }
TExceptionDialogResult LastExceptionDialogResult() {
    std::lock_guard guard(marksLock);
    return lastDialog;
}

// Returns 0 when the report was made or filtered out, and 1 when the notify event declined it, so
// the caller's own handling also runs.
std::uint8_t ProduceReport(const TExceptionHandoff& h) {
    std::uint8_t result = 0;
    const TReportingMark reporting;
    std::unique_ptr<TBeaconThreadsList> threads;
    std::unique_ptr<TPausedThreads> paused;
    std::unique_ptr<TBeaconModuleOptions> options;
    bool background = false;
    const DWORD failing = h.ThreadId;
    // Any failure inside becomes an internal error named by the stage last set; the report options
    // are cleared on the way out.
    try {
        SetStage(101);
        threads = std::make_unique<TBeaconThreadsList>(BeaconThreadsList());
        lastReportedAddress.store(ReportedAddress(h));
        SetStage(102);
        ForgetChangedModules();
        SetStage(103);
        options = ChooseOptions(h);
        SetReportOptions(options.get());
        SetStage(2);
        // An exception from a thread procedure skips both the class filter and thread pausing.
        if (h.Handled != hkThreadProcedure) {
            SetStage(201);
            if (options->ActivateHandle()) {
                // The filter applies only with ActivateHandle set; a matching class ends the
                // report with no dialog, log or sending, showing the configured message when there
                // is one.
                const TFilterEntry filter = FindFilterEntry(h.Object, options->ExceptionClassName(), options->ExceptionMessage());
                if (filter.Found) {
                    if (!filter.Message.empty())
                        MessageBoxA(nullptr, filter.Message.c_str(),
                                    options->GetCustomizedTexts(mtInformationMsgCaption).c_str(), 0x242040);
                    // Cleared here because this return skips the clearing after the try block.
                    SetReportOptions(nullptr);
                    return result;
                }
            }
        }

        SetStage(5);
        // Other threads stay held while the report is assembled and shown; they resume at stage
        // 17, or in the catch block.
        if (h.Handled != hkThreadProcedure) paused = std::make_unique<TPausedThreads>(*threads, failing, *options);

        SetStage(6);
        TReportLists lists;
        TReportText report = AssembleReport(h, *options, nullptr, &lists);
        SetStage(7);
        TBeaconExceptionRecord record;
        record.ExceptionObject = h.Object;
        record.ExceptionAddress = ReportedAddress(h);
        record.ThreadId = failing;
        record.ReportText = report.Text();
        record.CallStack = lists.CallStack.get();
        record.ModuleOptions = options.get();
        record.ModulesList = &BeaconModulesList();
        // Until this scope ends, hooks and events see this record as the current one.
        const TPublishedExceptionRecord published(record);
        // This first request serves the duplicate test before any text is added; stage 14 rebuilds
        // it from the final text.
        TLogStoreRequest request = LogStoreRequestFor(record.ReportText, *options);
        // Clears the last internal error, so any error read afterwards comes from this report's
        // own steps.
        StoreLastBugbeaconError(eeNone, "");
        std::string errorPage;
        // For a CGI program the page is built from the text as first assembled, before the events
        // run.
        if (CurrentApplicationKind() == TApplicationKind::Cgi) errorPage = ErrorPage(record.ReportText, *options);
        bool handle = true;
        // A handler may set handle to false, which skips display, log and sending and makes the
        // result 1.
        FireExceptionNotify(record, handle);
        // Read once the notify event has run: its handler may have changed the log.
        const bool duplicate = IsDuplicateInLog(request);
        // Taken only where it can travel: a screenshot is sent or nowhere.
        if (AnySendModeSet(*options) && options->CommonSendOptions().Contains(sndSendScreenshot))
            CaptureScreenshot(options->CommonSendOptions().Contains(sndUseOnlyActiveWindow));

        if (handle) {
            SetStage(8);
            // The time is added before display, so this report counts in the storm test at stage
            // 16.
            if (options->BehaviourOptions().Contains(boActivateCrashDetection))
                crashTimes.Add(NowDays(), options->AutoCrashNumber());
            SetStage(9);
            std::string custom;
            FireCustomDataRequest(record, custom);
            // Custom data returned by the event is inserted into the report, and the record's text
            // is refreshed to match.
            if (!custom.empty()) {
                InsertCustomInformation(report, custom, *options);
                record.ReportText = report.Text();
            }
            SetStage(10);
            ++reportsProduced;
            {
                std::lock_guard guard(marksLock);
                lastMessage = MessageWithFullStop(ExceptionMessage(h.Object));
            }

            SetStage(11);
            const bool web = IsWebApplication();
            // Defaults for when no dialog is shown: sending and the screenshot go ahead and
            // nothing is copied.
            bool dialogShown = false, sendChosen = true, screenshotChosen = true, copy = false;
            // Console programs that are not web programs print the report; web requests, and
            // wrapped threads in a web program, get an error page; all others get the dialog. The
            // showing event can veto display, and the showed event fires in either case.
            if (options->ExceptionDialogOptions().Contains(edoShowExceptionDialog)) {
                bool show = true;
                FireExceptionActionNotify(record, atShowingExceptionInfo, show);
                if (IsWindowedApplication()) BringApplicationToFront();
                if (show) {
                    if (IsConsoleApplication() && !web) {
                        ShowOnConsole(record.ReportText, h.Object);
                    } else if (h.Mode == cmWebRequest || (h.Mode == cmThreadWrapper && web)) {
                        SendErrorPage(errorPage.empty() ? ErrorPage(record.ReportText, *options) : errorPage);
                    } else {
                        SetStage(12);
                        const TDialogOutcome outcome = ShowDialog(record, report, custom, lists, *options, duplicate);
                        dialogShown = outcome.Shown;
                        sendChosen = outcome.Result.Send;
                        screenshotChosen = outcome.Result.Screenshot;
                        copy = outcome.Result.Copy;
                        // The Terminate button is acted on at once, before the log and sending.
                        if (outcome.Result.Terminate) ForceApplicationTermination(options->TerminateBtnOperation());
                        // A reproduce request follows only a dialog that was actually shown; the
                        // user's steps are appended under the reproduce caption.
                        if (dialogShown &&
                            ReproduceRequestWanted(*options, IsWindowedApplication(), duplicate,
                                                   sendChosen && AnySendModeSet(*options))) {
                            const std::string steps = ShowReproduceRequest(*options);
                            if (!steps.empty()) {
                                AppendReproduceText(report, options->GetCustomizedTexts(mtReproduceDialog_Caption),
                                                    steps);
                                record.ReportText = report.Text();
                            }
                        }
                    }
                }
                bool ignored = true;
                FireExceptionActionNotify(record, atShowedExceptionInfo, ignored);
            } else if (web) {
                SendErrorPage(ErrorPage(ExceptionMessage(h.Object), *options));
            }

            SetStage(13);
            // Sending needs a send mode, no duplicate in the log and, when a dialog was shown, the
            // user's choice to send; so a duplicate is never sent even if the user chose Send.
            const bool willSend = AnySendModeSet(*options) && !duplicate && (!dialogShown || sendChosen);
            std::string screenshotFile;
            // The screenshot file is written only when it will be sent; the captured image is
            // released either way.
            if (willSend && options->CommonSendOptions().Contains(sndSendScreenshot) && screenshotChosen &&
                CurrentScreenshot()) {
                screenshotFile = ScreenshotFileForSending();
                SaveScreenshotAfterReport(screenshotFile);
            }
            ReleaseScreenshot();

            SetStage(14);
            // Rebuilt from the final text, so the log holds the custom data and any reproduce
            // steps.
            request = LogStoreRequestFor(record.ReportText, *options);
            TLogStoreHooks hooks;
            // The hooks route the log's action and error notices to the record's events and to the
            // internal error record.
            hooks.ActionNotify = [&](TBeaconActionType action, bool& allow) {
                FireExceptionActionNotify(record, action, allow);
            };
            hooks.ErrorNotify = [&](TBeaconActionType action, bool& retry) {
                FireExceptionErrorNotify(record, action, retry);
            };
            hooks.RecordError = [](TBugbeaconErrorCode code, const std::string& message) {
                SetLastBugbeaconError(code, message);
            };
            const TLogStoreResult stored = StoreReportInLog(request, hooks);
            if (copy) PutOnClipboard(record.ReportText);

            SetStage(15);
            if (willSend) {
                TReportSendJob job;
                job.Options = options.get();
                job.Record = &record;
                job.CurrentReport = record.ReportText;
                // With sndSendEntireLog and a non-empty log read back, the whole log is sent;
                // otherwise only this report.
                job.ReportText = request.SendEntireLog && !stored.EntireLog.empty() ? stored.EntireLog : record.ReportText;
                job.ScreenshotFile = screenshotFile;
                // A true result means sending continues in the background, which skips the storm
                // check, the freeing of the first raise stack and the ending steps below.
                background = StartReportSending(job);
            }
            SetStage(16);
            // For number 3 and minutes 1, reports at 0, 20 and 50 seconds fill the list within a
            // minute and force AutoCrashOperation.
            if (!background && options->BehaviourOptions().Contains(boActivateCrashDetection) &&
                crashTimes.IsStorm(options->AutoCrashNumber(), options->AutoCrashMinutes()))
                ForceApplicationTermination(options->AutoCrashOperation());
        } else {
            ReleaseScreenshot();
            // The notify event declined the report: result 1 lets the caller's own handling run.
            result = 1;
        }

        SetStage(17);
        // Held threads resume in both branches, before the ending steps.
        if (paused) paused->ResumeAll();
        if (!background) FreeFirstRaiseStack();

        SetStage(18);
        if (h.Handled != hkThreadProcedure && !background) {
            // A termination requested during the report ends the program here, except for thread
            // procedures or when sending runs in the background.
            if (TerminationRequested()) EndApplication(options->TerminateBtnOperation());
            // A console program whose main thread failed is also ended here, after its report.
            if (IsConsoleApplication() && failing == CaptureMainThreadId()) EndApplication(tbTerminate);
        }
    } catch (...) {
        if (paused) paused->ResumeAll();
        ReleaseScreenshot();
        // The failure text is the stage number, for example 14 for a failure while storing in the
        // log.
        HandleInternalError(std::to_string(stage.load()));
    }
    SetReportOptions(nullptr);
    return result;
}
