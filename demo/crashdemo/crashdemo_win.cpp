// crashdemo: shows the crash reporter at work.
//
//   crashdemo.exe FAULT [WHERE]
//
// FAULT: throw (an uncaught Exception), std (an uncaught std::runtime_error),
// caught (thrown and caught by an inner handler), abort (an EAbort), read and
// write (access violations at address 0), exec (a call through a null
// pointer), div (integer division by zero), overflow (unbounded recursion),
// raise (RaiseException with code 0xE0001234), long (an uncaught Exception
// whose message is longer than a dialog is wide and has several lines).
// WHERE: main (the default), thread (CreateThread), tthread (the runtime's
// thread class), suspended (created suspended, resumed by the main thread),
// window (inside a button handler of a window; the program goes on).
//
// It runs the reporter's whole exception flow with its stored options: the
// log on (crashdemo.bcr beside the program, keeping the newest 32), the
// exception dialog off so that it ends by itself, nothing sent. For every
// exception handed to the exception manager it prints one line on
// standard output:
//
//   handoff: CLASS ADDRESS THREAD HANDLED MODE
//
// (class name, exception address as 8 hex digits, main or other, handled
// kind, caller mode), and nothing for an exception that is not handed on.
//
//   crashdemo.exe --xml FILE
//
// writes the XML copy of that log to FILE. With CRASHDEMO_TIMING set in the
// environment it also prints, once each report is stored, the milliseconds
// from the fault to the hand-off and to the stored report (for the
// benchmark):
//
//   timing: total MS handoff MS
//
//   crashdemo.exe FAULT [WHERE] [--dialog] [--keep-once] [--options FILE]
//                 [--storm] [--freeze SECONDS]
//
// --options applies an options description (the form of
// crashdemo_options.txt) to the running options. --dialog turns the
// exception dialog on and prints the user's choices when it closes:
//
//   dialog: send=N screenshot=N copy=N terminate=N
//
// --keep-once adds a handler that refuses the first request to terminate
// (so the dialog comes again) and prints "kept" when it does.
// --storm raises the fault again and again, each time in a new thread,
// with crash-storm detection on (3 reports within a minute end the program,
// unless --options says otherwise); it prints "fault N" before each and
// ends with 3 if the storm was never stopped.
// --freeze SECONDS shows the demo's window and blocks its thread for that
// long, with the freeze watchdog on at a one-second time-out, then prints
// "froze: SECONDS s" and ends with 0.
//
//   crashdemo.exe --screenshot FILE
//
// shows the demo's window, brings it to the front and saves a screenshot of
// that window alone (as sndUseOnlyActiveWindow asks) to FILE as PNG, then
// prints "screenshot: FILE WxH" and ends with 0 (1 when no file came).
//
// It ends by itself: with exit code 1 after an exception nothing caught
// (for a thread, the thread's exit code), 0 when it went on, 2 for a wrong
// command line. It is a windowed program; crashdemo_console.exe is the same
// as a console program, whose reports go to standard output instead.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/flow/beacon_error.h"
#include "crash/capture/flow/exception_record.h"
#include "crash/capture/flow/report_production_win.h"
#include "crash/capture/freeze/freeze_watchdog_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/dialogs/screenshot/screenshot_win.h"
#include "crash/report/events/events.h"
#include "crash/report/log/log_file.h"
#include "crash/report/options_win.h"
#include "rt/application_win.h"
#include "rt/clock_win.h"
#include "rt/exception.h"
#include "rt/std_controls_win.h"
#include "rt/strings.h"
#include "rt/thread_win.h"
#include "tools/bbdata/options_description.h"

