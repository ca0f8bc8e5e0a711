// A library that carries the crash reporter with stored options of its own,
// so that tests can watch its options from another module.
#include <windows.h>

#include <cstring>
#include <memory>

#include "crash/report/options_win.h"

namespace {
std::unique_ptr<TBeaconModuleOptionsEx> options;
}

extern "C" {
// Reads the library's stored options the way the reporter's start-up does,
// and publishes them. 1 when the library has reporter data.
__declspec(dllexport) int ProbeStart() {
    options = StartRunningModuleOptions();
    return options ? 1 : 0;
}

__declspec(dllexport) void ProbeSetText(int type, const char* text) {
    if (options) options->SetCustomizedTexts(static_cast<TMessageType>(type), text);
}

__declspec(dllexport) void ProbeStop() {
    options.reset();
    DeleteSharedOptionsBlock();
}

// The running module as this library sees it.
__declspec(dllexport) HMODULE ProbeRunningModule() { return BeaconRunningModule(); }
}
