#include "crash/capture/intercept/thread_state_win.h"

#include <mutex>
#include <new>

#include "crash/capture/intercept/last_error_win.h"

namespace {

DWORD slot = TLS_OUT_OF_INDEXES;
std::once_flag slotOnce;

// Blocks are carved from chunks of committed pages and kept on a free list;
// a spin lock guards the list, since a block may be taken inside a vectored
// handler where no other lock is safe to wait for.
constexpr std::size_t kBlockBytes = (sizeof(TThreadExceptionState) + 63) & ~std::size_t{63};
constexpr std::size_t kChunkBytes = 64 * 1024;
static_assert(kBlockBytes <= kChunkBytes);

struct TFreeBlock {
    TFreeBlock* Next;
};
std::atomic_flag poolLock = ATOMIC_FLAG_INIT;
TFreeBlock* freeBlocks = nullptr;
std::atomic<int> inUse{0};

class TPoolGuard {
public:
    TPoolGuard() {
        while (poolLock.test_and_set(std::memory_order_acquire)) Sleep(0);
    }
    ~TPoolGuard() { poolLock.clear(std::memory_order_release); }
};

void* TakeBlock() {
    TPoolGuard guard;
    if (!freeBlocks) {
        auto* chunk = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, kChunkBytes, MEM_COMMIT | MEM_RESERVE,
                                                              PAGE_READWRITE));
        if (!chunk) return nullptr;
        for (std::size_t at = 0; at + kBlockBytes <= kChunkBytes; at += kBlockBytes) {
            auto* b = reinterpret_cast<TFreeBlock*>(chunk + at);
            b->Next = freeBlocks;
            freeBlocks = b;
        }
    }
    TFreeBlock* b = freeBlocks;
    freeBlocks = b->Next;
    ++inUse;
    return b;
}

void GiveBlock(void* block) {
    TPoolGuard guard;
    auto* b = static_cast<TFreeBlock*>(block);
    b->Next = freeBlocks;
    freeBlocks = b;
    --inUse;
}

// The slot's value, read from the thread information block when it is one
// of the first 64 (TlsGetValue would clear the last error).
void* SlotValue() {
    if (slot < 64) {
        void* value;
        __asm__ volatile("movl %%fs:(,%1,4), %0" : "=r"(value) : "r"(0xE10 / 4 + slot));
        return value;
    }
    TLastErrorKeeper lastError;
    return TlsGetValue(slot);
}

// Gives a thread's block back when the thread ends.
void NTAPI ThreadStateCallback(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_DETACH || slot == TLS_OUT_OF_INDEXES) return;
    void* block = SlotValue();
    if (!block) return;
    {
        TLastErrorKeeper lastError;
        TlsSetValue(slot, nullptr);
    }
    static_cast<TThreadExceptionState*>(block)->~TThreadExceptionState();
    GiveBlock(block);
}

}  // namespace

// A TLS callback of the module: the system calls it at every thread's end.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK tarnixThreadStateCallback =
    ThreadStateCallback;

bool CreateThreadStates() {
    std::call_once(slotOnce, [] { slot = TlsAlloc(); });
    return slot != TLS_OUT_OF_INDEXES;
}

TThreadExceptionState* PeekThreadState() {
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<TThreadExceptionState*>(SlotValue());
}

int ThreadStatesInUse() { return inUse.load(); }

TThreadExceptionState* CurrentThreadState() {
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    if (auto* state = static_cast<TThreadExceptionState*>(SlotValue())) return state;
    TLastErrorKeeper lastError;
    TThreadExceptionState* state = nullptr;
    if (void* block = TakeBlock()) {
        state = new (block) TThreadExceptionState;
        state->Context.ContextFlags = 0;
        state->Conversion.Context.ContextFlags = 0;
        if (!TlsSetValue(slot, state)) {
            state->~TThreadExceptionState();
            GiveBlock(block);
            state = nullptr;
        }
    }
    return state;
}
