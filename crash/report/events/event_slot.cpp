#include "crash/report/events/event_slot.h"

#include <chrono>

void TPendingCallSlot::CallAndWait(const TEventCall& call) {
    std::lock_guard guard(posters_);
    pending_.store(&call, std::memory_order_release);
    while (Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TPendingCallSlot::RunPending() {
    const TEventCall* call = pending_.load(std::memory_order_acquire);
    if (!call) return false;
    try {
        (*call)();
    } catch (...) {
        // The poster only waits for the call to have run.
    }
    pending_.store(nullptr, std::memory_order_release);
    return true;
}

TEventDispatcher SlotDispatcher(TPendingCallSlot& slot, std::thread::id target) {
    return [&slot, target](const TEventCall& call) {
        if (std::this_thread::get_id() == target)
            call();
        else
            slot.CallAndWait(call);
    };
}
