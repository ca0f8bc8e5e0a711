// The freeze watchdog in a program that carries the reporter: real windows
// of the main thread (and of a helper thread), blocked by sleeping, with an
// observer in place of the exception flow.
#include "crash/capture/flow/application_kind_win.h"
#include "crash/capture/freeze/freeze_watchdog_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "crash/capture/exception_manager_win.h"
#include "crash/capture/intercept/reporter_startup_win.h"
#include "crash/capture/stack_snapshot_win.h"
#include "crash/capture/threads/thread_hooks_win.h"
#include "crash/report/options_win.h"
#include "rt/handle_win.h"

namespace {

// Takes the place of the exception flow whenever no recorder does, so that
// a report never shows a dialog.
void IgnoreHandoff(const TExceptionHandoff&) {}

class TReporterStarted : public ::testing::Environment {
public:
    void SetUp() override {
        SetHandoffObserver(&IgnoreHandoff);
        ASSERT_TRUE(StartBugbeacon());
    }
    void TearDown() override { EXPECT_TRUE(StopBugbeacon()); }
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TReporterStarted);

// The stored FreezeMessage, in the program's code page.
const char kFreezeMessage[] = "Приложение не отвечает (тест).";

// Limit of every wait for something that must happen; reaching it fails
// the test, it measures nothing.
constexpr DWORD kPatience = 15000;

// --- Windows that count the watchdog's probes -------------------------------

const char kWindowClass[] = "TarnixFreezeTestWindow";

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NULL)
        if (auto* probes = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrA(window, GWLP_USERDATA))) ++*probes;
    return DefWindowProcA(window, message, w, l);
}

class TTestWindow {
public:
    TTestWindow(DWORD style, DWORD exStyle = 0, HWND owner = nullptr) {
        static const ATOM registered = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = CountingWindowProc;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = kWindowClass;
            return RegisterClassA(&c);
        }();
        (void)registered;
        window_ = CreateWindowExA(exStyle, kWindowClass, "freeze test", style, 10, 10, 200, 120, owner, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&probes_));
    }
    ~TTestWindow() { Destroy(); }
    TTestWindow(const TTestWindow&) = delete;
    TTestWindow& operator=(const TTestWindow&) = delete;

    HWND Get() const { return window_; }
    int Probes() const { return probes_.load(); }
    void Destroy() {
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
    std::atomic<int> probes_{0};
};

constexpr DWORD kAppWindow = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// Answers the calling thread's messages until `done` holds; false when it
// did not come within kPatience.
bool PumpUntil(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > kPatience) return false;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Answers the calling thread's messages for a while.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start >= milliseconds; });
}

// --- What reaches the exception manager -------------------------------------

struct TSeenFreeze {
    std::string ClassName, Message;
    DWORD ThreadId = 0;
    std::uintptr_t Address = 0;
    bool ReturnAddress = true;
    THandledKind Handled = hkSafeCall;
    TCallerMode Mode = cmWebRequest;
    HMODULE Module = nullptr;
    bool HasContext = false;
    DWORD Eip = 0, Esp = 0;
    DWORD ReportingThread = 0;
    std::uint32_t SnapshotSize = 0;
    DWORD SnapshotThread = 0;
    // The snapshot is the stopped thread's stack as it is in memory.
    bool SnapshotIsLiveStack = false;
    // The snapshot holds the return address of the blocked function.
    bool SnapshotHoldsBlockedCaller = false;
};

// The return address of the function in which the main thread blocks.
std::atomic<std::uint32_t> blockedCaller{0};

class THandoffRecorder {
public:
    THandoffRecorder() : seen_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        SetHandoffObserver([this](const TExceptionHandoff& h) { Record(h); });
    }
    ~THandoffRecorder() { SetHandoffObserver(&IgnoreHandoff); }
    std::vector<TSeenFreeze> Taken() const {
        std::lock_guard guard(lock_);
        return taken_;
    }
    std::size_t Count() const { return Taken().size(); }
    HANDLE SeenEvent() const { return seen_.Get(); }

