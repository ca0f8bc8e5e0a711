#pragma once
// What each thread's hooks know about the exception it is raising: one
// block per thread, reached through a TLS slot, taken from blocks the
// reporter allocates itself (never from the heap or the compiler's
// thread-local storage, so that it is there on a fault path) and given back
// when the thread ends.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "crash/capture/exception_object.h"
#include "rt/exception.h"

// The bytes of a CONTEXT without its extended-register area.
inline constexpr std::size_t kContextBytes = offsetof(CONTEXT, ExtendedRegisters);
inline constexpr DWORD kFullContext = CONTEXT_FULL;  // 0x10007

// How a raise reached the C++ unwinder.
enum class TRaiseKind : std::uint8_t {
    None,
    Throw,            // __cxa_throw
    Rethrow,          // __cxa_rethrow (throw;)
    RethrowPointer,   // std::rethrow_exception
    Fault,            // a processor fault turned into a throw
    RaiseException,   // RaiseException of the program turned into a throw
};

// The raising call as its entry hook saw it: the caller's registers.
struct TRaiseSite {
    TRaiseKind Kind = TRaiseKind::None;
    const void* Object = nullptr;
    std::uint32_t ReturnAddress = 0;
    std::uint32_t Esp = 0;  // the caller's stack pointer after the call returns
    std::uint32_t Ebp = 0, Ebx = 0, Esi = 0, Edi = 0;
};

// A fault or a RaiseException the vectored handler is turning into a throw.
struct TConversion {
    bool Pending = false;
    TRaiseKind Kind = TRaiseKind::Fault;  // Fault or RaiseException
    TOsExceptionRecord Record;
    CONTEXT Context;
};

struct _Unwind_Exception;

// A capture waiting for the unwinder's search to decide.
struct TPendingCapture {
    const _Unwind_Exception* Raising = nullptr;
    TExceptionObject Object;
    std::uintptr_t Address = 0;
    bool ReturnAddress = false;
    bool HasContext = false;
    std::uint32_t SnapshotSize = 0;
};

struct TThreadExceptionState {
    // --- the fields every hook shares --------------------------------
    std::uint32_t WalkStart = 0;    // where the next stack walk starts; 0: not set
    std::uint32_t RaiseFrame = 0;   // the caller's frame at the last raise
    std::uint32_t RaiseRegister = 0;
    CONTEXT Context;                // ContextFlags 0: none held
    std::atomic<std::uint8_t> Handling{0};   // the manager runs in this thread
    std::atomic<std::uint8_t> Reporting{0};  // this thread produces a report
    std::atomic<std::uint8_t> Capturing{0};  // CaptureException runs
    TExceptionObject PendingObject;
    std::uint32_t PendingAddress = 0;
    const EXCEPTION_POINTERS* LastFilterRecord = nullptr;

    // --- this runtime's own ------------------------------------------
    // Set while a raise hook works: a raise inside it passes untouched.
    std::uint8_t Analysing = 0;
    // Set while the component library's HandleException runs.
    std::uint8_t InsideHandleException = 0;
    TRaiseSite Raise;
    TPendingCapture Pending;
    TConversion Conversion;
    // A RaiseException of the program in progress: its code, and where the
    // vectored handler resumes it (a __builtin_setjmp buffer) to throw
    // instead.
    DWORD RaisingCode = 0;
    void** RaiseResume = nullptr;
};

// Start-up: allocates the TLS slot, once. False when there is none. The
// slot and the blocks live as long as the process: a hook that raced
// shut-down may still hold its thread's block.
bool CreateThreadStates();

// The calling thread's block, created at its first use; null without a slot
// or without memory. Never changes the thread's last error.
TThreadExceptionState* CurrentThreadState();
// The block when the thread has one; null otherwise.
TThreadExceptionState* PeekThreadState();
// How many threads hold a block now.
int ThreadStatesInUse();

// Marks the calling thread as producing a report while it lives (its own
// raises are not reported, its thread events not tracked); the mark it
// found is put back at the end, so marks nest.
class TReportingMark {
public:
    TReportingMark() : state_(CurrentThreadState()) {
        if (state_) previous_ = state_->Reporting.exchange(1);
    }
    ~TReportingMark() {
        if (state_) state_->Reporting.store(previous_);
    }
    TReportingMark(const TReportingMark&) = delete;
    TReportingMark& operator=(const TReportingMark&) = delete;

private:
    TThreadExceptionState* state_;
    std::uint8_t previous_ = 0;
};
