#pragma once
// Whether an application handler will catch an exception that is being
// raised: the C++ unwinder's search phase, run ahead of it over the raising
// thread's frames. The first frame whose handler takes the exception
// decides:
// - none (the walk reaches frames the unwinder cannot see past) or a frame
//   that would end the program (a noexcept function): not handled;
// - the runtime's thread procedure: not handled, handled kind 2 (the
//   thread object keeps what escapes it);
// - one of the framework's message-loop routines: not handled (that is the
//   application's outermost loop);
// - any other: handled (the application deals with it).
// Answers are cached (10 entries) by exception address, class and the
// raising frame's place and chain of callers.
#include <unwind.h>

#include <cstdint>
#include <typeinfo>

#include "crash/capture/exception_manager_win.h"

struct THandledQuery {
    // The exception being raised; null when none is (then nothing can
    // catch it).
    _Unwind_Exception* Raising = nullptr;
    // Frames at or below this canonical frame address belong to the hooks.
    std::uintptr_t SearchAbove = 0;
    std::uintptr_t Address = 0;
    const std::type_info* Type = nullptr;
    // The raising frame's stack and frame pointers.
    std::uint32_t Esp = 0, Ebp = 0;
    // Asked from the unwind hook, whose purpose is only the stack snapshot.
    bool FromUnwind = false;
};

struct THandledAnswer {
    bool Handled = false;
    THandledKind Kind = hkOrdinary;
};

THandledAnswer TestHandled(const THandledQuery& query);

// Routines whose handler is the runtime's thread procedure (TThread's is
// known from the start), and routines whose handler is the framework's
// message loop (registered at start-up from the runtime's list).
void RegisterThreadProcedure(const void* routine);
void RegisterMessageLoopRoutine(const void* routine);
void ClearHandledCache();
