#include "crash/capture/hook/trampoline_memory_win.h"

#include <windows.h>

#include <cstring>
#include <mutex>

namespace hook {
namespace {

constexpr std::size_t kPage = 4096;

std::mutex lock;
unsigned char* freeSlots = nullptr;

// A free slot links to the next one through its last bytes, leaving INT3 at
// its start.
unsigned char*& NextOf(unsigned char* slot) {
    return *reinterpret_cast<unsigned char**>(slot + kTrampolineSlot - sizeof(unsigned char*));
}

void Release(unsigned char* slot) {
    std::memset(slot, 0xCC, kTrampolineSlot);
    NextOf(slot) = freeSlots;
    freeSlots = slot;
}

// Pages are never given back: a process hooks a few dozen procedures at most.
bool AddPage() {
    void* page = VirtualAlloc(nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!page) return false;
    auto* bytes = static_cast<unsigned char*>(page);
    for (std::size_t at = kPage; at >= kTrampolineSlot; at -= kTrampolineSlot) Release(bytes + at - kTrampolineSlot);
    return true;
}

}  // namespace

void* AllocateTrampoline(std::size_t size) {
    if (size == 0 || size > kTrampolineSlot) return nullptr;
    std::lock_guard guard(lock);
    if (!freeSlots && !AddPage()) return nullptr;
    unsigned char* slot = freeSlots;
    freeSlots = NextOf(slot);
    std::memset(slot, 0xCC, kTrampolineSlot);
    return slot;
}

void FreeTrampoline(void* trampoline) {
    if (!trampoline) return;
    std::lock_guard guard(lock);
    Release(static_cast<unsigned char*>(trampoline));
    FlushInstructionCache(GetCurrentProcess(), trampoline, kTrampolineSlot);
}

}  // namespace hook
