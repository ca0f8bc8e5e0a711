// The capture step's edge cases.
#include <gtest/gtest.h>

#include <vector>

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "rt/exception.h"
#include "rt/thread_win.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

namespace {

class CaptureEdges : public TRecordingTest {};

// Kept out of line so the fault happens in a frame of its own; the null write ends up as an
// EAccessViolation at the catch below.
__attribute__((noinline)) void FaultInside() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

TEST_F(CaptureEdges, ARaiseWhileCapturingIsPassedOnWithoutASecondCapture) {
    int innerCaught = 0;
    DWORD eipBefore = 0, eipAfter = 0;
    // Runs inside the capture of the outer EConvertError, so every raise below happens during a
    // capture.
    OnHandoff = [&](const TExceptionHandoff& h) {
        eipBefore = h.Context ? h.Context->Eip : 0;
        // Raises inside the capture: a throw, a fault, a rethrow; each still
        // reaches its handler.
        try {
            throw std::runtime_error("inside the capture");
        } catch (const std::runtime_error&) {
            ++innerCaught;
        }
        try {
            FaultInside();
        } catch (const EAccessViolation&) {
            ++innerCaught;
        }
        try {
            try {
                throw 5;
            } catch (int) {
                throw;
            }
        } catch (int) {
            ++innerCaught;
        }
        eipAfter = h.Context ? h.Context->Eip : 0;
    };
    ASSERT_TRUE(LoopCatch([] { throw EConvertError("outer"); }));
    const auto handoffs = Handoffs();
    // One handoff only, so none of the three inner raises was captured a second time.
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "EConvertError");
    EXPECT_EQ(innerCaught, 3);
    // The outer exception's context was not taken over by the inner ones.
    EXPECT_NE(eipBefore, 0u);
    EXPECT_EQ(eipAfter, eipBefore);
}

TEST_F(CaptureEdges, AnEAbortIsRecordedButNeverHandedOn) {
    // Static because the lambda passed to LoopCatch captures nothing and so can only reach locals
    // that have static storage.
    static const void* abortObject;
    ASSERT_TRUE(LoopCatch([] {
        try {
            Abort();
        } catch (const EAbort& e) {
            abortObject = &e;
            EXPECT_EQ(GetLastExceptionObject(), &e);
            EXPECT_NE(GetLastExceptionAddress(), 0u);
            // Nor when the application's handler asks.
            EXPECT_EQ(ExceptionManager(&e, &typeid(e), 0, cmComponentLibrary, nullptr), 1);
            throw;
        }
    }));
    // EAbort was still recorded as the last exception, yet no handoff appeared.
    EXPECT_TRUE(Handoffs().empty());
    EXPECT_EQ(GetLastExceptionObject(), abortObject);
}

TEST_F(CaptureEdges, AnInactiveReporterOrThreadRecordsButHandsNothingOn) {
    // With the reporter switched off, a raise still updates the last exception address.
    SetBugbeaconState(false);
    EXPECT_TRUE(LoopCatch([] { throw EConvertError("while inactive"); }));
    SetBugbeaconState(true);
    const std::uintptr_t recorded = GetLastExceptionAddress();
    EXPECT_NE(recorded, 0u);

    // Turning this thread off has the same effect as turning off the whole reporter, for this
    // thread only.
    SetBugbeaconInThread(GetCurrentThreadId(), false);
    EXPECT_FALSE(IsBugbeaconActiveInThread(GetCurrentThreadId()));
    EXPECT_TRUE(LoopCatch([] { throw EConvertError("while this thread is left out"); }));
    SetBugbeaconInThread(GetCurrentThreadId(), true);
    EXPECT_TRUE(Handoffs().empty());

    // Only this third raise is handed on, so Handoffs holds one entry.
    EXPECT_TRUE(LoopCatch([] { throw EConvertError("active again"); }));
    EXPECT_EQ(Handoffs().size(), 1u);
}

namespace {

// Execute stores its own thread id and then faults, so the exception escapes Execute.
class TFaultingThread : public TThread {
public:
    TFaultingThread() {}
    // Written on the worker thread; it is read only after WaitFor returns.
    DWORD Id = 0;

protected:
    void Execute() override {
        Id = GetCurrentThreadId();
        FaultInside();
    }
};

}  // namespace

TEST_F(CaptureEdges, WhatEscapesATThreadsExecuteIsHandedOnWithKindTwoInItsThread) {
    TFaultingThread thread;
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "EAccessViolation");
    // An exception that escapes Execute is marked hkThreadProcedure and carries the worker's id,
    // not the main thread's.
    EXPECT_EQ(handoffs[0].Handled, hkThreadProcedure);
    EXPECT_EQ(handoffs[0].ThreadId, thread.Id);
    EXPECT_NE(handoffs[0].ThreadId, CaptureMainThreadId());
}

TEST(ThreadStates, AThreadsStateGoesBackWhenTheThreadEnds) {
    // Baseline count taken before the threads below are started.
    const int before = ThreadStatesInUse();
    std::vector<HANDLE> threads;
    // Forty threads each raise and catch once; every thread must give back its state when it ends.
    for (int i = 0; i < 40; ++i)
        threads.push_back(CreateThread(
            nullptr, 0,
            [](void*) -> DWORD __stdcall {
                try {
                    throw EConvertError("takes this thread's state");
                } catch (const EConvertError&) {
                }
                return 0;
            },
            nullptr, 0, nullptr));
    for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    EXPECT_EQ(ThreadStatesInUse(), before);
    // A thread that raises holds one while it runs.
    int seen = 0;
    // The counter's address goes in as the thread parameter, because the lambda captures nothing
    // so that it can convert to a thread routine.
    HANDLE one = CreateThread(
        nullptr, 0,
        [](void* seen) -> DWORD __stdcall {
            try {
                throw EConvertError("x");
            } catch (...) {
            }
            *static_cast<int*>(seen) = ThreadStatesInUse();
            return 0;
        },
        &seen, 0, nullptr);
    WaitForSingleObject(one, INFINITE);
    CloseHandle(one);
    EXPECT_EQ(seen, before + 1);
    EXPECT_EQ(ThreadStatesInUse(), before);
}
