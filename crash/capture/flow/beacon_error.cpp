/*
 * Keeps the reporter's last internal error in a single heap block guarded by a mutex, so stores
 * and reads from any thread always see a matching code and message. It also formats the lines that
 * describe errors. Getters copy the values while holding the lock.
 */
#include "crash/capture/flow/beacon_error.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace {

struct TLastError {
    std::mutex Lock;
    TBugbeaconErrorCode Code = eeNone;
    std::string Message;
};

TLastError& LastError() {
    // Never destroyed: errors may be recorded while statics go away at exit.
    static auto* last = new TLastError;
    return *last;
}

}  // namespace

void StoreLastBugbeaconError(TBugbeaconErrorCode code, std::string message) {
    TLastError& last = LastError();
    std::lock_guard guard(last.Lock);
    last.Code = code;
    last.Message = std::move(message);
}

TBugbeaconErrorCode GetLastBugbeaconErrorCode() {
    TLastError& last = LastError();
    std::lock_guard guard(last.Lock);
    return last.Code;
}

std::string GetLastBugbeaconErrorMsg() {
    TLastError& last = LastError();
    std::lock_guard guard(last.Lock);
    return last.Message;
}

std::string FormatBugbeaconWarning(TBugbeaconErrorCode code, std::uintptr_t address, std::string_view message) {
    char hex[9];
    // Only the low 32 bits are printed; nine bytes hold eight hex digits and the terminator, so
    // 0x40A1B2 gives 0040A1B2.
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address));
    std::string line = "[WARNING] - Code: ";
    line += ErrorCodeName(code);
    line += " - Address: ";
    line += hex;
    line += " - Message: \"";
    line += message;
    line += '"';
    return line;
}

std::string ExceptionErrorMessage(std::string_view context, const TExceptionObject& exception) {
    // A null object, or one not seen as a std::exception, gives the general form; for context GUI
    // that is "General 'GUI' error."
    if (exception.Object && ExceptionObjectAs(exception, typeid(std::exception)))
        return "[" + std::string(context) + "] " + ExceptionMessage(exception);
    return "General '" + std::string(context) + "' error.";
}
