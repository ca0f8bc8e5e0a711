#pragma once
// Hooks run inside the application's calls: the thread's last error is the
// same after them as before, whatever they called.
#include <windows.h>

class TLastErrorKeeper {
public:
    TLastErrorKeeper() : error_(GetLastError()) {}
    ~TLastErrorKeeper() { SetLastError(error_); }
    TLastErrorKeeper(const TLastErrorKeeper&) = delete;
    TLastErrorKeeper& operator=(const TLastErrorKeeper&) = delete;

private:
    DWORD error_;
};
