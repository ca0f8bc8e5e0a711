// What escapes the Execute of a runtime thread: handed to the exception
// manager by the thread wrapper, and still kept by the thread procedure.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "crash/capture/threads/thread_hooks_win.h"
#include "rt/exception.h"
#include "tests/crash/capture/threads/thread_fixtures_win.h"

using fixtures::THandoffs;
using fixtures::TParkedWorker;
using fixtures::TParking;

namespace {

// Builds an EExternal carrying only an OS exception code, so a case can raise an OS exception by
// its code alone.
EExternal External(std::uint32_t code) {
    TOsExceptionRecord record;
    record.Code = code;
    return EExternal("external", record);
}

// The class of what the thread procedure kept.
std::string KeptClass(const TThread& thread) {
    // An empty string means the thread procedure kept nothing.
    if (!thread.FatalException()) return "";
    try {
        // Rethrowing the kept exception_ptr is how its type is recovered: runtime Exceptions give
        // their class name, and anything else falls into one of two fixed labels.
        std::rethrow_exception(thread.FatalException());
    } catch (const Exception& e) {
        return std::string(e.ClassName());
    } catch (const std::exception&) {
        return "std::exception";
    } catch (...) {
        return "other";
    }
}

}  // namespace

TEST(ThreadExecute, WhatEscapesExecuteReachesTheManagerOnceAndIsStillKeptByTheThreadProcedure) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const std::type_info* handedOn;  // null: nothing handed on
        std::string kept;
    };
    const Case cases[] = {
        {"Exception", [] { throw EConvertError("from Execute"); }, &typeid(EConvertError), "EConvertError"},
        {"std::exception", [] { throw std::runtime_error("std"); }, &typeid(std::runtime_error), "std::exception"},
        {"no class", [] { throw 42; }, &typeid(int), "other"},
        {"OS exception", [] { throw External(0xC0000005); }, &typeid(EExternal), "EExternal"},
        // A debugger's thread name is not an error.
        {"thread name", [] { throw External(0x406D1388); }, nullptr, "EExternal"},
        {"caught inside",
         [] {
             try {
                 throw EConvertError("inner");
             } catch (const EConvertError&) {
             }
         },
         nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first, so the observer is set before the worker exists and is cleared only
        // after the worker's destructor has waited for its end.
        THandoffs handoffs;
        TParking parking;
        TParkedWorker worker(parking, c.raise);
        worker.Go();
        // The worker has reached Execute; releasing it lets the case's raise run, and WaitFor
        // ensures any handoff is made before Taken is read.
        ASSERT_TRUE(parking.WaitForArrival());
        parking.Release();
        worker.WaitFor();

        const auto taken = handoffs.Taken();
        if (!c.handedOn) {
            EXPECT_TRUE(taken.empty());
        } else {
            // The wrapper hands on exactly one record, even though the thread procedure also keeps
            // the exception.
            ASSERT_EQ(taken.size(), 1u);
            const TExceptionHandoff& h = taken[0];
            EXPECT_EQ(h.Mode, cmThreadWrapper);
            EXPECT_EQ(h.ThreadId, worker.ThreadID());
            ASSERT_TRUE(h.Object.Type);
            EXPECT_EQ(*h.Object.Type, *c.handedOn);
            EXPECT_TRUE(h.Object.Object);
            // The recorded module is the one this test executable was loaded as.
            EXPECT_EQ(h.Module, GetModuleHandleA(nullptr));
        }
        EXPECT_EQ(KeptClass(worker), c.kept);
    }
}

TEST(ThreadExecute, TheObjectHandedOnIsTheOneRaised) {
    THandoffs handoffs;
    TParking parking;
    TParkedWorker worker(parking, [] { throw EConvertError("the very one"); });
    worker.Go();
    ASSERT_TRUE(parking.WaitForArrival());
    parking.Release();
    worker.WaitFor();
    const auto taken = handoffs.Taken();
    ASSERT_EQ(taken.size(), 1u);
    // Read while the thread procedure keeps it alive.
    EXPECT_EQ(static_cast<const EConvertError*>(taken[0].Object.Object)->Message(), "the very one");
}

// Named as one of the reporter's own thread classes.
class TSendThread : public TParkedWorker {
public:
    using TParkedWorker::TParkedWorker;
};

TEST(ThreadExecute, TheReportersOwnThreadClassesAreNeitherListedNorWrapped) {
    THandoffs handoffs;
    TParking parking;
    TSendThread thread(parking, [] { throw EConvertError("unseen"); });
    // Reads the first three slots of the object's virtual table through its TThread base, so any
    // patching by the hooks would show as a changed slot.
    void** table = *reinterpret_cast<void***>(static_cast<TThread*>(&thread));
    std::array<void*, 3> before;
    std::copy(table, table + before.size(), before.begin());

    thread.Go();
    ASSERT_TRUE(parking.WaitForArrival());
    // Checked while the thread is still parked and alive, so it would be listed if it had been
    // registered.
    EXPECT_FALSE(fixtures::Listed(thread.ThreadID()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), table));
    parking.Release();
    thread.WaitFor();
    EXPECT_TRUE(handoffs.Taken().empty());
    // Nothing was handed on, yet the thread procedure still kept the exception.
    EXPECT_EQ(KeptClass(thread), "EConvertError");
}
