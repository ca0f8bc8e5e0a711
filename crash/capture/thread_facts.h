#pragma once
// What the thread registry tells the call-stack titles about a thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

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

// Facts read earlier (by a report), for views shown after the threads ran on.
class TRecordedThreadFacts : public TThreadFactsSource {
public:
    explicit TRecordedThreadFacts(std::map<std::uint32_t, TThreadFacts> facts) : facts_(std::move(facts)) {}
    TThreadFacts ThreadFacts(std::uint32_t threadId) override {
        const auto it = facts_.find(threadId);
        return it == facts_.end() ? TThreadFacts{} : it->second;
    }

private:
    std::map<std::uint32_t, TThreadFacts> facts_;
};
