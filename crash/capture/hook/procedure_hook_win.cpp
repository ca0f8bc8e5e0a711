// Procedure entry hooks, the jump writer and the routine size.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/hook/code_memory_win.h"
#include "crash/capture/hook/hook_registries_win.h"
#include "crash/capture/hook/insn_length.h"
#include "crash/capture/hook/trampoline.h"
#include "crash/capture/hook/trampoline_memory_win.h"
#include "crash/capture/process_memory_win.h"

namespace hook {
namespace {

struct TProcedureHook {
    void* Target = nullptr;
    void* Trampoline = nullptr;
    std::size_t TrampolineSize = 0;
    std::unique_ptr<std::uint8_t[]> Saved;  // the displaced original bytes
    std::size_t Displaced = 0;
};

// Changed at start-up and shut-down; the lock only keeps a stray late call
// from another thread harmless.
std::mutex lock;
std::vector<TProcedureHook>* procedureHooks = nullptr;

std::vector<TProcedureHook>& Hooks() {
    if (!procedureHooks) procedureHooks = new std::vector<TProcedureHook>;
    return *procedureHooks;
}

TProcedureHook* FindHook(void* target) {
    for (TProcedureHook& h : Hooks())
        if (h.Target == target) return &h;
    return nullptr;
}

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

struct EHookFailed {};

void* Install(void* target, void* replacement) {
    if (TProcedureHook* existing = FindHook(target)) return existing->Trampoline;
    if (target == replacement) throw EHookFailed{};

    std::uint8_t entry[kMaxDisplaced];
    const std::size_t readable = ReadableExtent(target, sizeof entry);
    std::memcpy(entry, target, readable);
    TTrampolinePlan plan;
    if (PlanTrampoline(entry, readable, plan) != TTrampolineError::None) throw EHookFailed{};

    TProcedureHook hook;
    hook.Target = target;
    hook.TrampolineSize = plan.Size;
    hook.Displaced = plan.Displaced;
    hook.Saved.reset(new std::uint8_t[plan.Displaced]);
    std::memcpy(hook.Saved.get(), entry, plan.Displaced);
    Hooks().reserve(Hooks().size() + 1);  // nothing may fail once the entry is patched

    std::unique_ptr<void, void (*)(void*)> slot(AllocateTrampoline(plan.Size), &FreeTrampoline);
    if (!slot) throw EHookFailed{};
    const std::vector<std::uint8_t> code = BuildTrampoline(entry, plan, Address(target), Address(slot.get()));
    std::memcpy(slot.get(), code.data(), code.size());
    FlushInstructionCache(GetCurrentProcess(), slot.get(), code.size());

    const auto jump = RelativeJump(Address(target), Address(replacement));
    if (!WriteMem(target, jump.data(), jump.size())) throw EHookFailed{};
    hook.Trampoline = slot.release();
    Hooks().push_back(std::move(hook));
    return Hooks().back().Trampoline;
}

bool Remove(void* target) {
    TProcedureHook* hook = FindHook(target);
    if (!hook) return false;
    // Without the original bytes back the entry still leads to the
    // replacement, which needs its trampoline: keep both.
    if (!WriteMem(hook->Target, hook->Saved.get(), hook->Displaced)) return false;
    FreeTrampoline(hook->Trampoline);
    Hooks().erase(Hooks().begin() + (hook - Hooks().data()));
    return true;
}

}  // namespace

void CreateProcedureHooks() {
    std::lock_guard guard(lock);
    Hooks();
}

void UnhookAllProcedures() {
    std::lock_guard guard(lock);
    if (!procedureHooks) return;
    // Latest first: a later hook may sit on code an earlier one owns.
    while (!procedureHooks->empty()) {
        TProcedureHook& last = procedureHooks->back();
        if (WriteMem(last.Target, last.Saved.get(), last.Displaced)) FreeTrampoline(last.Trampoline);
        procedureHooks->pop_back();
    }
    delete procedureHooks;
    procedureHooks = nullptr;
}

}  // namespace hook

void* HookProcedureEx(void* target, void* replacement, std::string_view displayName) {
    target = ResolveImportThunk(target);
    replacement = ResolveImportThunk(replacement);
    // A jump to nowhere would only move the crash to the first call.
    if (!target || !replacement) throw EProcNull(hook::NullProcedureText(displayName));
    if (hook::IsWin9xPlatform() && reinterpret_cast<std::uintptr_t>(target) >= 0x80000000u)
        throw ESharedArea(hook::SharedAreaText(ModuleFileNameOf(target)));
    try {
        std::lock_guard guard(hook::lock);
        return hook::Install(target, replacement);
    } catch (...) {
        throw EHookingError(hook::CannotHookText(displayName));
    }
}

bool UnhookProcedure(void* target) {
    target = ResolveImportThunk(target);
    std::lock_guard guard(hook::lock);
    return hook::procedureHooks && hook::Remove(target);
}

bool JumpToMem(void* at, void* destination) {
    const auto jump = hook::RelativeJump(hook::Address(at), hook::Address(destination));
    return WriteMem(at, jump.data(), jump.size());
}

std::size_t GetFunctionSize(const void* address, std::size_t maxLength) {
    if (maxLength == 0) return 0;
    // An instruction that starts just before the limit may end past it.
    const std::size_t readable = ReadableExtent(address, maxLength + 15);
    return hook::RoutineSize(static_cast<const std::uint8_t*>(address), readable, maxLength);
}
