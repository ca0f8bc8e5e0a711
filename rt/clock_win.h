#pragma once
// Milliseconds from the performance counter, for timings the program
// reports (the report's own steps, the benchmarks).
#include <windows.h>

inline double MillisecondsNow() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / frequency;
}
