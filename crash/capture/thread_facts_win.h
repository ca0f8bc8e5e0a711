#pragma once
// Where the call-stack titles learn about threads: the thread registry once
// it exists, until then every live thread of the process, as the system
// describes it.
#include "crash/capture/thread_facts.h"

// The source in use.
TThreadFactsSource& CurrentThreadFacts();
// Makes `source` the one in use (the registry installs itself); null brings
// the default back. The caller keeps it alive while it is installed.
void SetThreadFactsSource(TThreadFactsSource* source);

// The default: a thread counts as registered while it runs in this process;
// its priority is read with GetThreadPriority when first asked for and kept;
// no thread has a class; the main thread is the process's oldest thread.
class TProcessThreadFacts : public TThreadFactsSource {
public:
    TThreadFacts ThreadFacts(std::uint32_t threadId) override;
};
