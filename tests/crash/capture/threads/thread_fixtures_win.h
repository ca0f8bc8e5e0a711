#pragma once
// What the thread tests share: the hooks installed for the whole program,
// threads that wait where a test wants them, and looks at the registry.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/threads/thread_registry.h"
#include "rt/handle_win.h"
#include "rt/thread_win.h"

namespace fixtures {

// A copy of the registry's record of the thread, taken under its lock;
// false when the registry does not list it.
bool FindRecord(DWORD threadId, TThreadRecord& record);
bool Listed(DWORD threadId);

// The calling thread's stack base, from its thread information block.
std::uint32_t OwnStackBase();

// Where a thread waits until the test lets it go; it tells its ID and
// stack base when it arrives.
class TParking {
public:
    TParking();
    // In the parked thread.
    void Arrive();
    void WaitForRelease() const { WaitForSingleObject(release_.Get(), INFINITE); }
    // In the test.
    bool WaitForArrival(DWORD milliseconds = 10000) const {
        return WaitForSingleObject(arrived_.Get(), milliseconds) == WAIT_OBJECT_0;
    }
    bool Arrived() const { return WaitForArrival(0); }
    void Release() { SetEvent(release_.Get()); }
    DWORD ThreadId() const { return threadId_; }
    std::uint32_t StackBase() const { return stackBase_; }

private:
    TScopedHandle arrived_, release_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<std::uint32_t> stackBase_{0};
};

// A start routine and a BeginThread routine that park on a TParking.
DWORD WINAPI ParkedStart(void* parking);
int ParkedRoutine(void* parking);

// A runtime thread, created suspended, that parks in its Execute and then
// raises `raise` when set. Every one must be started (Go): the runtime's
// destructor would start it after the derived part is gone.
class TParkedWorker : public TThread {
public:
    explicit TParkedWorker(TParking& parking, std::function<void()> raise = {})
        : parking_(parking), raise_(std::move(raise)) {}
    // Lets it go and waits for its end.
    ~TParkedWorker() override;
    void Go() {
        started_ = true;
        Start();
    }

protected:
    void Execute() override;

private:
    TParking& parking_;
    std::function<void()> raise_;
    bool started_ = false;
};

// Collects what reaches the exception manager while it lives.
class THandoffs {
public:
    THandoffs();
    ~THandoffs();
    std::vector<TExceptionHandoff> Taken() const;

private:
    mutable std::mutex lock_;
    std::vector<TExceptionHandoff> taken_;
};

}  // namespace fixtures
