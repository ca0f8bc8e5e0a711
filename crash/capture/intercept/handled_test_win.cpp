#include "crash/capture/intercept/handled_test_win.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "crash/capture/intercept/cxa_header.h"
#include "crash/capture/intercept/spin_lock.h"
#include "rt/thread_win.h"

namespace {

TSpinLock routinesLock;
std::vector<const void*>& ThreadProcedures() {
    static auto* v = new std::vector<const void*>{reinterpret_cast<const void*>(&TThread::ThreadProc)};
    return *v;
}
std::vector<const void*>& LoopRoutines() {
    static auto* v = new std::vector<const void*>;
    return *v;
}

bool Listed(std::vector<const void*>& list, const void* routine) {
    std::lock_guard guard(routinesLock);
    return std::find(list.begin(), list.end(), routine) != list.end();
}

void Register(std::vector<const void*>& list, const void* routine) {
    std::lock_guard guard(routinesLock);
    if (std::find(list.begin(), list.end(), routine) == list.end()) list.push_back(routine);
}

}  // namespace

THandledAnswer ClassifyHandler(_Unwind_Exception* exception, _Unwind_Context* frame) {
    // The search leaves the handler it found in the exception's header: a
    // catch clause is positive, a frame that would end the program is not.
    if (IsCxxException(exception) && CxaHeaderOf(exception)->HandlerSwitchValue <= 0) return kNotHandled;
    // The frame's routine: where its unwind information starts.
    const auto* routine = reinterpret_cast<const void*>(_Unwind_GetRegionStart(frame));
    if (Listed(ThreadProcedures(), routine)) return {false, hkThreadProcedure};
    if (Listed(LoopRoutines(), routine)) return kNotHandled;
    return kHandled;
}

void RegisterThreadProcedure(const void* routine) { Register(ThreadProcedures(), routine); }
void RegisterMessageLoopRoutine(const void* routine) { Register(LoopRoutines(), routine); }
