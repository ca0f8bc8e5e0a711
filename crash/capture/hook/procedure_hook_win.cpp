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
#include "crash/capture/hook/thread_freeze_win.h"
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
    TTrampolinePlan Plan;
};

// Hooks may be made and undone from any thread; taken before the code-write
// lock, never after it.
std::mutex lock;
std::vector<TProcedureHook>* procedureHooks = nullptr;
// Unhooked procedures with their trampolines, kept to the end of the
// process: a thread may still be inside a trampoline, or inside a
// replacement that will call one. Hooking the same code again takes its
// trampoline back, so that hooking and unhooking over and over costs no
// memory.
std::vector<TProcedureHook>* retiredHooks = nullptr;

std::vector<TProcedureHook>& Hooks() {
    if (!procedureHooks) procedureHooks = new std::vector<TProcedureHook>;
    return *procedureHooks;
}

std::vector<TProcedureHook>& Retired() {
    if (!retiredHooks) retiredHooks = new std::vector<TProcedureHook>;
    return *retiredHooks;
}

TProcedureHook* FindHook(void* target) {
    for (TProcedureHook& h : Hooks())
        if (h.Target == target) return &h;
    return nullptr;
}

// A trampoline built for the same entry bytes at the same place holds the
// very code a new one would.
TProcedureHook* FindRetired(void* target, const std::uint8_t* entry, std::size_t displaced) {
    for (TProcedureHook& h : Retired())
        if (h.Target == target && h.Displaced == displaced && std::memcmp(h.Saved.get(), entry, displaced) == 0)
            return &h;
    return nullptr;
}

std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

struct EHookFailed {};

void* Install(void* target, void* replacement, void** original) {
    if (TProcedureHook* existing = FindHook(target)) {
        if (original) std::memcpy(original, &existing->Trampoline, sizeof(void*));
        return existing->Trampoline;
    }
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
    hook.Plan = plan;
    hook.Saved.reset(new std::uint8_t[plan.Displaced]);
    std::memcpy(hook.Saved.get(), entry, plan.Displaced);
    Hooks().reserve(Hooks().size() + 1);  // nothing may fail once the entry is patched

    TProcedureHook* retired = FindRetired(target, entry, plan.Displaced);
    // A fresh slot no thread has seen yet may go back if the write fails.
    std::unique_ptr<void, void (*)(void*)> fresh(nullptr, &FreeTrampoline);
    void* trampoline;
    if (retired) {
        trampoline = retired->Trampoline;
    } else {
        fresh.reset(AllocateTrampoline(plan.Size));
        if (!fresh) throw EHookFailed{};
        const std::vector<std::uint8_t> code = BuildTrampoline(entry, plan, Address(target), Address(fresh.get()));
        std::memcpy(fresh.get(), code.data(), code.size());
        FlushInstructionCache(GetCurrentProcess(), fresh.get(), code.size());
        trampoline = fresh.get();
    }

    const auto jump = RelativeJump(Address(target), Address(replacement));
    bool written;
    {
        const auto writing = LockCodeWrites();
        TThreadFreeze freeze;
        // No throwing while the others are held: a throw allocates.
        written = WriteCode(target, jump.data(), jump.size());
        if (written) {
            freeze.MoveInstructionPointers(
                [&](std::uint32_t ip) { return IpAfterHook(plan, Address(target), Address(trampoline), ip); });
            if (original) std::memcpy(original, &trampoline, sizeof trampoline);
        }
    }
    if (!written) throw EHookFailed{};
    fresh.release();
    hook.Trampoline = trampoline;
    if (retired) Retired().erase(Retired().begin() + (retired - Retired().data()));
    Hooks().push_back(std::move(hook));
    return trampoline;
}

// Under a freeze: puts the original bytes back and moves the threads out of
// the trampoline.
bool Restore(TThreadFreeze& freeze, const TProcedureHook& hook) {
    if (!WriteCode(hook.Target, hook.Saved.get(), hook.Displaced)) return false;
    freeze.MoveInstructionPointers([&](std::uint32_t ip) {
        return IpAfterUnhook(hook.Saved.get(), hook.Plan, Address(hook.Target), Address(hook.Trampoline), ip);
    });
    return true;
}

bool Remove(void* target) {
    TProcedureHook* hook = FindHook(target);
    if (!hook) return false;
    Retired().reserve(Retired().size() + 1);
    {
        const auto writing = LockCodeWrites();
        TThreadFreeze freeze;
        // Without the original bytes back the entry still leads to the
        // replacement, which needs its trampoline: the hook stays.
        if (!Restore(freeze, *hook)) return false;
    }
    Retired().push_back(std::move(*hook));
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
    std::vector<TProcedureHook>& hooks = *procedureHooks;
    Retired().reserve(Retired().size() + hooks.size());
    if (!hooks.empty()) {
        const auto writing = LockCodeWrites();
        TThreadFreeze freeze;
        // Latest first: a later hook may sit on code an earlier one owns,
        // and a thread moved out of its trampoline may land in another's.
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) Restore(freeze, *it);
    }
    // Even where the bytes could not go back, the trampoline stays: the
    // entry still leads to a replacement that may call it.
    for (TProcedureHook& h : hooks) Retired().push_back(std::move(h));
    delete procedureHooks;
    procedureHooks = nullptr;
}

}  // namespace hook

void* HookProcedureEx(void* target, void* replacement, std::string_view displayName, void** original) {
    target = ResolveImportThunk(target);
    replacement = ResolveImportThunk(replacement);
    // A jump to nowhere would only move the crash to the first call.
    if (!target || !replacement) throw EProcNull(hook::NullProcedureText(displayName));
    if (hook::IsWin9xPlatform() && reinterpret_cast<std::uintptr_t>(target) >= 0x80000000u)
        throw ESharedArea(hook::SharedAreaText(ModuleFileNameOf(target)));
    try {
        std::lock_guard guard(hook::lock);
        return hook::Install(target, replacement, original);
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
    const auto writing = hook::LockCodeWrites();
    hook::TThreadFreeze freeze;
    return hook::WriteCode(at, jump.data(), jump.size());
}

std::size_t GetFunctionSize(const void* address, std::size_t maxLength) {
    if (maxLength == 0) return 0;
    // An instruction that starts just before the limit may end past it.
    const std::size_t readable = ReadableExtent(address, maxLength + 15);
    return hook::RoutineSize(static_cast<const std::uint8_t*>(address), readable, maxLength);
}
