// Virtual-method table slot patches. Threads are created, and their classes
// hooked, from any thread: the registry has a lock of its own.
#include <windows.h>

#include <atomic>
#include <iterator>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/hook/hook_registries_win.h"
#include "crash/capture/process_memory_win.h"

namespace hook {
namespace {

// True when the address lies in an image the loader has mapped. The flag leaves the module's
// reference count as it was, so the test pins nothing; Hook uses it to patch only tables inside a
// loaded module.
bool InsideLoadedModule(const void* address) {
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &module) &&
           module;
}

// Records each patched table slot with the value it held, so that one slot can be put back by
// Unhook or all of them by the destructor. Hooking a slot that already holds the replacement adds
// no entry and returns the recorded original.
class THookedMethodsList {
public:
    THookedMethodsList() { InitializeCriticalSection(&lock_); }
    THookedMethodsList(const THookedMethodsList&) = delete;
    // Restores newest first, so a slot hooked twice (original, then first replacement recorded)
    // ends with the value it had before the first hook.
    ~THookedMethodsList() {
        EnterCriticalSection(&lock_);
        for (auto it = methods_.rbegin(); it != methods_.rend(); ++it) {
            void* original = it->Original;
            WriteMem(Slot(it->Class, it->Index), &original, sizeof original);
        }
        methods_.clear();
        LeaveCriticalSection(&lock_);
        DeleteCriticalSection(&lock_);
    }

    // Returns the slot's previous value, which the caller forwards to. It returns null for a
    // negative index, for an unreadable slot, and for a slot that holds the replacement without a
    // record here. When the slot is outside any loaded module or the write fails, the current
    // value comes back and nothing is recorded.
    void* Hook(void* vtable, int index, void* replacement) {
        if (index < 0) return nullptr;
        void** slot = Slot(vtable, index);
        if (!IsReadableMemory(slot, sizeof *slot)) return nullptr;
        // The whole test-and-patch holds the lock: a second thread must not
        // see the replacement in the slot before its original is recorded.
        TLock guard(lock_);
        void* current = *slot;
        if (current == replacement) {
            for (auto it = methods_.rbegin(); it != methods_.rend(); ++it)
                if (it->Class == vtable && it->Index == index) return it->Original;
            return nullptr;
        }
        if (!InsideLoadedModule(slot)) return current;
        // Reserving before the write means push_back below cannot throw once the slot has changed,
        // so a patched slot always has its record.
        methods_.reserve(methods_.size() + 1);
        if (!WriteMem(slot, &replacement, sizeof replacement)) return current;
        methods_.push_back({vtable, current, index});
        return current;
    }

    bool Unhook(void* vtable, int index) {
        TLock guard(lock_);
        for (auto it = methods_.rbegin(); it != methods_.rend(); ++it) {
            if (it->Class != vtable || it->Index != index) continue;
            void* original = it->Original;
            if (!WriteMem(Slot(vtable, index), &original, sizeof original)) return false;
            // std::next(it).base() turns the reverse iterator into the forward iterator of the
            // same element.
            methods_.erase(std::next(it).base());
            return true;
        }
        return false;
    }

private:
    struct THookedMethod {
        void* Class;  // the virtual-method table
        void* Original;
        int Index;
    };
    class TLock {
    public:
        explicit TLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
        ~TLock() { LeaveCriticalSection(&cs_); }

    private:
        CRITICAL_SECTION& cs_;
    };

    static void** Slot(void* vtable, int index) { return static_cast<void**>(vtable) + index; }

    CRITICAL_SECTION lock_;
    std::vector<THookedMethod> methods_;
};

std::atomic<THookedMethodsList*> hookedMethods{nullptr};

// The first caller creates the list. compare_exchange publishes exactly one list; a losing thread
// deletes its own and returns the winner's, which the failed exchange left in expected.
THookedMethodsList& Methods() {
    if (THookedMethodsList* list = hookedMethods.load()) return *list;
    // First use before start-up (or after shut-down): whoever loses the race
    // throws its copy away.
    auto* fresh = new THookedMethodsList;
    THookedMethodsList* expected = nullptr;
    if (!hookedMethods.compare_exchange_strong(expected, fresh)) {
        delete fresh;
        return *expected;
    }
    return *fresh;
}

}  // namespace

// Forces the list into existence at start-up, so later callers find it with a single load.
void CreateHookedMethods() { Methods(); }

// The list is taken out before it is deleted, so a later Methods() builds a new empty one; the
// destructor puts every recorded slot back.
void FreeHookedMethods() {
    delete hookedMethods.exchange(nullptr);
}

}  // namespace hook

void* HookVirtualMethod(void* vtable, int index, void* replacement) {
    return hook::Methods().Hook(vtable, index, replacement);
}

bool UnhookVirtualMethod(void* vtable, int index) { return hook::Methods().Unhook(vtable, index); }
