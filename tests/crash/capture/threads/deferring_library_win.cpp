// A library that carries the reporter: its own copy of the thread hooks
// patches its own imports and passes every thread event on to the program
// that loaded it.
#include <windows.h>

#include <memory>

#include "crash/capture/hook/beacon_hook_win.h"
#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "rt/handle_win.h"
#include "rt/thread_win.h"
#include "tests/crash/capture/threads/deferring_library.h"

namespace {

// These words go both into the caller's TLibraryThreads and onto the stack of the frame that
// resumes the second thread. A test can then look for them in the stack copy recorded at that
// resumption.
constexpr std::uint32_t kMarker[4] = {0x11B0A701, 0x11B0A702, 0x11B0A703, 0x11B0A704};

TScopedHandle release;
TScopedHandle arrived[3];
// This is the caller's struct, set by LibraryCreateThreads. The threads write their stack bases
// into it, and LibraryReleaseThreads reads the handles from it. It is null until then.
TLibraryThreads* told = nullptr;

void Arrive(int which) {
    using TLimits = void(WINAPI*)(ULONG_PTR*, ULONG_PTR*);
    // Looked up once from kernel32 at run time. If it is missing, low and high stay 0 and so does
    // the recorded base.
    static const auto limits = reinterpret_cast<TLimits>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
    ULONG_PTR low = 0, high = 0;
    if (limits) limits(&low, &high);
    // high is the upper limit of the thread's stack, that is its base. It is cut to 32 bits to fit
    // StackBases.
    told->StackBases[which] = static_cast<std::uint32_t>(high);
    SetEvent(arrived[which].Get());
    // Every thread parks here until LibraryReleaseThreads sets this manual-reset event, which
    // frees all three at once.
    WaitForSingleObject(release.Get(), INFINITE);
}

DWORD WINAPI FirstThread(void*) {
    Arrive(0);
    ExitThread(0);
}

int SecondThread(void*) {
    Arrive(1);
    return 0;
}

// noipa keeps this a real frame of its own. The empty asm that takes marker keeps the array on the
// stack past ResumeThread, so the marker is there when the resumption is recorded.
__attribute__((noipa)) void ResumeWithMarker(HANDLE thread) {
    volatile std::uint32_t marker[4];
    for (int i = 0; i < 4; ++i) marker[i] = kMarker[i];
    ResumeThread(thread);
    __asm__ volatile("" ::"r"(marker) : "memory");
}

}  // namespace

class TLibraryWorker : public TThread {
public:
    TLibraryWorker() {}

protected:
    void Execute() override { Arrive(2); }
};

namespace {
std::unique_ptr<TLibraryWorker> worker;
}

extern "C" __declspec(dllexport) int LibraryStart() {
    BeaconHookInit();
    SetBugbeaconInstalled(true);
    ComputeDeferral();
    RegisterMainThread();
    InstallThreadHooks();
    return IsDeferringToMainModule() ? 1 : 0;
}

extern "C" __declspec(dllexport) void LibraryCreateThreads(TLibraryThreads* threads) {
    told = threads;
    std::copy(kMarker, kMarker + 4, threads->Marker);
    release.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    for (auto& a : arrived) a.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));

    threads->Handles[0] = CreateThread(nullptr, 0, &FirstThread, nullptr, 0, &threads->Ids[0]);
    // Created suspended so that the resumption happens in ResumeWithMarker's frame, on this
    // thread.
    threads->Handles[1] = BeginThread(&SecondThread, nullptr, CREATE_SUSPENDED, &threads->Ids[1]);
    ResumeWithMarker(threads->Handles[1]);
    worker = std::make_unique<TLibraryWorker>();
    threads->Ids[2] = worker->ThreadID();
    threads->Handles[2] = worker->Handle();
    worker->Start();
    // Returns only once all three threads have stored their stack base and parked, so the caller
    // can look up their records.
    for (auto& a : arrived) WaitForSingleObject(a.Get(), INFINITE);
}

extern "C" __declspec(dllexport) void LibraryReleaseThreads() {
    SetEvent(release.Get());
    // Only the first two handles are waited on and closed here. The third was taken from worker,
    // which is destroyed after them.
    for (int i = 0; i < 2; ++i) {
        WaitForSingleObject(told->Handles[i], INFINITE);
        CloseHandle(told->Handles[i]);
    }
    worker.reset();
}

extern "C" __declspec(dllexport) void LibraryStop() {
    FreeThreadRegistry();
    SetBugbeaconInstalled(false);
    BeaconHookDone();
}