namespace {

volatile int sink;
// Deeper than any stack: the recursion ends in an overflow.
volatile int overflowDepth = 0x7FFFFFFF;

void Write(HANDLE to, const std::string& text) {
    DWORD written = 0;
    WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Note(const std::string& text);

double faultStart = 0;
double handoffMs = 0;

double MsSince(double start) { return MillisecondsNow() - start; }

bool showDialog = false;
bool keepOnce = false;

void PrintHandoff(const TExceptionHandoff& h) {
    handoffMs = MsSince(faultStart);
    Write(GetStdHandle(STD_OUTPUT_HANDLE),
          "handoff: " + ExceptionClassName(h.Object) + " " + IntToHex(ReportedAddress(h), 8) + " " +
              (h.ThreadId == CaptureMainThreadId() ? "main" : "other") + " " + std::to_string(h.Handled) + " " +
              std::to_string(h.Mode) + "\n");
}

// What the flow tells the program: the stored report (its timing), the
// dialog's choices, the request to terminate.
void OnAction(const TBeaconExceptionRecord&, TBeaconActionType action, bool& execute) {
    static bool kept = false;
    if (action == atTerminating && keepOnce && !kept) {
        kept = true;
        execute = false;
        Write(GetStdHandle(STD_OUTPUT_HANDLE), "kept\n");
    } else if (action == atShowedExceptionInfo && showDialog) {
        const TExceptionDialogResult r = LastExceptionDialogResult();
        Write(GetStdHandle(STD_OUTPUT_HANDLE), "dialog: send=" + std::to_string(r.Send) + " screenshot=" +
                                                   std::to_string(r.Screenshot) + " copy=" + std::to_string(r.Copy) +
                                                   " terminate=" + std::to_string(r.Terminate) + "\n");
    } else if (action == atSavedLogFile && GetEnvironmentVariableA("CRASHDEMO_TIMING", nullptr, 0)) {
        char line[120];
        std::snprintf(line, sizeof line, "timing: total %.3f handoff %.3f\n", MsSince(faultStart), handoffMs);
        Write(GetStdHandle(STD_OUTPUT_HANDLE), line);
    }
}

void OnError(const TBeaconExceptionRecord&, TBeaconActionType action, bool&) {
    if (action == atSavedLogFile) Note("the report was not stored: " + GetLastBugbeaconErrorMsg());
}

// Applies an options description file to the running options.
bool ApplyOptionsFile(const std::string& fileName) {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!options || file == INVALID_HANDLE_VALUE) {
        Note("cannot read " + fileName);
        return false;
    }
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    try {
        ApplyOptionsDescription(text, *options);
    } catch (const Exception& e) {
        Note(e.Message());
        return false;
    }
    return true;
}

int WriteXmlCopy(const std::string& fileName) {
    const TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options) {
        Note("no reporter options");
        return 1;
    }
    try {
        TLogFile log(options->OutputLogFile(), true);
        log.SaveXMLCopy(fileName);
    } catch (const Exception& e) {
        Note(e.Message());
        return 1;
    }
    return 0;
}

void Note(const std::string& text) { Write(GetStdHandle(STD_ERROR_HANDLE), "crashdemo: " + text + "\n"); }

// Each fault in a function of its own, so that its address names it.
__attribute__((noinline)) void DemoThrow() { throw Exception("An uncaught Exception"); }
__attribute__((noinline)) void DemoStd() { throw std::runtime_error("An uncaught std::runtime_error"); }
__attribute__((noinline)) void DemoCaught() {
    try {
        throw EConvertError("Caught by an inner handler");
    } catch (const EConvertError&) {
        Note("the inner handler caught an EConvertError");
    }
}
__attribute__((noinline)) void DemoAbort() { throw EAbort("Operation aborted"); }
__attribute__((noinline)) void DemoRead() {
    volatile int* nowhere = nullptr;
    sink = *nowhere;
}
__attribute__((noinline)) void DemoWrite() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
__attribute__((noinline)) void DemoExec() {
    void (*volatile nowhere)() = nullptr;
    nowhere();
}
__attribute__((noinline)) void DemoDiv() {
    volatile int zero = 0;
    sink = 1 / zero;
}
__attribute__((noinline)) int DemoOverflow(int depth) {
    volatile char frame[256];
    frame[depth % 256] = static_cast<char>(depth);
    if (depth == overflowDepth) return 0;
    return DemoOverflow(depth + 1) + frame[(depth + 1) % 256];
}
__attribute__((noinline)) void DemoLong() {
    std::string text = "A message longer than any dialog is wide:";
    for (int i = 0; i < 12; ++i) text += " the quick brown fox jumps over the lazy dog";
    throw Exception(text + "\r\n\r\nand a line of its own after an empty one.");
}
__attribute__((noinline)) void DemoRaise() { RaiseException(0xE0001234, 0, 0, nullptr); }

