#pragma once
// The single pending-call slot through which a report's worker thread has
// the events run in another thread (the failing one, which keeps looping
// while the report runs).
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "crash/report/events/events.h"

class TPendingCallSlot {
public:
    // From any thread but the one that runs the slot: posts the call and
    // waits, looking every 10 ms, until it has run. Posters take turns.
    void CallAndWait(const TEventCall& call);
    // In the thread that runs the slot: runs the pending call, if any, and
    // swallows what it raises. True when one ran.
    bool RunPending();
    bool Busy() const { return pending_.load(std::memory_order_acquire) != nullptr; }
    // In the thread that runs the slot: waits at most `milliseconds` for a
    // call to be posted or for Wake. True when a call is pending.
    bool WaitForCall(int milliseconds);
    // Ends the current WaitForCall early (the work it waits beside is done).
    void Wake();

private:
    std::mutex posters_;
    std::atomic<const TEventCall*> pending_{nullptr};
    // Both sides sleep on it rather than poll: a call costs no waiting step.
    std::mutex state_;
    std::condition_variable changed_;
    bool woken_ = false;
};

// A dispatcher (SetEventDispatcher) that runs calls of the thread `target`
// at once and hands those of other threads to the slot, which `target` runs.
TEventDispatcher SlotDispatcher(TPendingCallSlot& slot, std::thread::id target);
