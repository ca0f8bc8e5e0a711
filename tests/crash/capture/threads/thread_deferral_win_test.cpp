// A library that carries the reporter passes its threads to the program's
// registry, which keeps nothing that points into the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "crash/capture/threads/thread_hooks_win.h"
#include "rt/handle_win.h"
#include "tests/crash/capture/threads/deferring_library.h"
#include "tests/crash/capture/threads/thread_fixtures_win.h"

using fixtures::FindRecord;
using fixtures::Listed;

namespace {

template <typename F>
F Entry(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

bool Inside(HMODULE module, const void* address) {
    HMODULE found = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &found) &&
           found == module;
}

bool Contains(const TStackCopy& copy, const std::uint32_t (&marker)[4]) {
    if (!copy) return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(marker);
    return std::search(copy->begin(), copy->end(), b, b + sizeof marker) != copy->end();
}

}  // namespace

TEST(ThreadDeferral, ALibraryThatCarriesTheReporterPassesItsThreadsToTheProgram) {
    TScopedLibrary library(LoadLibraryA("thread_deferring.dll"));
    ASSERT_TRUE(library);
    const auto start = Entry<TLibraryStart>(library.Get(), "LibraryStart");
    const auto create = Entry<TLibraryCreateThreads>(library.Get(), "LibraryCreateThreads");
    const auto release = Entry<TLibraryReleaseThreads>(library.Get(), "LibraryReleaseThreads");
    const auto stop = Entry<TLibraryStop>(library.Get(), "LibraryStop");
    ASSERT_TRUE(start && create && release && stop);
    ASSERT_EQ(start(), 1);

    TLibraryThreads threads{};
    create(&threads);
    TThreadRecord r[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(FindRecord(threads.Ids[i], r[i]));
        EXPECT_TRUE(r[i].Shared);
        EXPECT_EQ(r[i].Handle, reinterpret_cast<std::uintptr_t>(threads.Handles[i]));
        EXPECT_EQ(r[i].StackBase, threads.StackBases[i]);
        EXPECT_TRUE(r[i].OwnHandle);
    }
    EXPECT_TRUE(Inside(library.Get(), r[0].OriginalStartAddress));
    EXPECT_EQ(r[0].CallingThreadId, GetCurrentThreadId());
    EXPECT_TRUE(Inside(library.Get(), r[1].OriginalRoutine));
    EXPECT_EQ(r[1].CallingThreadId, GetCurrentThreadId());
    EXPECT_TRUE(Contains(r[1].StackCopy, threads.Marker));
    EXPECT_TRUE(r[2].ThreadObject);
    EXPECT_EQ(r[2].ClassName, "TLibraryWorker");

    // A report's copy, taken while the library's threads run.
    auto copy = std::make_unique<TBeaconThreadsList>(BeaconThreadsList());
    release();
    // Their ends were passed on too (the first by ExitThread).
    for (DWORD id : threads.Ids) EXPECT_FALSE(Listed(id)) << id;

    stop();
    library.Reset();
    ASSERT_EQ(GetModuleHandleA("thread_deferring.dll"), nullptr);
    // An exception of the process after the unload passes no handler the
    // library left behind (the debugger-output one is raised and handled by
    // the system).
    OutputDebugStringA("thread tests: after the library's unload\n");

    // What the copy holds is the program's own.
    const int second = copy->FindByThreadId(threads.Ids[1]);
    const int third = copy->FindByThreadId(threads.Ids[2]);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(Contains(copy->GetItem(second).StackCopy, threads.Marker));
    EXPECT_EQ(copy->GetItem(third).ClassName, "TLibraryWorker");
    copy.reset();
}
