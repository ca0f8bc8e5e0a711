#pragma once
// A chain of calls across two source files, free functions and methods, at
// whose end the probe prints its own call stack. Every link is kept out of
// line, unspecialised and not a tail call, so that each one leaves a return
// address on the stack.
#define PROBE_LINK __attribute__((noipa))

int ChainFirst(int depth);  // probe_chain_win.cpp

class TProbeWorker {
public:
    explicit TProbeWorker(int seed) : seed_(seed) {}
    int Run(int n);   // probe_chain_win.cpp
    int Step(int n);  // probe_main_win.cpp

private:
    int seed_;
};

namespace probe {
int Deep(int n);  // probe_chain_win.cpp
}

int ChainLast(int n);  // probe_main_win.cpp
