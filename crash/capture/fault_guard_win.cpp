#include "crash/capture/fault_guard_win.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// What __builtin_setjmp keeps: frame, resume address, stack pointer and two
// words of its own.
struct TGuardFrame {
    void* Buffer[5];
};

DWORD guardSlot = TLS_OUT_OF_INDEXES;
std::mutex installLock;
std::atomic<PVOID> guardHandler{nullptr};

TGuardFrame* CurrentFrame() {
    if (guardSlot == TLS_OUT_OF_INDEXES) return nullptr;
    // TlsGetValue clears the last error; a fault must not change it.
    const DWORD error = GetLastError();
    auto* frame = static_cast<TGuardFrame*>(TlsGetValue(guardSlot));
    SetLastError(error);
    return frame;
}

// The faulting thread resumes here, on its own stack, and jumps back into
// GuardedCopy. Kept apart from GuardedCopy: a function may not both set and
// take the jump.
extern "C" __attribute__((noinline, used)) void TarnixFaultGuardResume() {
    __builtin_longjmp(CurrentFrame()->Buffer, 1);
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* pointers) {
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_IN_PAGE_ERROR && code != EXCEPTION_GUARD_PAGE)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!CurrentFrame()) return EXCEPTION_CONTINUE_SEARCH;
    pointers->ContextRecord->Eip = reinterpret_cast<DWORD>(&TarnixFaultGuardResume);
    return EXCEPTION_CONTINUE_EXECUTION;
}

bool Install() {
    std::lock_guard guard(installLock);
    if (guardSlot == TLS_OUT_OF_INDEXES) guardSlot = TlsAlloc();
    if (guardSlot != TLS_OUT_OF_INDEXES && !guardHandler.load())
        guardHandler.store(AddVectoredExceptionHandler(1, GuardHandler));
    return guardHandler.load() != nullptr;
}

// The copy itself, out of line so that the bytes are read here and not
// moved before the guard is set.
__attribute__((noinline)) void CopyBytes(void* to, const void* from, std::size_t size) { std::memcpy(to, from, size); }

}  // namespace

bool GuardedCopy(void* to, const void* from, std::size_t size) {
    if (size == 0) return true;
    if (!from || !to) return false;
    if (!guardHandler.load() && !Install()) return false;
    const DWORD error = GetLastError();
    void* const outer = TlsGetValue(guardSlot);
    TGuardFrame frame;
    if (__builtin_setjmp(frame.Buffer)) {
        TlsSetValue(guardSlot, outer);
        SetLastError(error);
        return false;
    }
    TlsSetValue(guardSlot, &frame);
    CopyBytes(to, from, size);
    TlsSetValue(guardSlot, outer);
    SetLastError(error);
    return true;
}

bool InsideFaultGuard() { return CurrentFrame() != nullptr; }

void RemoveFaultGuard() {
    std::lock_guard guard(installLock);
    if (PVOID h = guardHandler.exchange(nullptr)) RemoveVectoredExceptionHandler(h);
}

namespace {
// The handler is code of this module. A library that carries the reporter
// takes it away when it is unloaded, whether or not its reporter started:
// left behind, it would be called, in memory no longer mapped, at the
// process's next exception. (The program's own stays to the end, for
// threads still copying while it exits.)
struct TRemoveWithLibrary {
    ~TRemoveWithLibrary() {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&GuardHandler), &self);
        if (self != GetModuleHandleA(nullptr)) RemoveFaultGuard();
    }
} removeWithLibrary;
}  // namespace
