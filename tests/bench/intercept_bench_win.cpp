// Benchmark of interception: what a handled C++ throw and catch costs with
// the reporter active, and installed but inactive, against the same throw
// with nothing hooked; and what a program's start costs with the reporter
// against without, as ratios measured in the same run.
//
//   intercept_bench.exe [startup_probe_with.exe startup_probe_without.exe]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"
#include "rt/exception.h"
#include "tests/bench/bench_clock_win.h"

namespace {

volatile int sink;

// A throw a few frames below its handler, as application code raises one.
__attribute__((noinline)) void Raise(int depth) {
    if (depth == 0) throw EConvertError("not a number");
    Raise(depth - 1);
    sink = depth;
}

__attribute__((noinline)) void HandledThrow() {
    try {
        Raise(4);
    } catch (const EConvertError& e) {
        sink = static_cast<int>(e.Message().size());
    }
}

// Microseconds per throw of one run of `count` handled throws.
double ThrowCost(int count) {
    const double start = Now();
    for (int i = 0; i < count; ++i) HandledThrow();
    return (Now() - start) / count * 1e6;
}

// Time of one start and end of a program, in milliseconds.
double StartCost(const std::string& exe) {
    STARTUPINFOA startup{sizeof startup};
    PROCESS_INFORMATION info{};
    std::string command = "\"" + exe + "\"";
    const double start = Now();
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    const double took = (Now() - start) * 1e3;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return took;
}

// The best of several runs: what the code costs when the machine's other
// work leaves it alone.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    // Rounds that alternate the three states, so that the machine's load
    // falls on all of them alike.
    const int throws = 4000, rounds = 15;
    std::vector<double> unhooked, active, inactive;
    HandledThrow();  // the unwinder's tables are set up at the first throw
    for (int round = 0; round < rounds; ++round) {
        unhooked.push_back(ThrowCost(throws));
        StartBugbeacon();
        active.push_back(ThrowCost(throws));
        SetBugbeaconState(false);
        inactive.push_back(ThrowCost(throws));
        SetBugbeaconState(true);
        StopBugbeacon();
    }
    std::printf("handled throw and catch, best of %d rounds of %d:\n", rounds, throws);
    std::printf("  nothing hooked        %7.2f us\n", Best(unhooked));
    std::printf("  reporter active       %7.2f us  ratio %.2f\n", Best(active), Best(active) / Best(unhooked));
    std::printf("  reporter inactive     %7.2f us  ratio %.2f\n", Best(inactive), Best(inactive) / Best(unhooked));

    if (argc == 3) {
        std::vector<double> with, without;
        for (int i = 0; i < 3; ++i) StartCost(argv[1]), StartCost(argv[2]);  // warm the caches
        for (int i = 0; i < 40; ++i) {
            with.push_back(StartCost(argv[1]));
            without.push_back(StartCost(argv[2]));
        }
        std::printf("program start and end, best of 40 alternating runs:\n");
        std::printf("  without the reporter  %7.2f ms\n", Best(without));
        std::printf("  with the reporter     %7.2f ms  ratio %.2f\n", Best(with), Best(with) / Best(without));
    }
    return 0;
}
