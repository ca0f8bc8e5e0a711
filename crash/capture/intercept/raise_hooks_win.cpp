#include "crash/capture/intercept/raise_hooks_win.h"

#include <cxxabi.h>

#include <cstring>
#include <exception>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/capture/intercept/last_error_win.h"
#include "crash/capture/intercept/capture_win.h"
#include "crash/capture/intercept/cxa_header.h"
#include "crash/capture/intercept/fault_conversion_win.h"
#include "rt/current_exception.h"

using TUnwindRaise = _Unwind_Reason_Code (*)(_Unwind_Exception*);

extern "C" _Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions,
                                                     _Unwind_Exception_Class exceptionClass,
                                                     _Unwind_Exception* exception, _Unwind_Context* context);

extern "C" {
// The originals, called by the entry stubs below.
void* tarnixOriginalCxaThrow = nullptr;
void* tarnixOriginalCxaRethrow = nullptr;
void* tarnixOriginalRethrowException = nullptr;
void TarnixCxaThrowEntry();
void TarnixCxaRethrowEntry();
void TarnixRethrowExceptionEntry();
}

namespace {

TUnwindRaise originalUnwindRaise = nullptr;
using TPersonality = decltype(&__gxx_personality_v0);
using TFreeException = decltype(&abi::__cxa_free_exception);
TFreeException originalFreeException = nullptr;

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// Called by the entry stubs with the caller's registers as they pushed them:
// EBP, EBX, ESI, EDI, then the return address and the arguments.
extern "C" __attribute__((used)) void TarnixNoteRaiseSite(const std::uint32_t* saved, int kind) {
    TThreadExceptionState* state = PeekThreadState();
    if (!state) state = CurrentThreadState();
    if (!state) return;
    if (state->Analysing || state->Capturing) {
        // Passed on untouched; a conversion it carries is spent.
        if (kind == static_cast<int>(TRaiseKind::Throw)) state->Conversion.Pending = false;
        return;
    }
    TRaiseSite site;
    site.Kind = static_cast<TRaiseKind>(kind);
    site.Ebp = saved[0];
    site.Ebx = saved[1];
    site.Esi = saved[2];
    site.Edi = saved[3];
    site.ReturnAddress = saved[4];
    site.Esp = Address(&saved[5]);
    switch (site.Kind) {
    case TRaiseKind::Throw:
        site.Object = reinterpret_cast<const void*>(saved[5]);
        // A fault or a RaiseException being turned into a throw.
        if (state->Conversion.Pending) {
            site.Kind = state->Conversion.Kind;
            state->Conversion.Pending = false;
        }
        break;
    case TRaiseKind::Rethrow: {
        TLastErrorKeeper lastError;
        site.Object = CurrentExceptionObject();
        break;
    }
    case TRaiseKind::RethrowPointer:
        // The exception_ptr is passed by reference; it holds the object.
        site.Object = *reinterpret_cast<void* const*>(saved[5]);
        break;
    default: break;
    }
    state->Raise = site;
}

// The entry stubs: push the callee-saved registers, note them, restore them
// and go on into the original with the arguments untouched.
#define TARNIX_RAISE_ENTRY(name, kind, original) \
    __asm__(".text\n"                            \
            ".globl _" #name "\n"                \
            "_" #name ":\n"                      \
            "\tpushl %edi\n"                     \
            "\tpushl %esi\n"                     \
            "\tpushl %ebx\n"                     \
            "\tpushl %ebp\n"                     \
            "\tmovl %esp, %eax\n"                \
            "\tpushl $" #kind "\n"               \
            "\tpushl %eax\n"                     \
            "\tcall _TarnixNoteRaiseSite\n"      \
            "\taddl $8, %esp\n"                  \
            "\tpopl %ebp\n"                      \
            "\tpopl %ebx\n"                      \
            "\tpopl %esi\n"                      \
            "\tpopl %edi\n"                      \
            "\tjmp *_" #original "\n")

TARNIX_RAISE_ENTRY(TarnixCxaThrowEntry, 1, tarnixOriginalCxaThrow);
TARNIX_RAISE_ENTRY(TarnixCxaRethrowEntry, 2, tarnixOriginalCxaRethrow);
TARNIX_RAISE_ENTRY(TarnixRethrowExceptionEntry, 3, tarnixOriginalRethrowException);
static_assert(static_cast<int>(TRaiseKind::Throw) == 1 && static_cast<int>(TRaiseKind::Rethrow) == 2 &&
              static_cast<int>(TRaiseKind::RethrowPointer) == 3);

void SynthesizeRaiseContext(CONTEXT& c, const TRaiseSite& site, std::uint32_t raiseRegister) {
    std::memset(&c, 0, kContextBytes);
    c.Eax = Address(site.Object);
    c.Ebx = site.Ebx;
    c.Esi = site.Esi;
    c.Edi = site.Edi;
    c.Ebp = site.Ebp;
    c.Edx = site.ReturnAddress;
    c.Ecx = raiseRegister;
    c.Esp = site.Esp;
    c.Eip = site.ReturnAddress - 5;
    std::uint32_t value;
    __asm__ volatile("movl %%cs, %0" : "=r"(value));
    c.SegCs = value & 0xFFFF;
    __asm__ volatile("movl %%ss, %0" : "=r"(value));
    c.SegSs = value & 0xFFFF;
    __asm__ volatile("movl %%ds, %0" : "=r"(value));
    c.SegDs = value & 0xFFFF;
    __asm__ volatile("movl %%es, %0" : "=r"(value));
    c.SegEs = value & 0xFFFF;
    __asm__ volatile("movl %%fs, %0" : "=r"(value));
    c.SegFs = value & 0xFFFF;
    __asm__ volatile("movl %%gs, %0" : "=r"(value));
    c.SegGs = value & 0xFFFF;
    __asm__ volatile("pushfl\n\tpopl %0" : "=r"(value));
    c.EFlags = value;
    c.ContextFlags = kFullContext;
}

namespace {

// Records a language raise: context, walk start, pending object,
// first-raise stack (the capture step records it as the last exception).
void RecordRaise(TThreadExceptionState& state, const TRaiseSite& site, const TExceptionObject& object) {
    state.RaiseFrame = site.Esp;
    state.WalkStart = site.Esp;
    SynthesizeRaiseContext(state.Context, site, state.RaiseRegister);
    state.PendingObject = object;
    state.PendingAddress = site.ReturnAddress;
    if (IsCaptureMainThread() && !HasFirstRaiseStack()) BuildFirstRaiseStack(site.ReturnAddress, state.WalkStart);
}

void ForwardRaise(const TRaiseSite& site, const TExceptionObject& object) {
    auto* forward = MainModuleEntry<decltype(Bugbeacon_CallGeneralRaise)>("Bugbeacon_CallGeneralRaise");
    if (!forward) return;
    const ULONG_PTR arguments[kLanguageRaiseArguments] = {
        site.ReturnAddress, Address(object.Object), site.Ebx, site.Esi, site.Edi, site.Ebp, site.Esp,
        Address(object.Type)};
    forward(kLanguageExceptionCode, 1, kLanguageRaiseArguments, site.Esp, arguments);
}

// Everything the hook does before the unwinder runs; never lets anything
// escape, and leaves the thread's last error as it was.
__attribute__((noinline)) void AnalyseUnwindRaise(_Unwind_Exception* e) noexcept {
    if (!IsBugbeaconInstalled() || !IsCxxException(e)) return;
    TLastErrorKeeper lastError;
    TThreadExceptionState* state = CurrentThreadState();
    if (!state || state->Analysing || state->Capturing) return;
    state->Analysing = 1;
    try {
        const TExceptionObject object = ThrownObjectOf(e);
        TRaiseSite site = state->Raise;
        state->Raise = {};
        if (site.Object != object.Object) site.Kind = TRaiseKind::None;

        TCaptureRequest capture;
        capture.Object = object;
        capture.TrustedObject = true;
        bool fresh = true;
        switch (site.Kind) {
        case TRaiseKind::Throw:
        case TRaiseKind::Rethrow:
        case TRaiseKind::RethrowPointer:
            fresh = site.Kind == TRaiseKind::Throw;
            RecordRaise(*state, site, object);
            capture.Address = site.ReturnAddress;
            capture.ReturnAddress = true;
            break;
        case TRaiseKind::Fault:
        case TRaiseKind::RaiseException: {
            // The vectored handler kept the fault's context (or the raising
            // call's) for the object it is being turned into.
            const TConversion& c = state->Conversion;
            std::memcpy(&state->Context, &c.Context, kContextBytes);
            state->WalkStart = state->Context.Esp;
            state->RaiseFrame = state->Context.Esp;
            capture.Address = c.Record.Address;
            capture.ReturnAddress = site.Kind == TRaiseKind::RaiseException;
            state->PendingObject = object;
            state->PendingAddress = static_cast<std::uint32_t>(c.Record.Address);
            if (IsCaptureMainThread() && !HasFirstRaiseStack())
                BuildFirstRaiseStack(static_cast<std::uint32_t>(c.Record.Address), state->WalkStart);
            break;
        }
        case TRaiseKind::None: {
            // A raise whose entry was not seen: its object's earlier raise,
            // if any, tells where it comes from.
            TRaiseRecord earlier;
            fresh = !FindRaise(object.Object, earlier);
            capture.Address = earlier.Address;
            capture.ReturnAddress = earlier.ReturnAddress;
            break;
        }
        }
        NoteRaise(object.Object, capture.Address, capture.ReturnAddress, fresh);
        if (IsDeferringToMainModule()) {
            if (site.Kind == TRaiseKind::Throw || site.Kind == TRaiseKind::Rethrow ||
                site.Kind == TRaiseKind::RethrowPointer)
                ForwardRaise(site, object);
            else if (site.Kind != TRaiseKind::None)
                ForwardExceptObject(state->Conversion.Record, state->Context);
        }
        // The unwinder's search decides the rest (HookedPersonality).
        BeginRaiseCapture(capture, e);
    } catch (...) {
        // The reporter's trouble stays out of the application's raise.
    }
    state->Analysing = 0;
}

_Unwind_Reason_Code HookedUnwindRaise(_Unwind_Exception* e) {
    AnalyseUnwindRaise(e);
    const _Unwind_Reason_Code result = originalUnwindRaise(e);
    // Back here only when the search found no handler (or could not search).
    FinishRaiseCapture(e, kNotHandled);
    return result;
}

}  // namespace

// The C++ personality routine of every frame the unwinder asks: when the
// search phase finds the handler of a raise being captured, the capture
// learns which frame it is. The personality is asked for every frame with
// handlers or clean-ups in both phases: its entry goes straight on unless
// it is asked in the search phase.
extern "C" {
void* tarnixOriginalPersonality = nullptr;
void TarnixPersonalityEntry();

__attribute__((used)) _Unwind_Reason_Code TarnixSearchPersonality(int version, _Unwind_Action actions,
                                                                  _Unwind_Exception_Class exceptionClass,
                                                                  _Unwind_Exception* e, _Unwind_Context* frame) {
    const _Unwind_Reason_Code result = reinterpret_cast<TPersonality>(tarnixOriginalPersonality)(
        version, actions, exceptionClass, e, frame);
    if (result == _URC_HANDLER_FOUND) FinishRaiseCapture(e, ClassifyHandler(e, frame));
    return result;
}
}

__asm__(".text\n"
        ".globl _TarnixPersonalityEntry\n"
        "_TarnixPersonalityEntry:\n"
        "\ttestl $1, 8(%esp)\n"  // _UA_SEARCH_PHASE in the actions
        "\tjnz _TarnixSearchPersonality\n"
        "\tjmp *_tarnixOriginalPersonality\n");
static_assert(_UA_SEARCH_PHASE == 1);

namespace {

// Every thrown object is freed here: its raises are forgotten, so that an
// object made later at the same address counts as a new one.
void HookedFreeException(void* object) noexcept {
    ForgetRaise(object);
    originalFreeException(object);
}

template <class F>
void* CodeAddress(F* f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

void InstallRaiseHooks() {
    using TRethrowException = void (*)(std::exception_ptr);
    HookProcedure(&abi::__cxa_free_exception, &HookedFreeException, "__cxa_free_exception", originalFreeException);
    HookProcedureEx(CodeAddress(&__gxx_personality_v0), CodeAddress(&TarnixPersonalityEntry), "__gxx_personality_v0",
                    &tarnixOriginalPersonality);
    HookProcedure(&_Unwind_RaiseException, &HookedUnwindRaise, "_Unwind_RaiseException", originalUnwindRaise);
    HookProcedureEx(CodeAddress(&abi::__cxa_throw), CodeAddress(&TarnixCxaThrowEntry), "__cxa_throw",
                    &tarnixOriginalCxaThrow);
    HookProcedureEx(CodeAddress(&abi::__cxa_rethrow), CodeAddress(&TarnixCxaRethrowEntry), "__cxa_rethrow",
                    &tarnixOriginalCxaRethrow);
    HookProcedureEx(CodeAddress(static_cast<TRethrowException>(&std::rethrow_exception)),
                    CodeAddress(&TarnixRethrowExceptionEntry), "std::rethrow_exception",
                    &tarnixOriginalRethrowException);
}

void AnalyzeRaise(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments) {
    if (code != kLanguageExceptionCode || flags != 1 || argumentCount < 7 || !arguments) return;
    TThreadExceptionState* state = CurrentThreadState();
    if (!state) return;
    TRaiseSite site;
    site.Kind = TRaiseKind::Throw;
    site.ReturnAddress = static_cast<std::uint32_t>(arguments[0]);
    site.Object = reinterpret_cast<const void*>(arguments[1]);
    site.Ebx = static_cast<std::uint32_t>(arguments[2]);
    site.Esi = static_cast<std::uint32_t>(arguments[3]);
    site.Edi = static_cast<std::uint32_t>(arguments[4]);
    site.Ebp = static_cast<std::uint32_t>(arguments[5]);
    site.Esp = static_cast<std::uint32_t>(arguments[6]);
    const auto* type = argumentCount >= kLanguageRaiseArguments ? reinterpret_cast<const std::type_info*>(arguments[7])
                                                                 : nullptr;
    const TExceptionObject object{site.Object, type};
    RecordRaise(*state, site, object);
    RecordLastException(object, site.ReturnAddress, true);
    NoteRaise(object.Object, site.ReturnAddress, true, true);
}

void Bugbeacon_CallGeneralRaise(DWORD code, DWORD flags, DWORD argumentCount, std::uintptr_t raiseFrame,
                                const ULONG_PTR* arguments) {
    TLastErrorKeeper lastError;
    if (TThreadExceptionState* state = CurrentThreadState()) state->RaiseFrame = static_cast<std::uint32_t>(raiseFrame);
    if (IsBugbeaconInstalled()) AnalyzeRaise(code, flags, argumentCount, arguments);
    if (IsDeferringToMainModule()) {
        if (auto* forward = MainModuleEntry<decltype(Bugbeacon_CallGeneralRaise)>("Bugbeacon_CallGeneralRaise"))
            forward(code, flags, argumentCount, raiseFrame, arguments);
    }
}
