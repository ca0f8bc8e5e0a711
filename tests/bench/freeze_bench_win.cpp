// Benchmark of the freeze watchdog: how long after the main thread stops
// answering its window the freeze reaches the exception manager, at a
// one-second time-out (the stored options of tests/crash/capture/freeze).
// The time-out itself is part of the figure; the rest is the probing's
// granularity (the rest after an answer, each probe's wait) and the report's
// start.
//
//   freeze_bench.exe [runs]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"
#include "crash/report/options_win.h"
#include "rt/clock_win.h"

namespace {

std::atomic<double> handedOff{0};
HANDLE reported = nullptr;

std::atomic<int> probes{0};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NULL) ++probes;
    return DefWindowProcA(window, message, w, l);
}

void PumpUntilProbed() {
    const int before = probes.load();
    while (probes.load() == before) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void PumpFor(double milliseconds) {
    const double start = MillisecondsNow();
    while (MillisecondsNow() - start < milliseconds) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const double at = p * (v.size() - 1);
    const std::size_t i = static_cast<std::size_t>(at);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (at - i) : v[i];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    reported = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetHandoffObserver([](const TExceptionHandoff&) {
        handedOff.store(MillisecondsNow());
        SetEvent(reported);
    });
    if (!StartBugbeacon()) {
        std::fprintf(stderr, "the reporter did not start\n");
        return 1;
    }
    const int timeout = RunningBeaconOptions() ? RunningBeaconOptions()->FreezeTimeout() : 0;

    WNDCLASSA c{};
    c.lpfnWndProc = WindowProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "TarnixFreezeBench";
    RegisterClassA(&c);
    HWND window = CreateWindowExA(0, c.lpszClassName, "freeze bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                  120, nullptr, nullptr, c.hInstance, nullptr);

    std::vector<double> latencies;
    for (int i = 0; i < runs; ++i) {
        PumpUntilProbed();
        // A moment into the watchdog's cycle that varies from run to run.
        PumpFor(37.0 * (i % 7));
        const double blocked = MillisecondsNow();
        if (WaitForSingleObject(reported, 30000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "run %d: no freeze reported within 30 s\n", i + 1);
            return 1;
        }
        latencies.push_back(handedOff.load() - blocked);
    }
    DestroyWindow(window);
    StopBugbeacon();

    double sum = 0;
    for (double l : latencies) sum += l;
    std::printf("freeze detection latency, FreezeTimeout %d s, %d runs (ms):\n", timeout, runs);
    std::printf("  median %.1f   mean %.1f   min %.1f   p10 %.1f   p90 %.1f   max %.1f\n",
                Percentile(latencies, 0.5), sum / runs, *std::min_element(latencies.begin(), latencies.end()),
                Percentile(latencies, 0.1), Percentile(latencies, 0.9),
                *std::max_element(latencies.begin(), latencies.end()));
    std::printf("  beyond the time-out: median %.1f\n", Percentile(latencies, 0.5) - timeout * 1000.0);
    return 0;
}
