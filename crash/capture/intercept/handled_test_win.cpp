#include "crash/capture/intercept/handled_test_win.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "crash/capture/intercept/cxa_header.h"
#include "crash/capture/intercept/spin_lock.h"
#include "crash/capture/stack_snapshot_win.h"
#include "rt/thread_win.h"

extern "C" _Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions,
                                                     _Unwind_Exception_Class exceptionClass,
                                                     _Unwind_Exception* exception, _Unwind_Context* context);

namespace {

int SwitchValue(_Unwind_Exception* e) { return CxaHeaderOf(e)->HandlerSwitchValue; }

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
    {
        std::lock_guard guard(routinesLock);
        if (std::find(list.begin(), list.end(), routine) == list.end()) list.push_back(routine);
    }
    ClearHandledCache();
}

struct TWalk {
    const THandledQuery* Query;
    THandledAnswer Answer;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<TWalk*>(argument);
    if (_Unwind_GetCFA(context) <= walk->Query->SearchAbove) return _URC_NO_REASON;
    if (!_Unwind_GetLanguageSpecificData(context)) return _URC_NO_REASON;
    _Unwind_Exception* e = walk->Query->Raising;
    const _Unwind_Reason_Code r = __gxx_personality_v0(1, _UA_SEARCH_PHASE, e->exception_class, e, context);
    if (r == _URC_CONTINUE_UNWIND) return _URC_NO_REASON;
    if (r != _URC_HANDLER_FOUND || (IsCxxException(e) && SwitchValue(e) <= 0)) {
        walk->Answer = {false, hkOrdinary};
    } else {
        const auto* routine = reinterpret_cast<const void*>(_Unwind_GetRegionStart(context));
        if (Listed(ThreadProcedures(), routine))
            walk->Answer = {false, hkThreadProcedure};
        else if (Listed(LoopRoutines(), routine))
            walk->Answer = {false, hkOrdinary};
        else
            walk->Answer = {true, hkOrdinary};
    }
    return _URC_END_OF_STACK;  // decided: stop the walk
}

// The return addresses of the frame-pointer chain from the raising frame:
// two raises from one place with the same callers meet the same handlers.
std::uint32_t CallerChainHash(std::uint32_t esp, std::uint32_t ebp) {
    const TThreadStackBounds stack = CurrentThreadStack();
    std::uint32_t hash = 2166136261u;
    std::uint32_t low = std::max(esp, stack.Limit);
    for (int i = 0; i < 32; ++i) {
        if (ebp < low || ebp & 3 || ebp > stack.Base - 8) break;
        const auto* frame = reinterpret_cast<const std::uint32_t*>(static_cast<std::uintptr_t>(ebp));
        hash = (hash ^ frame[1]) * 16777619u;
        low = ebp + 8;
        ebp = frame[0];
    }
    return hash;
}

struct TCacheEntry {
    bool Used = false;
    std::uintptr_t Address = 0;
    const std::type_info* Type = nullptr;
    std::uint32_t Esp = 0;
    std::uint32_t Chain = 0;
    THandledAnswer Answer;
};
constexpr std::size_t kCacheEntries = 10;
TSpinLock cacheLock;
std::array<TCacheEntry, kCacheEntries> cache;
std::size_t nextEntry = 0;

bool Cached(const TCacheEntry& key, THandledAnswer& answer) {
    std::lock_guard guard(cacheLock);
    for (const TCacheEntry& e : cache)
        if (e.Used && e.Address == key.Address && e.Type == key.Type && e.Esp == key.Esp && e.Chain == key.Chain) {
            answer = e.Answer;
            return true;
        }
    return false;
}

void Remember(TCacheEntry entry) {
    std::lock_guard guard(cacheLock);
    entry.Used = true;
    cache[nextEntry] = entry;
    nextEntry = (nextEntry + 1) % kCacheEntries;
}

}  // namespace

THandledAnswer TestHandled(const THandledQuery& query) {
    if (query.FromUnwind) return {true, hkOrdinary};
    if (!query.Raising) return {false, hkOrdinary};
    TCacheEntry key;
    key.Address = query.Address;
    key.Type = query.Type;
    key.Esp = query.Esp;
    key.Chain = CallerChainHash(query.Esp, query.Ebp);
    THandledAnswer answer;
    if (Cached(key, answer)) return answer;
    TWalk walk{&query, {false, hkOrdinary}};
    _Unwind_Backtrace(&VisitFrame, &walk);
    key.Answer = walk.Answer;
    Remember(key);
    return walk.Answer;
}

void RegisterThreadProcedure(const void* routine) { Register(ThreadProcedures(), routine); }
void RegisterMessageLoopRoutine(const void* routine) { Register(LoopRoutines(), routine); }

void ClearHandledCache() {
    std::lock_guard guard(cacheLock);
    for (TCacheEntry& e : cache) e.Used = false;
}
