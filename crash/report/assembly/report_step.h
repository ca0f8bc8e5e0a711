#pragma once
// Where report assembly is: the number of its current step, kept process-wide
// so that an internal failure during assembly can be located.
#include <atomic>

// Steps of assembly, in the order they run; 0 when none is running.
enum TReportStep : int {
    rsNone = 0,
    rsApplication = 10,
    rsException = 20,
    rsActiveControls = 30,
    rsComputer = 40,
    rsOperatingSystem = 50,
    rsNetwork = 60,
    rsGeneralSection = 70,
    rsExceptionStack = 80,
    rsOtherThreads = 90,
    rsCallStackTable = 100,
    rsModules = 110,
    rsCpu = 120,
    rsDone = 130,
};

inline std::atomic<int> ReportAssemblyStep{rsNone};

inline void SetReportStep(TReportStep step) { ReportAssemblyStep.store(step, std::memory_order_relaxed); }