private:
    void Record(const TExceptionHandoff& h) {
        TSeenFreeze s;
        s.ClassName = ExceptionClassName(h.Object);
        s.Message = ExceptionMessage(h.Object);
        s.ThreadId = h.ThreadId;
        s.Address = h.Address;
        s.ReturnAddress = h.ReturnAddress;
        s.Handled = h.Handled;
        s.Mode = h.Mode;
        s.Module = h.Module;
        s.ReportingThread = GetCurrentThreadId();
        s.SnapshotSize = h.SnapshotSize;
        if (h.Context) {
            s.HasContext = true;
            s.Eip = h.Context->Eip;
            s.Esp = h.Context->Esp;
        }
        {
            TStackSnapshotLock lock;
            if (const TStackSnapshot* snapshot = lock.Snapshot()) {
                s.SnapshotThread = snapshot->ThreadId;
                // The stopped thread cannot have changed its stack since.
                if (s.Esp && snapshot->Size == h.SnapshotSize && h.SnapshotSize)
                    s.SnapshotIsLiveStack =
                        std::memcmp(snapshot->Buffer, reinterpret_cast<const void*>(std::uintptr_t{s.Esp}),
                                    snapshot->Size) == 0;
                const std::uint32_t caller = blockedCaller.load();
                for (std::uint32_t i = 0; caller && i + 4 <= snapshot->Size; i += 4) {
                    std::uint32_t word;
                    std::memcpy(&word, snapshot->Buffer + i, 4);
                    if (word == caller) s.SnapshotHoldsBlockedCaller = true;
                }
            }
        }
        {
            std::lock_guard guard(lock_);
            taken_.push_back(s);
        }
        SetEvent(seen_.Get());
    }

    mutable std::mutex lock_;
    std::vector<TSeenFreeze> taken_;
    TScopedHandle seen_;
};

// Blocks the calling thread (no messages answered) until `until` is set or
// the time passes.
__attribute__((noinline)) void BlockThread(HANDLE until, DWORD milliseconds) {
    blockedCaller.store(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
    if (until)
        WaitForSingleObject(until, milliseconds);
    else
        Sleep(milliseconds);
    __asm__ volatile("" ::: "memory");
}

// Blocks until the recorder has seen `count` hand-offs in all.
void BlockUntilReported(const THandoffRecorder& recorder, std::size_t count) {
    while (recorder.Count() < count) {
        const DWORD start = GetTickCount();
        BlockThread(recorder.SeenEvent(), kPatience);
        if (GetTickCount() - start >= kPatience) return;
    }
}

std::uint32_t StackBaseOfMainThread() {
    std::uint32_t base;
    __asm__ volatile("movl %%fs:4, %0" : "=r"(base));
    return base;
}

// The watchdog is probing `window` once it has received a probe.
void WaitUntilProbed(const TTestWindow& window) {
    const int before = window.Probes();
    ASSERT_TRUE(PumpUntil([&] { return window.Probes() > before; }));
}

// --- The cases --------------------------------------------------------------

TEST(FreezeWatchdog, BlockedMainWindowIsReportedOnceAsTheMainThread) {
    THandoffRecorder recorder;
    TTestWindow window(kAppWindow);
    WaitUntilProbed(window);

    // Blocked past the report, and on for less than a further time-out.
    BlockUntilReported(recorder, 1);
    BlockThread(nullptr, 500);
    WaitUntilProbed(window);
    PumpFor(300);

    const std::vector<TSeenFreeze> taken = recorder.Taken();
    ASSERT_EQ(taken.size(), 1u);
    const TSeenFreeze& s = taken[0];
    EXPECT_EQ(s.ClassName, "EFrozenApplication");
    EXPECT_EQ(s.Message, kFreezeMessage);
    EXPECT_EQ(s.ThreadId, GetCurrentThreadId());
    EXPECT_EQ(s.ReportingThread, FreezeWatchdogThreadId());
    EXPECT_FALSE(s.ReturnAddress);
    EXPECT_EQ(s.Handled, hkOrdinary);
    EXPECT_EQ(s.Mode, cmThreadWrapper);
    EXPECT_EQ(s.Module, GetModuleHandleA(nullptr));
    ASSERT_TRUE(s.HasContext);
    EXPECT_NE(s.Eip, 0u);
    EXPECT_NE(s.Esp, 0u);
    EXPECT_EQ(s.Address, s.Eip);
    // Where the main thread waits: code of a loaded module.
    HMODULE module = nullptr;
    EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<const char*>(std::uintptr_t{s.Eip}), &module));
    // Its stack: below the main thread's base, copied as it was.
    EXPECT_LT(s.Esp, StackBaseOfMainThread());
    EXPECT_EQ(s.SnapshotThread, GetCurrentThreadId());
    EXPECT_EQ(s.SnapshotSize, StackBaseOfMainThread() - s.Esp);
    EXPECT_TRUE(s.SnapshotIsLiveStack);
    EXPECT_TRUE(s.SnapshotHoldsBlockedCaller);
}