using TFault = void (*)();
const std::map<std::string, TFault> kFaults = {
    {"throw", &DemoThrow},  {"std", &DemoStd},     {"caught", &DemoCaught}, {"abort", &DemoAbort},
    {"read", &DemoRead},    {"write", &DemoWrite}, {"exec", &DemoExec},     {"div", &DemoDiv},
    {"overflow", [] { sink = DemoOverflow(0); }},  {"raise", &DemoRaise}, {"long", &DemoLong},
};

TFault fault = nullptr;

DWORD WINAPI FaultThread(void*) {
    fault();
    return 0;
}

int RunInThread(DWORD flags) {
    volatile bool started = false;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* flag) -> DWORD __stdcall {
            *static_cast<volatile bool*>(flag) = true;
            return FaultThread(nullptr);
        },
        const_cast<bool*>(&started), flags, nullptr);
    if (!thread) return 2;
    if (flags & CREATE_SUSPENDED) {
        Sleep(50);
        if (started) Note("the suspended thread ran before it was resumed");
        ResumeThread(thread);
    }
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return static_cast<int>(code);
}

class TFaultThread : public TThread {
public:
    TFaultThread() {}

protected:
    void Execute() override { fault(); }
};

int RunInTThread() {
    TFaultThread thread;
    thread.Start();
    thread.WaitFor();
    if (thread.FatalException()) Note("the thread object kept what escaped Execute");
    return 0;
}

constexpr int kButtonId = 100;
constexpr UINT kGoOn = WM_APP + 1;

class TDemoForm : public TForm {
public:
    TDemoForm() : TForm("TCrashDemoForm", "crashdemo", 240, 80) {
        button_ = std::make_unique<TButton>(this, kButtonId, "Fault", 80, 24, 80, 25);
        button_->OnClick = [] { fault(); };
    }
    HWND ButtonWindow() const { return button_->Handle(); }
    bool WentOn() const { return wentOn_; }

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND && LOWORD(wParam) == kButtonId) {
            // Asked for only once the click is over, however it ends: a quit
            // posted while the exception dialog shows would close it.
            struct TGoOnAfter {
                HWND Form;
                ~TGoOnAfter() { PostMessageA(Form, kGoOn, 0, 0); }
            } goOn{Handle()};
            return TForm::WndProc(msg, wParam, lParam);
        }
        if (msg == kGoOn) {
            wentOn_ = true;
            Application->Terminate();
            return 0;
        }
        return TForm::WndProc(msg, wParam, lParam);
    }

private:
    std::unique_ptr<TButton> button_;
    bool wentOn_ = false;
};

int RunInWindow() {
    TApplication application;
    application.Initialize();
    application.SetTitle("crashdemo");
    application.OnException = [](TObject*, const Exception& e) {
        Note("the application's handler got " + std::string(e.ClassName()) + ": " + e.Message());
    };
    auto* form = application.CreateForm<TDemoForm>();
    // The click; its end posts a message that only a loop that went on
    // receives.
    PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->ButtonWindow()));
    application.Run();
    if (!form->WentOn()) return 1;
    Note("the window went on after the fault");
    return 0;
}

int SaveOwnScreenshot(const std::string& file) {
    TApplication application;
    application.Initialize();
    application.SetTitle("crashdemo");
    auto* form = application.CreateForm<TDemoForm>();
    form->Show();
    SetForegroundWindow(form->Handle());
    for (int i = 0; i < 10; ++i) {
        application.ProcessMessages();
        Sleep(20);
    }
    if (TBeaconModuleOptionsEx* options = RunningBeaconOptions()) {
        TCommonSendOptions send = options->CommonSendOptions();
        send.Include(sndUseOnlyActiveWindow);
        options->SetCommonSendOptions(send);
    }
    RecordScreenshotFocusAndCursor();
    if (!CaptureScreenshot()) return 1;
    const TScreenshotCapture* capture = CurrentScreenshot();
    const std::string size = std::to_string(capture->Width) + "x" + std::to_string(capture->Height);
    DeleteFileA(file.c_str());
    SaveScreenshotAfterReport(file);
    ReleaseScreenshot();
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
    Write(GetStdHandle(STD_OUTPUT_HANDLE), "screenshot: " + file + " " + size + "\n");
    return 0;
}

