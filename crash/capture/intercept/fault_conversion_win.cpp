#include "crash/capture/intercept/fault_conversion_win.h"

#include <atomic>
#include <cstring>

#include "crash/capture/fault_guard_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/external_exceptions.h"
#include "crash/capture/intercept/raise_hooks_win.h"
#include "crash/capture/intercept/stack_overflow_win.h"
#include "crash/capture/intercept/thread_state_win.h"
#include "crash/report/options_win.h"

TRaiseExceptionProc originalRaiseException = nullptr;

namespace {

std::atomic<std::uintptr_t> ownBegin{0}, ownEnd{0};
PVOID handler = nullptr;

// The system's own signalling exceptions are never errors of the program.
bool IsSignalling(DWORD code) {
    return code == os_code::kDebugPrint || code == os_code::kDebugPrintWide || code == os_code::kThreadNaming ||
           code == kLanguageExceptionCode;
}

}  // namespace

TOsExceptionRecord ToOsRecord(const EXCEPTION_RECORD& r) {
    TOsExceptionRecord o;
    o.Code = r.ExceptionCode;
    o.Flags = r.ExceptionFlags;
    o.Address = reinterpret_cast<std::uintptr_t>(r.ExceptionAddress);
    o.NumberParameters = r.NumberParameters < 15 ? r.NumberParameters : 15;
    for (std::uint32_t i = 0; i < o.NumberParameters; ++i) o.Information[i] = r.ExceptionInformation[i];
    return o;
}

bool IsOwnCode(std::uintptr_t address) { return address >= ownBegin.load() && address < ownEnd.load(); }

// Where a converted fault resumes: throws the object that stands for the
// fault kept in the thread's state. Its return address is the fault's
// address plus one, so that the unwinder finds the faulting instruction's
// handlers; or, for a call to an address that is not code, the call's own
// return address.
extern "C" [[noreturn]] __attribute__((noinline, used)) void TarnixThrowFault() {
    TThreadExceptionState* state = PeekThreadState();
    ThrowExternalException(state->Conversion.Record);
}

// Entered with EAX = fault address + 1 and ESP as at the fault: pushes the
// return address and goes on as a call of TarnixThrowFault.
__asm__(".text\n"
        ".globl _TarnixFaultStub\n"
        "_TarnixFaultStub:\n"
        "\tpushl %eax\n"
        "\tjmp _TarnixThrowFault\n");
extern "C" void TarnixFaultStub();

// Where a converted RaiseException resumes: back into the hook that called
// it, which throws.
extern "C" [[noreturn]] __attribute__((noinline, used)) void TarnixRaiseResume() {
    __builtin_longjmp(PeekThreadState()->RaiseResume, 1);
}

namespace {

bool KeepConversion(TThreadExceptionState& state, TRaiseKind kind, const EXCEPTION_RECORD& record,
                    const CONTEXT& context) {
    TConversion& c = state.Conversion;
    c.Kind = kind;
    c.Record = ToOsRecord(record);
    std::memcpy(&c.Context, &context, kContextBytes);
    c.Context.ContextFlags = kFullContext;
    c.Pending = true;
    return true;
}

LONG ConvertFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    CONTEXT& context = *pointers->ContextRecord;
    const DWORD code = record.ExceptionCode;
    if (InsideFaultGuard()) return EXCEPTION_CONTINUE_SEARCH;

    TThreadExceptionState* state = PeekThreadState();
    if (state && state->RaiseResume && code == state->RaisingCode) {
        // The program's RaiseException: the hook that raised it throws.
        state->Conversion.Pending = true;
        context.Eip = reinterpret_cast<DWORD>(&TarnixRaiseResume);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (!IsProcessorFault(code) || code == os_code::kStackOverflow) return EXCEPTION_CONTINUE_SEARCH;

    const std::uintptr_t eip = context.Eip;
    bool ownCode = IsOwnCode(eip);
    bool calledNowhere = false;
    if (!ownCode && code == os_code::kAccessViolation && record.NumberParameters >= 2 &&
        record.ExceptionInformation[1] == eip) {
        // A call to an address that is not code: the return address it
        // pushed says where the call was.
        const auto* top = reinterpret_cast<const std::uintptr_t*>(context.Esp);
        calledNowhere = IsOwnCode(*top);
    }
    if (!ownCode && !calledNowhere) return EXCEPTION_CONTINUE_SEARCH;
    state = CurrentThreadState();
    if (!state) return EXCEPTION_CONTINUE_SEARCH;
    KeepConversion(*state, TRaiseKind::Fault, record, context);
    if (ownCode) {
        context.Eax = eip + 1;
        context.Eip = reinterpret_cast<DWORD>(&TarnixFaultStub);
    } else {
        context.Eip = reinterpret_cast<DWORD>(&TarnixThrowFault);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

// First in the chain of vectored handlers. A stack overflow goes first and
// alone: this frame must stay small for it.
LONG CALLBACK ConversionHandler(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == os_code::kStackOverflow) return HandleStackOverflow(pointers);
    if (!IsBugbeaconInstalled()) return EXCEPTION_CONTINUE_SEARCH;
    TLastErrorKeeper lastError;
    return ConvertFault(pointers);
}

}  // namespace

bool InstallFaultConversion() {
    if (handler) return true;
    HMODULE self = BeaconRunningModule();
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(self) + dos->e_lfanew);
    ownBegin.store(reinterpret_cast<std::uintptr_t>(self));
    ownEnd.store(reinterpret_cast<std::uintptr_t>(self) + nt->OptionalHeader.SizeOfImage);
    handler = AddVectoredExceptionHandler(1, &ConversionHandler);
    return handler != nullptr;
}

