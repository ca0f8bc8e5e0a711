// A library that carries the reporter, loaded by a program that carries it
// too: it defers to the program's exception manager.
#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "crash/capture/intercept/activation_win.h"

namespace {

// Waits for a thread and gives its exit code; 0xFFFFFFFF when it never ran.
DWORD ExitCodeOnceEnded(HANDLE thread) {
    if (!thread) return 0xFFFFFFFF;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

}  // namespace

extern "C" __declspec(dllexport) bool LibraryIsDeferring() { return IsDeferringToMainModule(); }

// A thread of the library whose routine lets a std::logic_error escape;
// returns the thread's exit code.
extern "C" __declspec(dllexport) DWORD LibraryThrowInThread() {
    HANDLE thread = CreateThread(
        nullptr, 0, [](void*) -> DWORD __stdcall { throw std::logic_error("escaped in the library"); }, nullptr, 0,
        nullptr);
    return ExitCodeOnceEnded(thread);
}

// A thread of the library that writes to address 0, uncaught; returns the
// thread's exit code and the faulting instruction's address.
extern "C" __declspec(dllexport) DWORD LibraryFaultInThread(std::uintptr_t* where) {
    static std::uintptr_t* address;
    address = where;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD __stdcall {
            __asm__ volatile(
                "movl $1f, %0\n\t"
                "xorl %%eax, %%eax\n"
                "1:\tmovl $1, (%%eax)"
                : "=m"(*address)::"eax", "memory");
            return 0;
        },
        nullptr, 0, nullptr);
    return ExitCodeOnceEnded(thread);
}

// A fault in the library that the library itself catches.
extern "C" __declspec(dllexport) bool LibraryCatchesItsFault() {
    try {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } catch (...) {
        return true;
    }
    return false;
}
