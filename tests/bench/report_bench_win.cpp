// Benchmark of report assembly: the whole report of one captured exception
// (general section, call stacks of the failing and of two waiting threads,
// modules, CPU), made again and again while the exception is handed to the
// manager, as the exception flow makes it. Prints the first report's time
// (it builds the module records), the median and 95th percentile of the
// others, and the share of the modules table.
//
//   report_bench.exe [runs] [--print]   (--print: also the last report's text)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/handled_test_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"
#include "crash/report/assembly/report_assembly_win.h"
#include "rt/clock_win.h"
#include "rt/exception.h"

namespace {

struct TRun {
    double Total = 0;
    TReportTiming Parts;
};

std::vector<TRun> runs;
std::size_t wanted = 200;
std::size_t reportBytes = 0;
std::string lastReport;

__attribute__((noinline)) void Raise(int depth) {
    if (depth == 0) throw EConvertError("not a number");
    Raise(depth - 1);
    asm volatile("");
}

__attribute__((noinline)) bool OuterLoop(void (*body)()) {
    try {
        body();
        return false;
    } catch (...) {
        return true;
    }
}

HANDLE release;
DWORD WINAPI Waiting(LPVOID) {
    WaitForSingleObject(release, INFINITE);
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    bool print = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--print") print = true;
        else wanted = std::max<std::size_t>(2, std::strtoul(argv[i], nullptr, 10));
    }
    if (!StartBugbeacon()) {
        std::fprintf(stderr, "the reporter did not start\n");
        return 1;
    }
    RegisterMessageLoopRoutine(reinterpret_cast<const void*>(&OuterLoop));
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[2];
    for (HANDLE& t : threads) t = CreateThread(nullptr, 0, &Waiting, nullptr, 0, nullptr);
    Sleep(50);
    SetHandoffObserver([](const TExceptionHandoff& h) {
        for (std::size_t i = 0; i < wanted; ++i) {
            TRun run;
            const double start = MillisecondsNow();
            const TReportText report = AssembleReport(h, &run.Parts);
            run.Total = MillisecondsNow() - start;
            lastReport = report.Text();
            reportBytes = lastReport.size();
            runs.push_back(run);
        }
    });
    OuterLoop([] { Raise(8); });
    SetHandoffObserver(nullptr);
    SetEvent(release);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    StopBugbeacon();
    if (runs.size() < 2) {
        std::fprintf(stderr, "no report was made\n");
        return 1;
    }
    // The first report builds the module records; the others find them.
    std::vector<double> totals;
    TReportTiming sum;
    double all = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        totals.push_back(runs[i].Total);
        sum.General += runs[i].Parts.General;
        sum.CallStacks += runs[i].Parts.CallStacks;
        sum.Modules += runs[i].Parts.Modules;
        sum.Cpu += runs[i].Parts.Cpu;
        all += runs[i].Total;
    }
    if (print) std::fwrite(lastReport.data(), 1, lastReport.size(), stdout);
    std::printf("report assembly, %zu runs, report of %zu bytes\n", runs.size(), reportBytes);
    std::printf("first report:    %8.2f ms (modules %.2f ms: %.0f%%)\n", runs[0].Total, runs[0].Parts.Modules,
                100.0 * runs[0].Parts.Modules / runs[0].Total);
    std::printf("median:          %8.2f ms\n", Percentile(totals, 0.5));
    std::printf("95th percentile: %8.2f ms\n", Percentile(totals, 0.95));
    std::printf("share:           general %.0f%%, call stacks %.0f%%, modules %.0f%%, CPU %.0f%%\n",
                100 * sum.General / all, 100 * sum.CallStacks / all, 100 * sum.Modules / all, 100 * sum.Cpu / all);
    return 0;
}
