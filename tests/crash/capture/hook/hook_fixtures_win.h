#pragma once
// Small routines with exactly the entry code the hook tests need, written in
// assembly so that the compiler cannot reshape them, and helpers to look at
// code bytes.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
// test ecx,ecx; jz; js; ...: two short conditional branches in the first
// 6 bytes. 0 -> 100, negative -> -1, else x + 1. The two labels are where
// the branches lead: for a zero and for a negative argument.
int __attribute__((fastcall)) ShortBranchTarget(int x);
void ShortBranchZero();
void ShortBranchNegative();
// test ecx,ecx; pause; js; ...: a hook displaces 6 bytes, with instructions
// at 2 and 4, the slow pause and a short branch out, where a thread that
// calls it often is often found. Negative -> -1, else x + 1; every call adds
// one to CountedCalls.
int __attribute__((fastcall)) CountedTarget(int x);
extern volatile long CountedCalls;
// Where a thread made to run in a routine of its own returns to: stores EAX
// in ParkedResult and ends the thread.
void ParkedReturn();
extern volatile int ParkedResult;
// test ecx,ecx; jnz rel32; ...: 0 -> 7, else x + 2.
int __attribute__((fastcall)) NearBranchTarget(int x);
// x * 3, and a jmp [pointer] thunk that leads to it.
int ThunkedTarget(int x);
int ThunkToTarget(int x);
// xor eax,eax; ret, followed at once by NextRoutine (returns 5): too short
// to take a 5-byte jump.
int TinyRoutine();
int NextRoutine();
// push ebp; mov ebp,esp; mov dword [ebp-4],0; leave; ret: 12 bytes.
int SizedRoutine();
}

namespace fixtures {

inline std::vector<std::uint8_t> Snapshot(const void* code, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(code);
    return std::vector<std::uint8_t>(p, p + size);
}

template <class F>
void* Code(F* f) {
    return reinterpret_cast<void*>(f);
}

// Where the 5-byte relative jump at `at` leads; null when there is none.
inline void* JumpDestination(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    if (p[0] != 0xE9) return nullptr;
    std::int32_t rel;
    std::memcpy(&rel, p + 1, 4);
    return const_cast<std::uint8_t*>(p) + 5 + rel;
}

// A page of fresh memory with the given protection, released at the end.
class TPages {
public:
    explicit TPages(std::size_t count, DWORD protect = PAGE_READWRITE, DWORD type = MEM_COMMIT | MEM_RESERVE)
        : base_(static_cast<std::uint8_t*>(VirtualAlloc(nullptr, count * 4096, type, protect))) {}
    ~TPages() { VirtualFree(base_, 0, MEM_RELEASE); }
    TPages(const TPages&) = delete;
    std::uint8_t* operator[](std::size_t page) const { return base_ + page * 4096; }
    std::uint8_t* Base() const { return base_; }

private:
    std::uint8_t* base_;
};

inline DWORD Protection(const void* p) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(p, &info, sizeof info);
    return info.Protect;
}

}  // namespace fixtures