// Options for a demonstration, before the options file: crash-storm
// detection for --storm, the watchdog for --freeze.
void Prepare(bool storm, bool freeze) {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options) return;
    if (storm) {
        TBehaviourOptions behaviour = options->BehaviourOptions();
        behaviour.Include(boActivateCrashDetection);
        options->SetBehaviourOptions(behaviour);
        options->SetAutoCrashNumber(3);
        options->SetAutoCrashMinutes(1);
    }
    if (freeze) {
        options->SetFreezeTimeout(1);
        options->SetFreezeActivate(true);
    }
}

// --dialog, whatever the options file said.
void ShowTheDialog() {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options) return;
    TExceptionDialogOptions dialog = options->ExceptionDialogOptions();
    dialog.Include(edoShowExceptionDialog);
    options->SetExceptionDialogOptions(dialog);
}

int RunPlace(const std::string& where) {
    if (where == "main") {
        fault();
        return 0;
    }
    if (where == "thread") return RunInThread(0);
    if (where == "suspended") return RunInThread(CREATE_SUSPENDED);
    if (where == "tthread") return RunInTThread();
    if (where == "window") return RunInWindow();
    Note("unknown place: " + where);
    return 2;
}

// The same fault again and again, each in a thread of its own, until the
// reporter ends the program.
int RunStorm(const std::string& where) {
    for (int i = 1; i <= 10; ++i) {
        Write(GetStdHandle(STD_OUTPUT_HANDLE), "fault " + std::to_string(i) + "\n");
        faultStart = MillisecondsNow();
        RunPlace(where == "main" ? "thread" : where);
    }
    Note("the storm was never stopped");
    return 3;
}

// Blocks the window's thread; the watchdog reports it meanwhile.
int RunFrozen(double seconds) {
    TApplication application;
    application.Initialize();
    application.SetTitle("crashdemo");
    auto* form = application.CreateForm<TDemoForm>();
    form->Show();
    for (int i = 0; i < 10; ++i) {
        application.ProcessMessages();
        Sleep(20);
    }
    if (!FreezeWatchdogThreadId()) Note("the freeze watchdog does not run");
    faultStart = MillisecondsNow();
    Sleep(static_cast<DWORD>(seconds * 1000));
    for (int i = 0; i < 10; ++i) {
        application.ProcessMessages();
        Sleep(20);
    }
    char line[40];
    std::snprintf(line, sizeof line, "froze: %.1f s\n", seconds);
    Write(GetStdHandle(STD_OUTPUT_HANDLE), line);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    SetHandoffObserver(&PrintHandoff, true);
    ExceptionActionNotify = &OnAction;
    ExceptionErrorNotify = &OnError;
    if (argc == 3 && std::string(argv[1]) == "--xml") return WriteXmlCopy(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--screenshot") return SaveOwnScreenshot(argv[2]);
    std::vector<std::string> args;
    std::string optionsFile;
    bool wrong = false, storm = false;
    double freeze = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dialog") showDialog = true;
        else if (a == "--keep-once") keepOnce = true;
        else if (a == "--storm") storm = true;
        else if (a == "--freeze" && i + 1 < argc) freeze = std::atof(argv[++i]);
        else if (a == "--options" && i + 1 < argc) optionsFile = argv[++i];
        else args.push_back(a);
    }
    Prepare(storm, freeze >= 0);
    if (!optionsFile.empty()) wrong |= !ApplyOptionsFile(optionsFile);
    if (showDialog) ShowTheDialog();
    if (freeze >= 0 && args.empty() && !wrong) return RunFrozen(freeze);
    const std::string what = !args.empty() ? args[0] : "";
    const std::string where = args.size() > 1 ? args[1] : "main";
    const auto f = kFaults.find(what);
    if (f == kFaults.end() || args.size() > 2 || wrong) {
        Note("usage: crashdemo.exe throw|std|caught|abort|read|write|exec|div|overflow|raise|long "
             "[main|thread|tthread|suspended|window] [--dialog] [--keep-once] [--options FILE] [--storm]\n"
             "       crashdemo.exe --freeze SECONDS [--dialog] [--options FILE]\n"
             "       crashdemo.exe --xml FILE\n"
             "       crashdemo.exe --screenshot FILE");
        return 2;
    }
    fault = f->second;
    if (storm) return RunStorm(where);
    faultStart = MillisecondsNow();
    return RunPlace(where);
}
