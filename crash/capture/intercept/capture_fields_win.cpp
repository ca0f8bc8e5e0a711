/*
 * Holds the capture state shared by all hooks, each part behind its own lock: a spin lock for the
 * two last-exception records, a mutex for the first-raise stack, and a spin lock for the ring of
 * raises. The ring keeps the latest 32 raises; NoteRaise writes at nextRaise, and both lookups
 * walk back from the slot written last, so the newest match wins. The first-raise stack is built
 * once and stays until TakeFirstRaiseStack moves it out, which lets the next raise build another.
 */
#include "crash/capture/intercept/capture_fields_win.h"

#include <array>
#include <atomic>
#include <mutex>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/intercept/spin_lock.h"
#include "crash/capture/stack_snapshot_win.h"

namespace {

TSpinLock lastLock;
TLastException sticky;  // object and address only overwritten by non-null values
TLastException newest;  // always the newest

std::atomic<DWORD> mainThreadId{0};

std::mutex firstRaiseLock;
std::unique_ptr<TBeaconStackList> firstRaise;
// Asked at every raise in the main thread: read without the lock.
std::atomic<bool> firstRaiseExists{false};

// Recent raises, oldest overwritten first. A handful suffices: the entry is
// looked up while its exception is still being raised or handled.
constexpr std::size_t kRaises = 32;
TSpinLock raiseLock;
std::array<TRaiseRecord, kRaises> raises;
std::size_t nextRaise = 0;
std::uint32_t generations = 0;

}  // namespace

void RecordLastException(const TExceptionObject& object, std::uintptr_t address, bool returnAddress) {
    std::lock_guard guard(lastLock);
    if (object.Object) sticky.Object = object;
    if (address) sticky.Address = address;
    sticky.ReturnAddress = returnAddress;
    newest = {object, address, returnAddress};
}

TLastException LastException() {
    std::lock_guard guard(lastLock);
    return sticky;
}

TLastException NewestException() {
    std::lock_guard guard(lastLock);
    return newest;
}

void ClearLastException() {
    std::lock_guard guard(lastLock);
    sticky = {};
    newest = {};
}

std::uintptr_t GetLastExceptionAddress() { return LastException().Address; }
const void* GetLastExceptionObject() { return LastException().Object.Object; }

DWORD CaptureMainThreadId() { return mainThreadId.load(); }
void SetCaptureMainThreadId(DWORD threadId) { mainThreadId.store(threadId); }
bool IsCaptureMainThread() { return GetCurrentThreadId() == mainThreadId.load(); }

void BuildFirstRaiseStack(std::uint32_t returnAddress, std::uint32_t walkStart) {
    std::lock_guard guard(firstRaiseLock);
    if (firstRaise) return;
    TScanRequest r;
    r.FirstAddress = returnAddress;
    r.StackStart = walkStart;
    r.StackEnd = CurrentThreadStack().Base;
    r.AcceptedDetails = kAllDebugDetails;
    r.ThreadId = GetCurrentThreadId();
    // A walk start of zero, or one at or above the stack base, leaves no range to walk. Nothing is
    // built then, and the next raise tries again.
    if (r.StackStart == 0 || r.StackStart >= r.StackEnd) return;
    auto list = std::make_unique<TBeaconStackList>();
    BuildCallStack(r, *list);
    firstRaise = std::move(list);
    // Set only after the list is stored, so a lock-free reader that sees true finds a stack behind
    // the lock.
    firstRaiseExists.store(true);
}

bool HasFirstRaiseStack() { return firstRaiseExists.load(); }

std::unique_ptr<TBeaconStackList> TakeFirstRaiseStack() {
    std::lock_guard guard(firstRaiseLock);
    // Cleared under the lock, so a concurrent BuildFirstRaiseStack finds the slot empty only after
    // this move and may then build a new stack.
    firstRaiseExists.store(false);
    return std::move(firstRaise);
}

void FreeFirstRaiseStack() { TakeFirstRaiseStack().reset(); }

TRaiseRecord NoteRaise(const void* object, std::uintptr_t address, bool returnAddress, bool fresh) {
    std::lock_guard guard(raiseLock);
    if (!fresh) {
        // A rethrow: the object keeps the generation of its raise.
        for (std::size_t i = 0; i < kRaises; ++i) {
            // This is the i-th newest slot. With nextRaise at 0, i = 0 gives (0 + 32 - 1 - 0) % 32
            // = 31, the slot written last.
            const TRaiseRecord& r = raises[(nextRaise + kRaises - 1 - i) % kRaises];
            // A rethrow of an object no longer in the ring falls through and gets a fresh
            // generation, as a throw does.
            if (r.Object == object && r.Generation) return r;
        }
    }
    TRaiseRecord& r = raises[nextRaise];
    nextRaise = (nextRaise + 1) % kRaises;
    r = {object, ++generations, address, returnAddress};
    // Generation 0 marks an empty slot. When the counter wraps from its maximum to 0, it is
    // advanced once more, to 1.
    if (r.Generation == 0) r.Generation = ++generations;
    return r;
}

bool FindRaise(const void* object, TRaiseRecord& record) {
    std::lock_guard guard(raiseLock);
    for (std::size_t i = 0; i < kRaises; ++i) {
        const TRaiseRecord& r = raises[(nextRaise + kRaises - 1 - i) % kRaises];
        if (r.Object == object && r.Generation) {
            record = r;
            return true;
        }
    }
    return false;
}

void ForgetRaise(const void* object) {
    std::lock_guard guard(raiseLock);
    // Clears every slot of the object, not only the newest, so a later object at the same address
    // starts with no generation.
    for (TRaiseRecord& r : raises)
        if (r.Object == object) r = {};
}
