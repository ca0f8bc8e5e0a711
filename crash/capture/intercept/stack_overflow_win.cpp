#include "crash/capture/intercept/stack_overflow_win.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/external_exceptions.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/capture/stack_snapshot_win.h"

namespace {

// The spare stack: committed whole (the report made on it may need much of
// it, and growth of a stack the system did not make is not to be relied on)
// with a guard page at its end.
constexpr std::size_t kReserve = 1024 * 1024;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kCommitted = kReserve - kPage;
std::uint8_t* spare = nullptr;

// What the overflowing thread leaves for the spare stack's work.
struct TOverflow {
    DWORD ThreadId;
    TThreadStackBounds Stack;
    EXCEPTION_RECORD Record;
    CONTEXT Context;
};
TOverflow overflow;
std::atomic<LONG> taken{0};

void HandOn(const TOverflow& o) {
    const TOsExceptionRecord os = ToOsRecord(o.Record);
    std::unique_ptr<EExternal> object = MakeExternalException(os);
    const TExceptionObject thrown{object.get(), &typeid(*object)};
    RecordLastException(thrown, os.Address, false);
    NoteRaise(thrown.Object, os.Address, false, true);
    if (!IsBugbeaconActive() || !IsBugbeaconActiveInThread(o.ThreadId)) return;
    TExceptionHandoff handoff;
    handoff.Object = thrown;
    handoff.Address = os.Address;
    handoff.Handled = hkOrdinary;
    handoff.Mode = cmThreadWrapper;
    handoff.ThreadId = o.ThreadId;
    handoff.Context = &o.Context;
    TakeStackSnapshotOf(o.ThreadId, o.Stack, o.Context.Esp, static_cast<std::uint32_t>(os.Address), false,
                        &handoff.SnapshotSize);
    ProcessException(handoff);
}

// Runs on the spare stack; never returns.
extern "C" [[noreturn]] __attribute__((used)) void TarnixOnSpareStack() {
    try {
        HandOn(overflow);
    } catch (...) {
        // Nothing may keep the process from ending.
    }
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) Sleep(INFINITE);
}

// Makes the spare stack the thread's, in the thread information block
// (base, limit, the reservation's start) and in ESP, and calls
// TarnixOnSpareStack there.
extern "C" [[noreturn]] void TarnixSwitchToSpareStack(std::uint32_t base, std::uint32_t limit,
                                                      std::uint32_t reservation);
__asm__(".text\n"
        ".globl _TarnixSwitchToSpareStack\n"
        "_TarnixSwitchToSpareStack:\n"
        "\tmovl 4(%esp), %eax\n"
        "\tmovl 8(%esp), %ecx\n"
        "\tmovl 12(%esp), %edx\n"
        "\tmovl %eax, %fs:4\n"
        "\tmovl %ecx, %fs:8\n"
        "\tmovl %edx, %fs:0xE0C\n"
        "\tmovl %eax, %esp\n"
        "\tandl $-16, %esp\n"
        "\tcall _TarnixOnSpareStack\n"
        "\tud2\n");

}  // namespace

bool PrepareOverflowStack() {
    if (spare) return true;
    auto* reserved = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kReserve, MEM_RESERVE, PAGE_NOACCESS));
    if (!reserved) return false;
    if (!VirtualAlloc(reserved + kReserve - kCommitted, kCommitted, MEM_COMMIT, PAGE_READWRITE) ||
        !VirtualAlloc(reserved + kReserve - kCommitted - kPage, kPage, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD)) {
        VirtualFree(reserved, 0, MEM_RELEASE);
        return false;
    }
    spare = reserved;
    return true;
}

void ReleaseOverflowStack() {
    if (spare && !taken.load()) {
        VirtualFree(spare, 0, MEM_RELEASE);
        spare = nullptr;
    }
}

LONG HandleStackOverflow(EXCEPTION_POINTERS* pointers) {
    if (!IsBugbeaconInstalled() || !spare) return EXCEPTION_CONTINUE_SEARCH;
    // A second overflow while the first is handed on: the process is
    // ending anyway. Another thread waits for the first one's report; the
    // thread on the spare stack has used it up and ends the process.
    if (taken.exchange(1)) {
        if (overflow.ThreadId == GetCurrentThreadId()) TerminateProcess(GetCurrentProcess(), 1);
        for (;;) Sleep(INFINITE);
    }
    overflow.ThreadId = GetCurrentThreadId();
    overflow.Stack = CurrentThreadStack();
    overflow.Record = *pointers->ExceptionRecord;
    std::memcpy(&overflow.Context, pointers->ContextRecord, kContextBytes);
    overflow.Context.ContextFlags = kFullContext;
    const auto base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(spare + kReserve));
    TarnixSwitchToSpareStack(base, base - static_cast<std::uint32_t>(kCommitted),
                             static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(spare)));
}
