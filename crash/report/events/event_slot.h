#pragma once
// The single pending-call slot through which a report's worker thread has
// the events run in another thread (the failing one, which keeps looping
// while the report runs).
#include <atomic>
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

private:
    std::mutex posters_;
    std::atomic<const TEventCall*> pending_{nullptr};
};

// A dispatcher (SetEventDispatcher) that runs calls of the thread `target`
// at once and hands those of other threads to the slot, which `target` runs.
TEventDispatcher SlotDispatcher(TPendingCallSlot& slot, std::thread::id target);
