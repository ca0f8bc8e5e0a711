// Collects the return addresses of its own chain of calls (one of them
// through a library known only by its exports) and prints what the memory
// manager's entry point writes for them, before the reporter is started
// and after, under several flags. check_trace.py compares the text with
// the program's DWARF twin.
//   fastmm_trace_probe
// Output lines: "MODULE\t<handle>", "FRAME\t<address>" per entry of the
// array, "TRACE\t<case>\t<text in hexadecimal>".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "crash/capture/callstack/memory_manager_trace_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"

#define TRACE_LINK __attribute__((noipa))

namespace {

// The chain's return addresses, innermost first, then an address in the
// program's headers (its module, but no code).
constexpr int kFrames = 6;
std::uint32_t frames[kFrames];

void Print(const char* name, const std::uint32_t* addresses, std::uint32_t maxDepth, bool libraries, bool packages,
           bool offset) {
    static char buffer[64 * 257 + 512];
    std::memset(buffer, '#', sizeof buffer);
    const char* end = FastMM_LogStackTrace(addresses, maxDepth, buffer, libraries, packages, offset);
    std::printf("TRACE\t%s\t", name);
    for (const char* p = buffer; p < end; ++p) std::printf("%02X", static_cast<unsigned char>(*p));
    std::printf("\n");
    if (*end != '#') std::printf("TERMINATED\t%s\n", name);
}

}  // namespace

using TCallBack = int (*)(void*);
using TExportsCallBack = int (*)(TCallBack, void*);

// Follows the frame pointers (every module here keeps them) out of the
// chain: each frame holds the caller's frame, then the return address.
TRACE_LINK void Collect() {
    auto* frame = static_cast<std::uint32_t*>(__builtin_frame_address(0));
    for (int i = 0; i < kFrames - 1; ++i) {
        frames[i] = frame[1];
        frame = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(frame[0]));
    }
    frames[kFrames - 1] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))) + 0x41;
}

TRACE_LINK int TraceCallBack(void* argument) {
    Collect();
    return *static_cast<int*>(argument) + 1;
}

class TTraceWorker {
public:
    explicit TTraceWorker(TExportsCallBack through) : through_(through) {}
    TRACE_LINK int Run(int n) {
        const int r = through_(&TraceCallBack, &n);
        return r * 2;
    }

private:
    TExportsCallBack through_;
};

namespace tracer {
TRACE_LINK int Outer(TExportsCallBack through) {
    TTraceWorker worker(through);
    const int r = worker.Run(5);
    return r - 1;
}
}  // namespace tracer

int main() {
    HMODULE dll = LoadLibraryA("callstack_exports.dll");
    auto through = dll ? reinterpret_cast<TExportsCallBack>(reinterpret_cast<void*>(GetProcAddress(dll, "ExportsCallBack"))) : nullptr;
    if (!through) {
        std::fprintf(stderr, "fastmm_trace_probe: no callstack_exports.dll\n");
        return 2;
    }
    volatile int r = tracer::Outer(through);
    std::printf("MODULE\t%08X\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))));
    for (std::uint32_t f : frames) std::printf("FRAME\t%08X\n", static_cast<unsigned>(f));

    Print("not_installed", frames, kFrames, true, true, true);
    if (!StartBugbeacon()) {
        std::fprintf(stderr, "fastmm_trace_probe: the reporter did not start\n");
        return 2;
    }
    Print("zero", frames, 0, true, true, true);
    Print("source_offset", frames, kFrames, false, false, true);
    Print("libraries", frames, kFrames, true, false, false);
    Print("count_two", frames, 2, false, false, false);

    // The array's last two entries lie at the end of a readable page; the
    // page after it cannot be read.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (!pages || !VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old)) return 2;
    auto* tail = reinterpret_cast<std::uint32_t*>(pages + system.dwPageSize) - 2;
    tail[0] = frames[0];
    tail[1] = frames[1];
    Print("unreadable_end", tail, kFrames, true, true, false);

    StopBugbeacon();
    std::printf("RESULT\t%d\n", static_cast<int>(r));
    return 0;
}
