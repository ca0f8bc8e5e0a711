/*
 * Starts the reporter once for the whole test program and gives each recording test an observer
 * that copies every hand-off into a list guarded by a lock. The global environment starts the
 * reporter and registers LoopCatch and ThreadProcedureCatch as the routines whose catch-alls count
 * as outermost. Each test's SetUp clears earlier captures and installs the observer, and TearDown
 * removes it, so hand-offs are recorded only while a test runs.
 */
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

#include <cstring>

#include "crash/capture/intercept/handled_test_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"

namespace fixtures {

namespace {

// Written by both catch-alls and read back through LastErrorInLoopHandler.
DWORD lastErrorInHandler = 0;
int threadProcedureCatches = 0;  // keeps the two catch-alls different code

// The reporter, for the whole program: started and stopped the way a
// program that carries it starts and stops it.
class TReporterEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(StartBugbeacon());
        RegisterMessageLoopRoutine(reinterpret_cast<const void*>(&LoopCatch));
        RegisterThreadProcedure(reinterpret_cast<const void*>(&ThreadProcedureCatch));
    }
    void TearDown() override { EXPECT_TRUE(StopBugbeacon()); }
};

// gtest runs this environment's SetUp before the first test and its TearDown after the last.
const auto* environment = testing::AddGlobalTestEnvironment(new TReporterEnvironment);

}  // namespace

void TRecordingTest::SetUp() {
    ClearProcessedExceptions();
    {
        std::lock_guard guard(lock_);
        handoffs_.clear();
    }
    // The observer runs on whichever thread hands the exception on, a library thread among them,
    // so the push at the end is taken under the lock.
    SetHandoffObserver([this](const TExceptionHandoff& h) {
        if (OnHandoff) OnHandoff(h);
        THandoff r;
        r.ClassName = ExceptionClassName(h.Object);
        r.Message = ExceptionMessage(h.Object);
        r.Object = h.Object.Object;
        r.Address = h.Address;
        r.ReturnAddress = h.ReturnAddress;
        r.Handled = h.Handled;
        r.Mode = h.Mode;
        r.Module = h.Module;
        r.ThreadId = h.ThreadId;
        r.HasContext = h.Context != nullptr;
        // The context is copied only when the hand-off carries one; otherwise it stays zeroed and
        // HasContext is false.
        if (h.Context) r.Context = *h.Context;
        r.SnapshotSize = h.SnapshotSize;
        std::lock_guard guard(lock_);
        handoffs_.push_back(r);
    });
}

void TRecordingTest::TearDown() { SetHandoffObserver(nullptr); }

std::vector<THandoff> TRecordingTest::Handoffs() {
    std::lock_guard guard(lock_);
    return handoffs_;
}

__attribute__((noinline)) bool LoopCatch(void (*body)()) {
    try {
        body();
        return false;
    } catch (...) {
        // Read first thing in the handler, before any other call can change it.
        lastErrorInHandler = GetLastError();
        return true;
    }
}

__attribute__((noinline)) bool ThreadProcedureCatch(void (*body)()) {
    try {
        body();
        return false;
    } catch (...) {
        lastErrorInHandler = GetLastError();
        ++threadProcedureCatches;
        return true;
    }
}

DWORD LastErrorInLoopHandler() { return lastErrorInHandler; }

// Truncates to 32 bits to match the x86 register fields the tests compare against.
std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace fixtures
