#pragma once
// A lock for a few instructions' worth of shared fields that hooks touch on
// every raise: no system object, no allocation, nothing to initialise.
#include <atomic>
#include <thread>

class TSpinLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};
