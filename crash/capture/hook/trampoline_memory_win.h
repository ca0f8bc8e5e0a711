#pragma once
// Executable memory for trampolines: small fixed slots carved from pages of
// their own, so that no heap page has to become executable.
#include <cstddef>

namespace hook {

constexpr std::size_t kTrampolineSlot = 64;

// A slot of at least `size` bytes, readable, writable and executable; null
// when `size` exceeds a slot or no memory is left.
void* AllocateTrampoline(std::size_t size);
// Returns a slot that no thread can have reached yet (its hook was never
// written); it is filled with INT3 so that a stale call traps. A published
// trampoline is never returned: a thread may still be inside it.
void FreeTrampoline(void* trampoline);

}  // namespace hook
