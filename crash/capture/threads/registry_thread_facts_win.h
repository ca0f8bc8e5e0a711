#pragma once
// The thread registry as the source of the call-stack titles' thread facts:
// whether a thread is listed, its priority (read the first time it is asked
// for and kept in its record), its runtime object's class, and whether it is
// the main thread.
#include "crash/capture/thread_facts.h"
#include "crash/capture/threads/thread_registry.h"

class TRegistryThreadFacts : public TThreadFactsSource {
public:
    // Over the registry (taking its write lock for each question) or over a
    // report's private copy (no lock). While a report keeps threads paused,
    // one of them may hold the registry's lock: the report then asks its
    // copy.
    explicit TRegistryThreadFacts(TBeaconThreadsList& list) : list_(list) {}
    TThreadFacts ThreadFacts(std::uint32_t threadId) override;

private:
    TBeaconThreadsList& list_;
};
