// Benchmark of the exception flow under a storm: eight threads report at
// once, many times each, through the whole flow into the log (no dialog).
// Prints the reports per second and the slowest single report.
//
//   flow_bench.exe [REPORTS_PER_THREAD]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "crash/capture/flow/beacon_api_win.h"
#include "crash/capture/flow/report_production_win.h"
#include "tests/bench/bench_clock_win.h"

int main(int argc, char** argv) {
    const int each = argc > 1 ? std::atoi(argv[1]) : 25;
    constexpr int kThreads = 8;
    DeleteFileA(CurrentBugbeaconOptions().OutputLogFile().c_str());
    std::vector<double> slowest(kThreads, 0);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            WaitForSingleObject(go, INFINITE);
            for (int i = 0; i < each; ++i) {
                const double start = Now();
                StandardBeaconError("storm " + std::to_string(t) + "." + std::to_string(i));
                slowest[t] = std::max(slowest[t], Now() - start);
            }
        });
    const int before = ReportsProduced();
    const double start = Now();
    SetEvent(go);
    for (std::thread& t : threads) t.join();
    const double seconds = Now() - start;
    const int made = ReportsProduced() - before;
    std::printf("%d threads, %d reports in %.2f s: %.1f reports per second; the longest wait for one %.0f ms\n",
                kThreads, made, seconds, made / seconds, 1000 * *std::max_element(slowest.begin(), slowest.end()));
    return made == kThreads * each ? 0 : 1;
}
