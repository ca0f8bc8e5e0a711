#pragma once
// What the thread registry tells the call-stack titles about a thread.
#include <cstdint>
#include <string>

struct TThreadFacts {
    // False for a thread the registry does not list: its priority shows "??".
    bool Registered = false;
    std::int32_t Priority = 0;
    // Class of the thread's runtime thread object; empty when it has none.
    std::string ClassName;
    bool MainThread = false;
};

class TThreadFactsSource {
public:
    virtual ~TThreadFactsSource() = default;
    // The priority is read the first time it is asked for and kept.
    virtual TThreadFacts ThreadFacts(std::uint32_t threadId) = 0;
};
