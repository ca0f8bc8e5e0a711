/*
 * Keeps process-wide state for ending the program after a report: the start-up folder, an atomic
 * termination flag and the options of the running report. Requests only set the flag and the
 * operation; EndApplication carries them out, restarting first when asked.
 */
#include "crash/capture/flow/termination_win.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "crash/capture/intercept/activation_win.h"
#include "crash/report/options_win.h"

namespace {
std::string startupDirectory;
std::atomic<bool> terminationRequested{false};
std::atomic<TBeaconModuleOptions*> reportOptions{nullptr};
}  // namespace

void RememberStartupDirectory() {
    char folder[MAX_PATH * 2] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    // When the folder does not fit or the call fails, n is zero or at least the buffer size, so
    // the folder stays empty and a restart uses the caller's current folder.
    startupDirectory.assign(folder, n < sizeof folder ? n : 0);
}

bool ForceApplicationTermination(TTerminateBtnOperation operation) {
    if (!IsBugbeaconInstalled()) return false;
    TBeaconModuleOptions* options = reportOptions.load();
    if (!options) options = RunningBeaconOptions();
    if (options) options->SetTerminateBtnOperation(operation);
    terminationRequested.store(true);
    return true;
}

bool TerminationRequested() { return terminationRequested.load(); }
void ClearTerminationRequest() { terminationRequested.store(false); }

void SetReportOptions(TBeaconModuleOptions* options) { reportOptions.store(options); }
TBeaconModuleOptions* ReportOptions() { return reportOptions.load(); }

bool StartCopyOfProgram() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    // Copied because CreateProcessA may write into its command-line buffer.
    std::string commandLine = GetCommandLineA();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS, nullptr,
                        startupDirectory.empty() ? nullptr : startupDirectory.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void EndApplication(TTerminateBtnOperation operation) {
    // A failed restart is ignored: the process ends regardless.
    if (operation == tbRestart) StartCopyOfProgram();
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) Sleep(INFINITE);
}
