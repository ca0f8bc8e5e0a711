#pragma once
// What the interception tests share: the reporter started for the whole
// program, a recorder of what is handed to the exception manager, and the
// two kinds of outermost handler the handled-exception test knows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "crash/capture/exception_manager_win.h"

namespace fixtures {

// One hand-off as the observer saw it, copied while the object lived.
struct THandoff {
    std::string ClassName;
    std::string Message;
    const void* Object = nullptr;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;
    THandledKind Handled = hkOrdinary;
    TCallerMode Mode = cmThreadWrapper;
    HMODULE Module = nullptr;
    DWORD ThreadId = 0;
    bool HasContext = false;
    CONTEXT Context{};
    std::uint32_t SnapshotSize = 0;
};

// Records every hand-off for the test's duration.
class TRecordingTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<THandoff> Handoffs();
    // Runs in the observer, before the hand-off is recorded.
    std::function<void(const TExceptionHandoff&)> OnHandoff;

private:
    std::mutex lock_;
    std::vector<THandoff> handoffs_;
};

// The application's outermost loop: its catch-all is registered as one of
// the framework's message-loop routines. Returns whether it caught.
bool LoopCatch(void (*body)());
// A thread procedure's catch-all, registered as one.
bool ThreadProcedureCatch(void (*body)());
// What the last catch of either saw.
DWORD LastErrorInLoopHandler();

std::uint32_t Address(const void* p);

}  // namespace fixtures
