// The links of the probe's chain that live in this file.
#include "tests/crash/capture/callstack/probe_chain.h"

PROBE_LINK int ChainFirst(int depth) {
    TProbeWorker worker(depth);
    const int r = worker.Run(depth + 1);
    return r * 2 + depth;
}

PROBE_LINK int TProbeWorker::Run(int n) {
    const int r = Step(n + seed_);
    return r - 1;
}

namespace probe {
PROBE_LINK int Deep(int n) {
    const int r = ChainLast(n * 2);
    return r + n;
}
}  // namespace probe
