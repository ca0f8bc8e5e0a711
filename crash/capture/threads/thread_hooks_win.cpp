#include "crash/capture/threads/thread_hooks_win.h"

TBeaconThreadsList& BeaconThreadsList() {
    static TBeaconThreadsList* list = new TBeaconThreadsList;
    return *list;
}

DWORD BeaconMainThreadId() { return 0; }
void RegisterMainThread() {}
void InstallThreadHooks() {}
void FreeThreadRegistry() {}
