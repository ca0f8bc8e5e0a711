/*
 * Checks TThread through a small subclass: Execute does not run until Start, WaitFor returns
 * ReturnValue, an exception escaping Execute is kept as FatalException, a thread never started
 * ends without Execute, and BeginThread runs a plain routine.
 */
#include "rt/thread_win.h"

#include <gtest/gtest.h>

#include <atomic>

#include "rt/exception.h"

namespace {

// Records how often and on which thread Execute ran, sets ReturnValue, and can throw.
class TCounting : public TThread {
public:
    explicit TCounting(bool fail = false) : fail_(fail) {}
    // Atomic because Execute writes it on the worker thread; ranIn is only read after WaitFor.
    std::atomic<int> runs{0};
    DWORD ranIn = 0;

protected:
    void Execute() override {
        ranIn = GetCurrentThreadId();
        ++runs;
        ReturnValue = 42;
        if (fail_) throw EConvertError("from Execute");
    }

private:
    bool fail_;
};

}  // namespace

TEST(Thread, ExecuteRunsInItsOwnThreadAndReturnsItsValue) {
    TCounting t;
    t.Start();
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    EXPECT_EQ(t.runs, 1);
    EXPECT_EQ(t.ranIn, t.ThreadID());
    EXPECT_NE(t.ranIn, GetCurrentThreadId());
    EXPECT_FALSE(t.FatalException());
}

TEST(Thread, AThreadWaitsForStart) {
    TCounting t;
    // The handle stays unsignalled for 100 ms because Execute has not been allowed to run.
    EXPECT_EQ(WaitForSingleObject(t.Handle(), 100), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(t.runs, 0);
    t.Start();
    t.WaitFor();
    EXPECT_EQ(t.runs, 1);
}

TEST(Thread, WhatEscapesExecuteIsKeptByTheThreadProcedure) {
    TCounting t(true);
    t.Start();
    t.WaitFor();
    ASSERT_TRUE(t.FatalException());
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "from Execute");
    }
}

// Its derived part is gone when the destructor lets the thread go: running
// Execute then would call a pure virtual function.
TEST(Thread, AThreadNeverStartedEndsWithoutExecute) {
    // Static so the local class can count without a capture.
    static std::atomic<int> executions{0};
    struct TNeverStarted : TThread {
        void Execute() override { ++executions; }
    };
    { TNeverStarted t; }
    EXPECT_EQ(executions, 0);
}

TEST(Thread, BeginThreadRunsTheRoutineWithItsArgument) {
    int value = 0;
    DWORD id = 0;
    // The routine's return value becomes the thread's exit code, here 7.
    HANDLE h = BeginThread([](void* a) { return *static_cast<int*>(a) = 7; }, &value, 0, &id);
    ASSERT_TRUE(h);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    CloseHandle(h);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(code, 7u);
    EXPECT_NE(id, 0u);
}
