#pragma once
// Whether an application handler will catch an exception that is being
// raised. The C++ unwinder answers that itself: its search phase walks the
// raising thread's frames, asking each frame's personality routine, until
// one has a handler for the exception, before anything is unwound. The
// raise hooks listen to that search and classify the frame it found:
// - none (the search reached frames it cannot see past), or a frame that
//   would end the program (a noexcept function): not handled;
// - the runtime's thread procedure: not handled, handled kind 2 (the thread
//   object keeps what escapes it);
// - one of the framework's message-loop routines: not handled (that is the
//   application's outermost loop);
// - any other: handled (the application deals with it).
// The search runs once per raise, the unwinder's own; nothing is walked
// twice, so nothing is cached.
#include <unwind.h>

#include "crash/capture/exception_manager_win.h"

struct THandledAnswer {
    bool Handled = false;
    THandledKind Kind = hkOrdinary;
};

inline constexpr THandledAnswer kNotHandled{false, hkOrdinary};
inline constexpr THandledAnswer kHandled{true, hkOrdinary};

// The answer for the frame whose handler the search phase found for the
// exception (the personality routine has just said so).
THandledAnswer ClassifyHandler(_Unwind_Exception* exception, _Unwind_Context* frame);

// Routines whose handler is the runtime's thread procedure (TThread's is
// known from the start; a thread wrapper that catches what escapes a thread
// registers itself), and routines whose handler is the framework's message
// loop (registered at start-up from the runtime's list).
void RegisterThreadProcedure(const void* routine);
void RegisterMessageLoopRoutine(const void* routine);
