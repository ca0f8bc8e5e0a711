// C++ raises: what the handled-exception test decides, and what one raise
// hands to the exception manager (once).
#include <cxxabi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "rt/exception.h"
#include "tests/crash/capture/intercept/intercept_fixtures_win.h"

using namespace fixtures;

namespace {

std::uint32_t throwerFrame = 0;
const void* thrown = nullptr;

__attribute__((noinline)) void ThrowConvertError() {
    throwerFrame = Address(__builtin_frame_address(0));
    throw EConvertError("cannot convert");
}

// Whether `address` - 5 holds a direct call of `target`.
bool CallsAt(std::uintptr_t returnAddress, const void* target) {
    const auto* call = reinterpret_cast<const std::uint8_t*>(returnAddress - 5);
    std::int32_t displacement;
    std::memcpy(&displacement, call + 1, 4);
    return call[0] == 0xE8 && returnAddress + displacement == reinterpret_cast<std::uintptr_t>(target);
}

class RaiseCapture : public TRecordingTest {};

}  // namespace

TEST_F(RaiseCapture, AThrowOnlyTheOutermostLoopCatchesIsHandedOnOnceWithTheRaisingCallsContext) {
    ASSERT_TRUE(LoopCatch(&ThrowConvertError));
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    const THandoff& h = handoffs[0];
    EXPECT_EQ(h.ClassName, "EConvertError");
    EXPECT_EQ(h.Message, "cannot convert");
    // Handed on at the raise: the call of __cxa_throw in the thrower.
    EXPECT_TRUE(h.ReturnAddress);
    EXPECT_TRUE(CallsAt(h.Address, reinterpret_cast<const void*>(&abi::__cxa_throw))) << std::hex << h.Address;
    EXPECT_EQ(h.Handled, hkOrdinary);
    EXPECT_EQ(h.Mode, cmThreadWrapper);
    EXPECT_EQ(h.ThreadId, GetCurrentThreadId());
    ASSERT_TRUE(h.HasContext);
    EXPECT_EQ(h.Context.ContextFlags, static_cast<DWORD>(CONTEXT_FULL));
    EXPECT_EQ(h.Context.Eip, h.Address - 5);
    EXPECT_EQ(h.Context.Edx, h.Address);
    EXPECT_EQ(h.Context.Eax, Address(h.Object));
    // The thrower's frame: its frame pointer, its stack below it.
    EXPECT_EQ(h.Context.Ebp, throwerFrame);
    EXPECT_LT(h.Context.Esp, throwerFrame);
    EXPECT_GT(h.Context.Esp, throwerFrame - 256);
    EXPECT_EQ(h.Context.SegCs & 3, 3u);
    // The snapshot: the stack from the raise's ESP to the base.
    EXPECT_EQ(h.SnapshotSize, std::min<std::uint32_t>(CurrentThreadStack().Base - h.Context.Esp, 102400));
    TStackSnapshotLock lock;
    ASSERT_NE(lock.Snapshot(), nullptr);
    EXPECT_EQ(lock.Snapshot()->ExceptionAddress, h.Address - 5);
    EXPECT_EQ(lock.Snapshot()->ThreadId, GetCurrentThreadId());
    // Its far end, this test's callers, has not changed since.
    const std::uint32_t tail = 256;
    EXPECT_EQ(std::memcmp(lock.Snapshot()->Buffer + h.SnapshotSize - tail,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(h.Context.Esp + h.SnapshotSize - tail)),
                          tail),
              0);
}

TEST_F(RaiseCapture, AnExceptionAnInnerHandlerCatchesIsRecordedButNotHandedOn) {
    ASSERT_FALSE(LoopCatch([] {
        try {
            ThrowConvertError();
        } catch (const EConvertError& e) {
            thrown = &e;
        }
    }));
    EXPECT_TRUE(Handoffs().empty());
    EXPECT_EQ(GetLastExceptionObject(), thrown);
    EXPECT_TRUE(LastException().ReturnAddress);
    EXPECT_TRUE(CallsAt(GetLastExceptionAddress(), reinterpret_cast<const void*>(&abi::__cxa_throw)));
}

TEST_F(RaiseCapture, AnInnerHandlerThatGivesUpHandsItOnAtTheRethrow) {
    ASSERT_TRUE(LoopCatch([] {
        try {
            ThrowConvertError();
        } catch (const EConvertError& e) {
            thrown = &e;
            throw;
        }
    }));
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].Object, thrown);
    EXPECT_TRUE(CallsAt(handoffs[0].Address, reinterpret_cast<const void*>(&abi::__cxa_rethrow)));
}

