#include "crash/capture/exception_manager_win.h"

#include <mutex>

namespace {
std::mutex observerLock;
THandoffObserver& Observer() {
    static THandoffObserver* observer = new THandoffObserver;
    return *observer;
}
}  // namespace

std::uint8_t ProcessException(const TExceptionHandoff& handoff) {
    std::lock_guard guard(observerLock);
    if (Observer()) Observer()(handoff);
    return 1;
}

void SetHandoffObserver(THandoffObserver observer) {
    std::lock_guard guard(observerLock);
    Observer() = std::move(observer);
}

std::uint8_t ExceptionManager(const void* object, const std::type_info* type, std::uintptr_t address, TCallerMode mode,
                              HMODULE module) {
    TExceptionHandoff handoff;
    handoff.Object = {object, type};
    handoff.Address = address;
    handoff.Mode = mode;
    handoff.Module = module;
    handoff.ThreadId = GetCurrentThreadId();
    return ProcessException(handoff);
}