TEST(FreezeWatchdog, StillBlockedAfterAReportIsReportedAgain) {
    THandoffRecorder recorder;
    TTestWindow window(kAppWindow);
    WaitUntilProbed(window);
    BlockUntilReported(recorder, 2);
    PumpFor(200);
    const std::vector<TSeenFreeze> taken = recorder.Taken();
    ASSERT_EQ(taken.size(), 2u);
    for (const TSeenFreeze& s : taken) {
        EXPECT_EQ(s.ClassName, "EFrozenApplication");
        EXPECT_EQ(s.ThreadId, GetCurrentThreadId());
    }
}

TEST(FreezeWatchdog, BlockagesShorterThanTheTimeoutAreNotReported) {
    THandoffRecorder recorder;
    TTestWindow window(kAppWindow);
    WaitUntilProbed(window);
    // Each answer in between starts the count again.
    for (int i = 0; i < 3; ++i) {
        BlockThread(nullptr, 600);
        PumpFor(600);
    }
    EXPECT_GT(window.Probes(), 3);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(FreezeWatchdog, WindowDestroyedWhileProbedStartsTheCountAgain) {
    THandoffRecorder recorder;
    // The windows belong to a helper thread, which alone can destroy them
    // while it does not answer.
    struct THelper {
        std::atomic<int> w2Probes{0};
        bool firstProbed = false, secondProbed = false;
    } helper;
    TScopedHandle thread(CreateThread(
        nullptr, 0,
        [](void* parameter) WINAPI -> DWORD {
            auto& h = *static_cast<THelper*>(parameter);
            TTestWindow first(kAppWindow);
            const int before = first.Probes();
            h.firstProbed = PumpUntil([&] { return first.Probes() > before; });
            // 750 ms without answers, then the window goes; another takes its
            // place, still without answers for 750 ms: only a count carried
            // over from the first would make a freeze.
            Sleep(750);
            TTestWindow second(kAppWindow);
            first.Destroy();
            Sleep(750);
            h.secondProbed = PumpUntil([&] { return second.Probes() > 0; });
            PumpFor(300);
            return 0;
        },
        &helper, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0; }));
    EXPECT_TRUE(helper.firstProbed);
    EXPECT_TRUE(helper.secondProbed);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(FreezeWatchdog, AWindowMadeAnewIsFoundAndProbed) {
    TTestWindow first(kAppWindow);
    WaitUntilProbed(first);
    first.Destroy();
    TTestWindow second(kAppWindow);
    WaitUntilProbed(second);
}

TEST(FreezeWatchdog, WithoutAVisibleApplicationWindowNothingIsProbed) {
    THandoffRecorder recorder;
    TTestWindow hidden(WS_OVERLAPPEDWINDOW);
    TTestWindow tool(kAppWindow, WS_EX_TOOLWINDOW);
    TTestWindow toolOwned(kAppWindow, WS_EX_TOOLWINDOW, hidden.Get());
    // Longer than the time-out.
    BlockThread(nullptr, 1500);
    PumpFor(300);
    EXPECT_EQ(hidden.Probes() + tool.Probes() + toolOwned.Probes(), 0);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST(FreezeWatchdog, ApplicationWindowRules) {
    TTestWindow plainOwner(kAppWindow);
    TTestWindow toolOwner(kAppWindow, WS_EX_TOOLWINDOW);
    TTestWindow ownedToolOwner(kAppWindow, WS_EX_TOOLWINDOW, plainOwner.Get());
    TTestWindow hiddenOwner(WS_OVERLAPPEDWINDOW);
    TTestWindow ownedHiddenOwner(WS_OVERLAPPEDWINDOW, 0, plainOwner.Get());
    struct Case {
        const char* Name;
        DWORD Style, ExStyle;
        HWND Owner;
        bool Expected;
    } cases[] = {
        {"visible, no owner", kAppWindow, 0, nullptr, true},
        {"hidden", WS_OVERLAPPEDWINDOW, 0, nullptr, false},
        {"tool window", kAppWindow, WS_EX_TOOLWINDOW, nullptr, false},
        {"tool window with the application style", kAppWindow, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, nullptr, true},
        {"owned by an ordinary window", kAppWindow, 0, plainOwner.Get(), false},
        {"owned by a tool window without owner", kAppWindow, 0, toolOwner.Get(), true},
        {"owned by a tool window with an owner", kAppWindow, 0, ownedToolOwner.Get(), false},
        {"owned by a hidden window without owner (the runtime's forms)", kAppWindow, 0, hiddenOwner.Get(), true},
        {"owned by a hidden window with an owner", kAppWindow, 0, ownedHiddenOwner.Get(), false},
    };
    for (const Case& c : cases) {
        TTestWindow window(c.Style, c.ExStyle, c.Owner);
        ASSERT_TRUE(window.Get()) << c.Name;
        EXPECT_EQ(IsApplicationWindow(window.Get()), c.Expected) << c.Name;
    }
}

TEST(FreezeWatchdog, FindsTheProcessApplicationWindowAmongOthers) {
    EXPECT_EQ(FindApplicationWindow(), nullptr);
    TTestWindow hidden(WS_OVERLAPPEDWINDOW);
    TTestWindow tool(kAppWindow, WS_EX_TOOLWINDOW);
    EXPECT_EQ(FindApplicationWindow(), nullptr);
    TTestWindow main(kAppWindow);
    EXPECT_EQ(FindApplicationWindow(), main.Get());
}

// --- Starting and stopping --------------------------------------------------

// A handle to wait for the watchdog's end; empty when none runs.
TScopedHandle WatchdogThread() {
    const DWORD id = FreezeWatchdogThreadId();
    return TScopedHandle(id ? OpenThread(SYNCHRONIZE, FALSE, id) : nullptr);
}

bool Ended(const TScopedHandle& thread) { return WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0; }

TEST(FreezeWatchdog, StartedAtStartUpAndNotInTheThreadRegistry) {
    const DWORD id = FreezeWatchdogThreadId();
    ASSERT_NE(id, 0u);
    TScopedHandle thread = WatchdogThread();
    ASSERT_TRUE(thread);
    EXPECT_FALSE(Ended(thread));
    // Its record goes once it runs (the reporter's own thread class).
    const auto listed = [&] {
        TBeaconThreadsList& list = BeaconThreadsList();
        TThreadsReadLock read(list);
        return list.FindByThreadId(id) >= 0;
    };
    EXPECT_TRUE(PumpUntil([&] { return !listed(); }));
}

TEST(FreezeWatchdog, OptionsSwitchItOnAndOff) {
    TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    ASSERT_NE(options, nullptr);
    TScopedHandle first = WatchdogThread();
    ASSERT_TRUE(first);

    options->SetFreezeActivate(false);
    EXPECT_TRUE(Ended(first));
    EXPECT_EQ(FreezeWatchdogThreadId(), 0u);
    // Starting needs FreezeActivate.
    StartFreezeWatchdog();
    EXPECT_EQ(FreezeWatchdogThreadId(), 0u);

    options->SetFreezeActivate(true);
    TScopedHandle second = WatchdogThread();
    ASSERT_TRUE(second);
    EXPECT_FALSE(Ended(second));
    // One at most.
    const DWORD id = FreezeWatchdogThreadId();
    StartFreezeWatchdog();
    EXPECT_EQ(FreezeWatchdogThreadId(), id);

    options->SetActive(false);
    EXPECT_TRUE(Ended(second));
    EXPECT_EQ(FreezeWatchdogThreadId(), 0u);
    options->SetActive(true);
    EXPECT_NE(FreezeWatchdogThreadId(), 0u);
}

TEST(FreezeWatchdog, ShutDownEndsItAndStartUpStartsItAgain) {
    TTestWindow window(kAppWindow);
    WaitUntilProbed(window);
    TScopedHandle thread = WatchdogThread();
    ASSERT_TRUE(thread);
    ASSERT_TRUE(StopBugbeacon());
    EXPECT_TRUE(Ended(thread));
    EXPECT_EQ(FreezeWatchdogThreadId(), 0u);
    ASSERT_TRUE(StartBugbeacon());
    EXPECT_NE(FreezeWatchdogThreadId(), 0u);
    WaitUntilProbed(window);
}

}  // namespace
