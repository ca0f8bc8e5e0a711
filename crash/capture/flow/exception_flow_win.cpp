#include "crash/capture/flow/exception_flow_win.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "crash/capture/flow/application_kind_win.h"
#include "crash/capture/flow/report_production_win.h"
#include "crash/capture/intercept/capture_fields_win.h"
#include "crash/dialogs/screenshot/screenshot_win.h"
#include "crash/report/events/event_slot.h"
#include "crash/report/events/events.h"
#include "crash/report/options_win.h"
#include "rt/exception.h"
#include "rt/thread_win.h"

namespace {

// The report's worker: its class name keeps it out of the thread registry.
class TExceptionThread : public TThread {
public:
    TExceptionThread(const TExceptionHandoff& handoff, TPendingCallSlot& slot) : handoff_(handoff), slot_(slot) {}
    bool Running() const { return running_.load(); }
    std::uint8_t Result() const { return result_; }

protected:
    void Execute() override {
        result_ = ProduceReport(handoff_);
        running_.store(false);
        slot_.Wake();
    }

private:
    TExceptionHandoff handoff_;
    TPendingCallSlot& slot_;
    std::atomic<bool> running_{true};
    std::uint8_t result_ = 0;
};

bool IsInputMessage(UINT m) {
    return (m >= 161 && m <= 169) || (m >= 256 && m <= 258) || (m >= 260 && m <= 262) || (m >= 513 && m <= 521);
}

// One round of the failing main thread's messages while the dialog is up:
// input is refused with a beep, a quit is dropped (it would end the program
// under the dialog), the rest keeps the windows painted.
void PumpRound() {
    MSG msg;
    for (int i = 0; i < 11 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (IsInputMessage(msg.message)) {
            MessageBeep(0);
            continue;
        }
        if (msg.message == WM_QUIT) continue;
        try {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } catch (...) {
            ClearExceptionDialogUp();
            return;
        }
    }
}

std::uint8_t ProduceInWorker(const TExceptionHandoff& h) {
    TPendingCallSlot slot;
    SetEventDispatcher(SlotDispatcher(slot, std::this_thread::get_id()));
    struct TRestore {
        ~TRestore() { SetEventDispatcher({}); }
    } restore;
    TExceptionThread worker(h, slot);
    SetThreadPriority(worker.Handle(), THREAD_PRIORITY_HIGHEST);
    worker.Start();
    const bool pump = IsCaptureMainThread() && !ExceptionDescendsFrom(h.Object, "EStackOverflow");
    // Rounds of at most 10 ms; a call posted or the work's end wakes it.
    while (worker.Running()) {
        if (pump && IsExceptionDialogUp()) PumpRound();
        if (!slot.RunPending()) slot.WaitForCall(10);
    }
    worker.WaitFor();
    return worker.Result();
}


Exception* LanguageException(const TExceptionObject& object) {
    return const_cast<Exception*>(static_cast<const Exception*>(ExceptionObjectAs(object, typeid(Exception))));
}

}  // namespace

std::uint8_t RunExceptionFlow(const TExceptionHandoff& h) {
    Exception* language = LanguageException(h.Object);
    if (language && language->Message().rfind(kSafeCallPrefix, 0) == 0) return 0;
    const TBeaconModuleOptionsEx* options = RunningBeaconOptions();
    if (!options || !options->Active()) return 1;

    RecordScreenshotFocusAndCursor();
    const std::uint8_t result = RunningModuleIsLibrary() ? ProduceReport(h) : ProduceInWorker(h);

    if (h.Handled == hkSafeCall && language && language->Message().find(kSafeCallPrefix) == std::string::npos)
        language->SetMessage(kSafeCallPrefix + language->Message());
    return result;
}