void RemoveFaultConversion() {
    if (handler) RemoveVectoredExceptionHandler(handler);
    handler = nullptr;
}

void WINAPI HookedRaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments) {
    // Resumed through __builtin_longjmp: every register this function
    // promised its caller to keep must be saved in its frame, so that the
    // unwinder gives them back.
    __asm__ volatile("" ::: "ebx", "esi", "edi", "memory");
    const auto returnAddress = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const auto callerStack = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 8;
    TThreadExceptionState* state = IsBugbeaconInstalled() ? CurrentThreadState() : nullptr;
    if (state) {
        state->RaiseFrame = static_cast<std::uint32_t>(callerStack);
        if (code == kLanguageExceptionCode) {
            TLastErrorKeeper lastError;
            AnalyzeRaise(code, flags, argumentCount, arguments);
        }
    }
    if (!state || IsSignalling(code) || !IsOwnCode(returnAddress)) {
        originalRaiseException(code, flags, argumentCount, arguments);
        return;
    }

    // What the throw will carry: the raise as the calling code made it.
    {
        TLastErrorKeeper lastError;
        TConversion& c = state->Conversion;
        c.Kind = TRaiseKind::RaiseException;
        c.Pending = false;
        c.Record = {};
        c.Record.Code = code;
        c.Record.Flags = flags;
        c.Record.Address = returnAddress;
        c.Record.NumberParameters = arguments ? (argumentCount < 15 ? argumentCount : 15) : 0;
        for (std::uint32_t i = 0; i < c.Record.NumberParameters; ++i) c.Record.Information[i] = arguments[i];
        TRaiseSite site;
        site.ReturnAddress = static_cast<std::uint32_t>(returnAddress);
        site.Esp = static_cast<std::uint32_t>(callerStack);
        site.Ebp = *static_cast<std::uint32_t*>(__builtin_frame_address(0));
        SynthesizeRaiseContext(c.Context, site, state->RaiseRegister);
    }

    void* resume[5];
    void** const outerResume = state->RaiseResume;
    const DWORD outerCode = state->RaisingCode;
    if (__builtin_setjmp(resume) == 0) {
        state->RaisingCode = code;
        state->RaiseResume = resume;
        originalRaiseException(code, flags, argumentCount, arguments);
        state->RaiseResume = outerResume;
        state->RaisingCode = outerCode;
        return;
    }
    state = PeekThreadState();
    state->RaiseResume = outerResume;
    state->RaisingCode = outerCode;
    ThrowExternalException(state->Conversion.Record);
}

void ForwardExceptObject(const TOsExceptionRecord& o, const CONTEXT& context) {
    auto* forward = MainModuleEntry<decltype(Bugbeacon_CallExceptObject)>("Bugbeacon_CallExceptObject");
    if (!forward) return;
    EXCEPTION_RECORD r{};
    r.ExceptionCode = o.Code;
    r.ExceptionFlags = o.Flags;
    r.ExceptionAddress = reinterpret_cast<PVOID>(o.Address);
    r.NumberParameters = o.NumberParameters;
    for (std::uint32_t i = 0; i < o.NumberParameters; ++i) r.ExceptionInformation[i] = o.Information[i];
    forward(&r, &context, false);
}

void Bugbeacon_CallExceptObject(const EXCEPTION_RECORD* record, const CONTEXT* context, bool notify) {
    if (!record || !context) return;
    TLastErrorKeeper lastError;
    TThreadExceptionState* state = IsBugbeaconInstalled() ? CurrentThreadState() : nullptr;
    if (state && !state->Capturing) {
        state->WalkStart = context->Esp;
        std::memcpy(&state->Context, context, kContextBytes);
        state->Context.ContextFlags = kFullContext;
        if (IsCaptureMainThread() && !HasFirstRaiseStack())
            BuildFirstRaiseStack(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress)),
                                 state->WalkStart);
        if (notify && !IsCaptureMainThread()) {
            std::unique_ptr<EExternal> object = MakeExternalException(ToOsRecord(*record));
            TCaptureRequest capture;
            capture.Object = {object.get(), &typeid(*object)};
            capture.Address = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
            NoteRaise(capture.Object.Object, capture.Address, false, true);
            CaptureException(capture);
        }
    }
    if (IsDeferringToMainModule()) ForwardExceptObject(ToOsRecord(*record), *context);
}
