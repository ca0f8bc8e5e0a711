#include "crash/capture/threads/thread_wrappers_win.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/threads/thread_events_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/report/options_win.h"
#include "rt/class_name.h"
#include "rt/current_exception.h"
#include "rt/exception.h"
#include "rt/thread_win.h"

namespace {

// The exception a debugger is sent to name a thread: not an error.
constexpr std::uint32_t kThreadNamingException = 0x406D1388;

using TExecute = void(__attribute__((thiscall)) *)(TThread*);

void __attribute__((thiscall)) ExecuteWrapper(TThread* self);

// A derived class may name the protected Execute; the pointer to a virtual
// member holds, under the Itanium ABI, 1 + the slot's byte offset.
struct TExecuteSlotProbe : TThread {
    static int Slot() {
        const auto member = &TExecuteSlotProbe::Execute;
        struct {
            std::uintptr_t Pointer;
            std::ptrdiff_t Adjustment;
        } raw;
        static_assert(sizeof raw == sizeof member);
        std::memcpy(&raw, &member, sizeof raw);
        return raw.Pointer & 1 ? static_cast<int>((raw.Pointer - 1) / sizeof(void*)) : -1;
    }
};

void* VirtualTableOf(const TThread* thread) { return *reinterpret_cast<void* const*>(thread); }

// The thread's record learns its stack base; a runtime thread object's
// class gets the Execute wrapper, unless it is one of the reporter's own,
// whose record goes instead.
void EnterWrappedThread(const TWrapBlock& block) noexcept {
    const DWORD error = GetLastError();
    try {
        std::string className;
        void* originalExecute = nullptr;
        if (block.Kind == TWrapKind::ThreadObject) {
            // The object is complete by now: it was resumed after its
            // construction.
            auto* thread = static_cast<TThread*>(block.Parameter);
            className = std::string(ClassNameOf(typeid(*thread)));
            if (IsExcludedThreadClass(className)) {
                ThreadEnded();
                SetLastError(error);
                return;
            }
            // Still the base class: started before its construction ended
            // (the object is not what Execute will be called on).
            if (className != "TThread")
                originalExecute = HookVirtualMethod(VirtualTableOf(thread), ExecuteSlotIndex(),
                                                    reinterpret_cast<void*>(&ExecuteWrapper));
        }
        ThreadStarted(CurrentThreadStack().Base, className, originalExecute);
    } catch (...) {
    }
    SetLastError(error);
}

TWrapBlock TakeWrapBlock(void* block) {
    auto* b = static_cast<TWrapBlock*>(block);
    const TWrapBlock copy = *b;
    delete b;
    return copy;
}

// The Execute that the wrapper replaced for this object's class: the one
// its thread recorded when it started, else the one the kit recorded.
TExecute OriginalExecuteOf(TThread* self) {
    const DWORD current = GetCurrentThreadId();
    try {
        TBeaconThreadsList& list = BeaconThreadsList();
        TThreadsReadLock read(list);
        const int i = list.FindByThreadObject(self);
        if (i >= 0) {
            const TThreadRecord& r = list.GetItem(i);
            if (r.ThreadId == current && r.OriginalExecute) return reinterpret_cast<TExecute>(r.OriginalExecute);
        }
    } catch (...) {
    }
    void* const* table = static_cast<void* const*>(VirtualTableOf(self));
    void* inSlot = table[ExecuteSlotIndex()];
    if (inSlot != reinterpret_cast<void*>(&ExecuteWrapper)) return reinterpret_cast<TExecute>(inSlot);
    // The slot holds the wrapper: the kit answers with the original and
    // writes nothing.
    return reinterpret_cast<TExecute>(
        HookVirtualMethod(VirtualTableOf(self), ExecuteSlotIndex(), reinterpret_cast<void*>(&ExecuteWrapper)));
}

// What escaped Execute goes to the manager when this is the object's own
// thread; nothing of the manager's escapes back.
void PassToManager(const TThread* self) noexcept {
    const DWORD error = GetLastError();
    try {
        bool ownThread = false;
        {
            TBeaconThreadsList& list = BeaconThreadsList();
            TThreadsReadLock read(list);
            const int i = list.FindByThreadObject(self);
            ownThread = i >= 0 && list.GetItem(i).ThreadId == GetCurrentThreadId();
        }
        if (ownThread)
            ExceptionManager(CurrentExceptionObject(), CurrentExceptionType(), 0, cmThreadWrapper,
                             BeaconRunningModule());
    } catch (...) {
    }
    SetLastError(error);
}

void __attribute__((thiscall)) ExecuteWrapper(TThread* self) {
    const TExecute original = OriginalExecuteOf(self);
    try {
        original(self);
    } catch (const EExternal& e) {
        if (e.Record.Code != kThreadNamingException) PassToManager(self);
        throw;
    } catch (...) {
        PassToManager(self);
        throw;
    }
}

}  // namespace

int ExecuteSlotIndex() {
    static const int slot = TExecuteSlotProbe::Slot();
    return slot;
}

const void* ExecuteWrapperEntry() { return reinterpret_cast<const void*>(&ExecuteWrapper); }

DWORD WINAPI ThreadStartWrapper(void* block) {
    const TWrapBlock b = TakeWrapBlock(block);
    EnterWrappedThread(b);
    const DWORD result = reinterpret_cast<LPTHREAD_START_ROUTINE>(b.Original)(b.Parameter);
    ThreadEnded();
    return result;
}

int ThreadRoutineWrapper(void* block) {
    const TWrapBlock b = TakeWrapBlock(block);
    EnterWrappedThread(b);
    const int result = reinterpret_cast<TThreadRoutine>(b.Original)(b.Parameter);
    ThreadEnded();
    return result;
}
