#pragma once
// Holds the process's other threads still while the kit rewrites code they
// may be running, and moves those that stopped inside the rewritten bytes.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "rt/handle_win.h"

namespace hook {

// The constructor finds, opens and makes room for every other thread first
// and only then suspends them: a suspended thread may hold the heap lock or
// the loader lock, so nothing from then on until the destructor has resumed
// them all may allocate or take such a lock. The caller holds
// LockCodeWrites() for the whole life of the object.
//
// Not suspended: the calling thread and the threads excluded through
// ExcludeThreadFromSuspension(). A thread that starts after the constructor
// has listed the threads is not held either.
class TThreadFreeze {
public:
    TThreadFreeze();
    // Writes the moved instruction pointers back and resumes every thread.
    ~TThreadFreeze();
    TThreadFreeze(const TThreadFreeze&) = delete;
    TThreadFreeze& operator=(const TThreadFreeze&) = delete;

    // Gives each held thread's instruction pointer to `where`, which answers
    // where the thread must continue (the same address to leave it).
    template <class F>
    void MoveInstructionPointers(F&& where) {
        for (TFrozenThread& t : threads_) {
            if (!t.HasContext) continue;
            const std::uint32_t to = where(static_cast<std::uint32_t>(t.Context.Eip));
            if (to == t.Context.Eip) continue;
            t.Context.Eip = to;
            t.Moved = true;
        }
    }

private:
    struct TFrozenThread {
        TScopedHandle Thread;
        bool Suspended = false;
        bool HasContext = false;
        bool Moved = false;
        CONTEXT Context;
    };
    std::vector<TFrozenThread> threads_;
};

// The process's other threads, opened to be suspended and moved; neither the
// calling thread nor an excluded one. By the system's walk over the
// process's threads (from Vista on, and Wine): false where there is none.
bool ListThreadsByWalk(std::vector<TScopedHandle>& threads);
// The same from a snapshot of every thread of the system: slower by far
// (8 ms under Wine), for the systems without the walk.
void ListThreadsBySnapshot(std::vector<TScopedHandle>& threads);

// Threads moved to another instruction since the process started (for the
// tests and the benchmark: how often patching met a thread in its way).
std::uint32_t MovedThreadCount();

}  // namespace hook
