/*
 * A poster thread parks a pointer to its call in the slot and sleeps on the condition variable.
 * The runner thread, looping on WaitForCall and RunPending, runs the call, then clears the pointer
 * and notifies the poster.
 */
#include "crash/report/events/event_slot.h"

#include <chrono>

void TPendingCallSlot::CallAndWait(const TEventCall& call) {
    std::lock_guard guard(posters_);
    std::unique_lock lock(state_);
    // The pointer names the caller's own call object, which stays alive because this function
    // returns only after the runner has cleared it.
    pending_.store(&call, std::memory_order_release);
    changed_.notify_all();
    // The runner looks at least every 10 ms, woken or not.
    while (Busy()) changed_.wait_for(lock, std::chrono::milliseconds(10));
}

bool TPendingCallSlot::RunPending() {
    const TEventCall* call = pending_.load(std::memory_order_acquire);
    if (!call) return false;
    try {
        (*call)();
    } catch (...) {
        // The poster only waits for the call to have run.
    }
    std::lock_guard lock(state_);
    pending_.store(nullptr, std::memory_order_release);
    changed_.notify_all();
    return true;
}

bool TPendingCallSlot::WaitForCall(int milliseconds) {
    std::unique_lock lock(state_);
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Busy() || woken_; });
    woken_ = false;
    return Busy();
}

void TPendingCallSlot::Wake() {
    std::lock_guard lock(state_);
    woken_ = true;
    changed_.notify_all();
}

// The slot is captured by reference, so it must outlive every copy of the returned dispatcher.
TEventDispatcher SlotDispatcher(TPendingCallSlot& slot, std::thread::id target) {
    return [&slot, target](const TEventCall& call) {
        if (std::this_thread::get_id() == target)
            call();
        else
            slot.CallAndWait(call);
    };
}
