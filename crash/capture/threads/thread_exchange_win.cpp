/*
 * Carries thread events between modules. The exported entries hand a received record to the
 * receive side. Each Forward function works only in a library that defers to the main module: it
 * looks up the main module's entry of the same name and calls it. Where it gets no entry pointer,
 * it does nothing.
 */
#include "crash/capture/threads/thread_exchange_win.h"

#include "crash/capture/intercept/activation_win.h"
#include "crash/capture/threads/thread_events_win.h"

namespace {
// Only a library that defers has a main module to call; the main module
// never calls itself.
template <typename F>
F* DeferredEntry(const char* name) {
    return IsDeferringToMainModule() ? MainModuleEntry<F>(name) : nullptr;
}
}  // namespace

void Bugbeacon_CallCreateThread(const TThreadRecordExchange* record) { ReceiveCreatedThread(record); }
void Bugbeacon_CallResumeThread(HANDLE handle, const TThreadRecordExchange* record) {
    ReceiveResumedThread(handle, record);
}
void Bugbeacon_CallExitThread() { ReceiveEndedThread(); }

void ForwardCreatedThread(const TThreadRecord& record) {
    if (auto* entry = DeferredEntry<decltype(Bugbeacon_CallCreateThread)>("Bugbeacon_CallCreateThread")) {
        // The exchange record borrows the stack copy of `record`, so it is built only for the call
        // and dies with this block.
        const TThreadRecordExchange e = ToExchange(record);
        entry(&e);
    }
}

void ForwardResumedThread(HANDLE handle, const TThreadRecord& record) {
    if (auto* entry = DeferredEntry<decltype(Bugbeacon_CallResumeThread)>("Bugbeacon_CallResumeThread")) {
        const TThreadRecordExchange e = ToExchange(record);
        entry(handle, &e);
    }
}

void ForwardEndedThread() {
    if (auto* entry = DeferredEntry<decltype(Bugbeacon_CallExitThread)>("Bugbeacon_CallExitThread")) entry();
}
