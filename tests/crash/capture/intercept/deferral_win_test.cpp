// A library that carries the reporter hands what it captures to the main
// module's exception manager.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crash/capture/intercept/activation_win.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

namespace {

class Deferral : public TRecordingTest {
protected:
    void SetUp() override {
        TRecordingTest::SetUp();
        const char* path = std::getenv("INTERCEPT_LIBRARY_DLL");
        ASSERT_NE(path, nullptr);
        library_ = LoadLibraryA(path);
        ASSERT_NE(library_, nullptr);
    }
    void TearDown() override {
        if (library_) {
            EXPECT_TRUE(FreeLibrary(library_));
        }
        TRecordingTest::TearDown();
    }
    template <class F>
    F* Entry(const char* name) {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
    }
    HMODULE library_ = nullptr;
};

}  // namespace

TEST_F(Deferral, WhatTheLibraryCapturesReachesTheMainModulesManagerOnce) {
    EXPECT_FALSE(IsDeferringToMainModule());
    ASSERT_TRUE(Entry<bool()>("LibraryIsDeferring")());
    // Uncaught in a thread of the library: the thread ends with exit code 1.
    EXPECT_EQ(Entry<DWORD()>("LibraryThrowInThread")(), 1u);
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].ClassName, "logic_error");
    EXPECT_EQ(handoffs[0].Message, "escaped in the library");
    EXPECT_EQ(handoffs[0].Module, library_);
    EXPECT_NE(handoffs[0].ThreadId, GetCurrentThreadId());
    // The raise the library described: its address and context.
    EXPECT_TRUE(handoffs[0].ReturnAddress);
    EXPECT_EQ(handoffs[0].Context.Eip, handoffs[0].Address - 5);
    MEMORY_BASIC_INFORMATION where{};
    VirtualQuery(reinterpret_cast<void*>(handoffs[0].Address), &where, sizeof where);
    EXPECT_EQ(where.AllocationBase, library_);

    // A fault: described to the main module with its context.
    std::uintptr_t faultAt = 0;
    EXPECT_EQ(Entry<DWORD(std::uintptr_t*)>("LibraryFaultInThread")(&faultAt), 1u);
    const auto faults = Handoffs();
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[1].ClassName, "EAccessViolation");
    EXPECT_EQ(faults[1].Address, faultAt);
    EXPECT_FALSE(faults[1].ReturnAddress);
    EXPECT_EQ(faults[1].Module, library_);
    EXPECT_EQ(faults[1].Context.Eip, faultAt);
    EXPECT_EQ(faults[1].Context.Eax, 0u);

    // Its own handlers still catch its faults, unreported.
    EXPECT_TRUE(Entry<bool()>("LibraryCatchesItsFault")());
    EXPECT_EQ(Handoffs().size(), 2u);
}