TEST_F(RaiseCapture, OneRaiseIsHandedOnOnceHoweverOftenItIsAskedAboutOrRethrown) {
    ASSERT_TRUE(LoopCatch([] {
        try {
            try {
                ThrowConvertError();
            } catch (...) {
                throw;  // an application handler below still takes it
            }
        } catch (const EConvertError& e) {
            thrown = &e;
            // The application asks, as HandleException does: handed on now.
            EXPECT_EQ(ExceptionManager(&e, &typeid(e), 0, cmComponentLibrary, nullptr), 1);
            EXPECT_EQ(ExceptionManager(&e, &typeid(e), 0, cmComponentLibrary, nullptr), 1);
            throw;  // and then to the loop
        }
    }));
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].Object, thrown);
    EXPECT_EQ(handoffs[0].Mode, cmComponentLibrary);
    // The address of its raise, not of the rethrows.
    EXPECT_TRUE(CallsAt(handoffs[0].Address, reinterpret_cast<const void*>(&abi::__cxa_throw)));
}

TEST_F(RaiseCapture, EveryKindOfThrownObjectIsHandedOnUnderItsTypesName) {
    struct TCase {
        void (*Raise)();
        const char* Class;
        const char* Message;
    };
    const TCase cases[] = {
        {[] { throw std::runtime_error("runtime"); }, "runtime_error", "runtime"},
        {[] { throw std::bad_alloc(); }, "bad_alloc", "std::bad_alloc"},
        {[] { throw 42; }, "int", ""},
        {[] { throw EWriteError("cannot write"); }, "EWriteError", "cannot write"},
        // Made without a throw, raised first here.
        {[] { std::rethrow_exception(std::make_exception_ptr(std::logic_error("kept"))); }, "logic_error", "kept"},
        // Kept from a handler and raised again.
        {[] {
             std::exception_ptr kept;
             try {
                 throw std::domain_error("domain");
             } catch (...) {
                 kept = std::current_exception();
             }
             std::rethrow_exception(kept);
         },
         "domain_error", "domain"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Class);
        const std::size_t before = Handoffs().size();
        ASSERT_TRUE(LoopCatch(c.Raise));
        const auto handoffs = Handoffs();
        ASSERT_EQ(handoffs.size(), before + 1);
        EXPECT_EQ(handoffs.back().ClassName, c.Class);
        EXPECT_EQ(handoffs.back().Message, c.Message);
    }
}

TEST_F(RaiseCapture, TheRuntimesThreadProcedureGivesHandledKindTwo) {
    ASSERT_TRUE(ThreadProcedureCatch([] { throw std::out_of_range("escaped"); }));
    const auto handoffs = Handoffs();
    ASSERT_EQ(handoffs.size(), 1u);
    EXPECT_EQ(handoffs[0].Handled, hkThreadProcedure);
    // An application handler inside it takes precedence.
    ASSERT_FALSE(ThreadProcedureCatch([] {
        try {
            throw std::out_of_range("inside");
        } catch (const std::exception&) {
        }
    }));
    EXPECT_EQ(Handoffs().size(), 1u);
}

namespace {

// One throw site reached through two callers: what decides is the handler
// each raise meets, not the place of the raise.
__attribute__((noinline)) void Raise() { throw EListError("list"); }
__attribute__((noinline)) void CatchingCaller() {
    try {
        Raise();
    } catch (const EListError&) {
    }
}
__attribute__((noinline)) void PassingCaller() {
    Raise();
    throwerFrame = 0;  // no tail call
}

}  // namespace

TEST_F(RaiseCapture, TheHandlerEachRaiseMeetsDecidesNotThePlaceOfTheRaise) {
    for (int i = 0; i < 12; ++i) {
        LoopCatch(&CatchingCaller);
        LoopCatch(&PassingCaller);
    }
    EXPECT_EQ(Handoffs().size(), 12u);
}

TEST_F(RaiseCapture, TheFirstRaiseInTheMainThreadLeavesItsCallStack) {
    FreeFirstRaiseStack();
    // A raise in another thread leaves none.
    HANDLE other = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD __stdcall {
            try {
                ThrowConvertError();
            } catch (...) {
            }
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(other, INFINITE);
    CloseHandle(other);
    EXPECT_FALSE(HasFirstRaiseStack());

    try {
        ThrowConvertError();
    } catch (...) {
    }
    const std::uintptr_t raised = GetLastExceptionAddress();
    std::unique_ptr<TBeaconStackList> stack = TakeFirstRaiseStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_GT(stack->Count(), 2);
    // The raise first, then the calls that led to it, this test among them.
    EXPECT_EQ(stack->GetItem(0).Address, raised);
    EXPECT_EQ(stack->GetItem(0).ThreadId, GetCurrentThreadId());
    bool thisTest = false;
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    for (int i = 1; i < stack->Count(); ++i) {
        const std::uintptr_t call = stack->GetItem(i).Address;
        thisTest |= call < here && here - call <= 7;  // the call that returns there
    }
    EXPECT_TRUE(thisTest);
    // Built while none exists, then kept: a later raise leaves it as it is.
    try {
        ThrowConvertError();
    } catch (...) {
    }
    const std::uintptr_t first = GetLastExceptionAddress();
    try {
        throw EListError("later, elsewhere");
    } catch (...) {
    }
    EXPECT_NE(GetLastExceptionAddress(), first);
    stack = TakeFirstRaiseStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetItem(0).Address, first);
}
