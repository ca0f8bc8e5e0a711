/*
 * Provides the helpers shared by the thread tests. A global test environment installs the hook kit
 * and the thread hooks once for the whole program and removes them at the end. The registry
 * lookups copy a record under the list's read lock. TParking pairs two manual-reset events so a
 * thread can announce itself and then wait to be released. THandoffs records each
 * exception-manager handoff through an observer for as long as it lives.
 */
#include "tests/crash/capture/threads/thread_fixtures_win.h"

#include <gtest/gtest.h>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/threads/thread_hooks_win.h"

namespace {

// Only what the thread side needs: the kit, the installed mark, the main
// thread and the three thread hooks.
class TThreadHooksInstalled : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(BeaconHookInit());
        SetBugbeaconInstalled(true);
        ComputeDeferral();
        RegisterMainThread();
        InstallThreadHooks();
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the registry is freed before the installed mark is
        // cleared and the kit is shut down.
        FreeThreadRegistry();
        SetBugbeaconInstalled(false);
        EXPECT_TRUE(BeaconHookDone());
    }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TThreadHooksInstalled);

}  // namespace

namespace fixtures {

bool FindRecord(DWORD threadId, TThreadRecord& record) {
    TBeaconThreadsList& list = BeaconThreadsList();
    // The read lock covers both the search and the copy, so the index cannot go stale between
    // them.
    TThreadsReadLock read(list);
    const int i = list.FindByThreadId(threadId);
    if (i < 0) return false;
    record = list.GetItem(i);
    return true;
}

bool Listed(DWORD threadId) {
    TThreadRecord r;
    return FindRecord(threadId, r);
}

std::uint32_t OwnStackBase() {
    // Asked of the system, not read from the thread information block as
    // the wrappers do.
    using TLimits = void(WINAPI*)(ULONG_PTR*, ULONG_PTR*);
    // Looked up at run time; when the export is missing, low and high stay 0 and 0 is returned.
    static const auto limits = reinterpret_cast<TLimits>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
    ULONG_PTR low = 0, high = 0;
    if (limits) limits(&low, &high);
    // The stack grows down, so its high limit is the base; the value is cut to 32 bits.
    return static_cast<std::uint32_t>(high);
}

TParking::TParking()
    : arrived_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

void TParking::Arrive() {
    // ID and stack base are stored before the event is set, so a test that has seen WaitForArrival
    // succeed reads them filled in.
    threadId_ = GetCurrentThreadId();
    stackBase_ = OwnStackBase();
    SetEvent(arrived_.Get());
}

DWORD WINAPI ParkedStart(void* parking) {
    auto* p = static_cast<TParking*>(parking);
    p->Arrive();
    p->WaitForRelease();
    return 7;
}

int ParkedRoutine(void* parking) { return static_cast<int>(ParkedStart(parking)); }

TParkedWorker::~TParkedWorker() {
    // Release comes before WaitFor, or a worker still parked would never end and the wait would
    // hang.
    parking_.Release();
    if (started_) WaitFor();
}

void TParkedWorker::Execute() {
    parking_.Arrive();
    parking_.WaitForRelease();
    if (raise_) raise_();
}

THandoffs::THandoffs() {
    // The observer runs on whichever thread hands an exception on, so taken_ is guarded by the
    // mutex.
    SetHandoffObserver([this](const TExceptionHandoff& h) {
        std::lock_guard guard(lock_);
        taken_.push_back(h);
    });
}

// Clearing the observer keeps it from calling into this object once it is gone.
THandoffs::~THandoffs() { SetHandoffObserver({}); }

std::vector<TExceptionHandoff> THandoffs::Taken() const {
    std::lock_guard guard(lock_);
    return taken_;
}

}  // namespace fixtures
