// Benchmark of the call-stack scan: one full scan of a 100 KiB stack (its
// time and the VirtualQuery calls of its readability tests), and the cost of
// naming one address from the debug data and from an export table.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/module_info_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/report/options_win.h"
#include "tests/bench/bench_clock_win.h"

namespace {

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

struct TScanFigures {
    double Seconds = 0;
    TScanStatistics Statistics;
    int Entries = 0;
};

TScanFigures ScanHere(bool names) {
    TScanRequest r;
    r.StackStart = Address(__builtin_frame_address(0));
    r.StackEnd = CurrentThreadStack().Base;
    r.AddCalledRoutine = true;
    r.LookupNames = names;
    r.ThreadId = GetCurrentThreadId();
    TScanFigures f;
    TBeaconStackList list;
    const double start = Now();
    BuildCallStack(r, list, &f.Statistics);
    f.Seconds = Now() - start;
    f.Entries = list.Count();
    return f;
}

void Print(const char* what, const TScanFigures& f) {
    std::printf("%-34s %9.3f ms  %5u VirtualQuery calls  %5u lookups  %4d entries\n", what, f.Seconds * 1e3,
                f.Statistics.MemoryQueries, f.Statistics.Lookups, f.Entries);
}

// What a real stack holds besides return addresses: numbers, pointers into
// the stack and the heap, and code addresses that follow no call.
__attribute__((noipa)) void Fill(volatile std::uint32_t* words, int count, std::uint32_t seed, void* heap) {
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        switch (i % 5) {
            case 0:
                words[i] = seed;
                break;
            case 1:
                words[i] = seed % 256;
                break;
            case 2:
                words[i] = Address(const_cast<std::uint32_t*>(&words[seed % count]));
                break;
            case 3:
                words[i] = Address(heap) + seed % 4096;
                break;
            default:
                words[i] = Address(reinterpret_cast<void*>(&Fill)) + seed % 64;
                break;
        }
    }
}

void Measure();

// About 1 KiB of stack per level.
__attribute__((noipa)) int Descend(int levels, void* heap) {
    volatile std::uint32_t frame[250];
    Fill(frame, 250, static_cast<std::uint32_t>(levels), heap);
    if (levels > 0) {
        const int r = Descend(levels - 1, heap);
        return r + static_cast<int>(frame[levels % 250] & 1);
    }
    Measure();
    return 0;
}

// The mean time of 20 scans, with the counts of the last one.
TScanFigures AverageScan(bool names) {
    constexpr int kRuns = 20;
    TScanFigures total;
    for (int i = 0; i < kRuns; ++i) {
        TScanFigures f = ScanHere(names);
        total.Seconds += f.Seconds;
        total.Statistics = f.Statistics;
        total.Entries = f.Entries;
    }
    total.Seconds /= kRuns;
    return total;
}

void Measure() {
    const std::uint32_t depth = CurrentThreadStack().Base - Address(__builtin_frame_address(0));
    std::printf("stack in use: %u bytes (the scan covers at most %u)\n", depth, kMaxStackScanBytes);
    Print("first scan (modules described)", ScanHere(true));
    Print("full scan, names (average of 20)", AverageScan(true));
    Print("full scan, no names (average of 20)", AverageScan(false));
}

DWORD WINAPI Worker(void*) {
    std::vector<char> heap(8192);
    Descend(110, heap.data());
    return 0;
}

// Names `addresses` over and over; the time of one lookup.
double LookupCost(const std::vector<std::uint32_t>& addresses, TBeaconDebugDetail expected) {
    constexpr int kRounds = 2000;
    TBeaconDebugInfo info;
    for (std::uint32_t a : addresses) {
        LookupDebugInfo(a, 1, true, info);
        if (info.Detail != expected)
            std::printf("  %08X: detail %d, not %d (%s)\n", a, info.Detail, expected, info.ProcedureName.c_str());
    }
    int wrong = 0;
    const double start = Now();
    for (int round = 0; round < kRounds; ++round)
        for (std::uint32_t a : addresses) {
            LookupDebugInfo(a, 1, true, info);
            wrong += info.Detail != expected;
        }
    const double seconds = Now() - start;
    if (wrong) std::printf("  (%d lookups gave another detail)\n", wrong);
    return seconds / (kRounds * static_cast<double>(addresses.size()));
}

}  // namespace

int main() {
    auto options = StartRunningModuleOptions();
    if (!options) {
        std::fprintf(stderr, "callstack_bench: no stored options\n");
        return 2;
    }
    HANDLE thread = CreateThread(nullptr, 1 << 20, &Worker, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    // Addresses in this program (its debug data) and in exported functions
    // of kernel32.
    std::vector<std::uint32_t> own{
        Address(reinterpret_cast<void*>(&Descend)) + 8, Address(reinterpret_cast<void*>(&Measure)) + 8,
        Address(reinterpret_cast<void*>(&LookupCost)) + 8, Address(reinterpret_cast<void*>(&Fill)) + 8};
    std::vector<std::uint32_t> exported;
    TBeaconModuleInfo* kernel = FindModuleInfo(GetModuleHandleA("kernel32.dll"));
    if (kernel) EnsureExportedFunctions(*kernel);
    for (int i = 0; kernel && i < kernel->Functions.Count() && exported.size() < 16; i += 37) {
        // Find measures the function.
        const TBeaconFunctionInfo* f = kernel->Functions.Find(kernel->Functions.GetItem(i).Start);
        if (f && f->Size > 1) exported.push_back(f->Start + f->Size / 2);
    }
    std::printf("kernel32.dll: %d exported functions read\n", kernel ? kernel->Functions.Count() : 0);
    std::printf("%-34s %9.3f us\n", "lookup, debug data", LookupCost(own, ddSourceCode) * 1e6);
    if (!exported.empty())
        std::printf("%-34s %9.3f us\n", "lookup, export table", LookupCost(exported, ddProcedure) * 1e6);

    // What describing a module costs, and reading its export table.
    ClearBeaconModulesList();
    double start = Now();
    kernel = FindModuleInfo(GetModuleHandleA("kernel32.dll"));
    std::printf("%-34s %9.3f ms\n", "describe kernel32.dll", (Now() - start) * 1e3);
    start = Now();
    if (kernel) EnsureExportedFunctions(*kernel);
    std::printf("%-34s %9.3f ms\n", "read kernel32.dll's exports", (Now() - start) * 1e3);
    start = Now();
    FindModuleInfo(GetModuleHandleA(nullptr));
    std::printf("%-34s %9.3f ms\n", "describe this program", (Now() - start) * 1e3);
    return 0;
}
