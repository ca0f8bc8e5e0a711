#pragma once
// Seconds from the performance counter, for the benchmarks.
#include "rt/clock_win.h"

inline double Now() { return MillisecondsNow() / 1000.0; }
