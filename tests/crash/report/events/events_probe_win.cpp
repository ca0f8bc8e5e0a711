// A library of another make: it exports some of the reporter's event
// functions in their plain form, written by hand without the reporter, and
// says through the test's log what each was given. Not exported here:
// Bugbeacon_ExceptionErrorNotifyEvent, Bugbeacon_AttachedFilesRequestEvent,
// Bugbeacon_PasswordRequestEventEx.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "crash/report/events/event_exchange.h"

namespace {
// Set by ProbeSetLog. Until then Log drops every text.
void (*log)(const char*) = nullptr;
void Log(const char* text) {
    if (log) log(text);
}
// These are static so the pointers handed back to the caller stay valid after each call returns.
// The next call overwrites them.
char text[512];
const char* fieldNames[16];
const char* fieldValues[16];
}  // namespace

extern "C" {

__declspec(dllexport) void ProbeSetLog(void (*sink)(const char*)) { log = sink; }

// An address of the library's code.
__declspec(dllexport) const void* ProbeCode() { return reinterpret_cast<const void*>(&ProbeSetLog); }

// Logs the flag, address, thread id and report text it received, then clears the flag so later
// handlers see it false.
__declspec(dllexport) void Bugbeacon_ExceptionNotifyEvent(const TBeaconRecordExchange* record, std::uint8_t* handle) {
    char line[128];
    std::snprintf(line, sizeof line, "dll:notify:%u:%08X:%u:%s", *handle, record->ExceptionAddress,
                  record->ThreadId, record->ReportText);
    Log(line);
    *handle = 0;
}

// Only logs the action and execute flag; execute is left unchanged.
__declspec(dllexport) void Bugbeacon_ExceptionActionNotifyEvent(const TBeaconRecordExchange*, std::uint32_t action,
                                                                std::uint8_t* execute) {
    char line[64];
    std::snprintf(line, sizeof line, "dll:action:%u:%u", action, *execute);
    Log(line);
}

__declspec(dllexport) void Bugbeacon_CustomDataRequestEvent(const TBeaconRecordExchange*, const char** data) {
    Log("dll:data");
    // A null incoming text counts as empty. The probe's marker is appended after the incoming
    // text, and the result is capped by the 512-byte buffer.
    std::snprintf(text, sizeof text, "%sdll;", *data ? *data : "");
    *data = text;
}

__declspec(dllexport) void Bugbeacon_CustomFieldsRequestEvent(const TBeaconRecordExchange*,
                                                              TBeaconStringsExchange* names,
                                                              TBeaconStringsExchange* values) {
    Log("dll:fields");
    std::uint32_t n = 0;
    // Copies at most 15 incoming pairs, with an empty value where values run short, leaving the
    // sixteenth slot for the probe's own pair.
    for (; n < names->Count && n < 15; ++n) {
        fieldNames[n] = names->Items[n];
        fieldValues[n] = n < values->Count ? values->Items[n] : "";
    }
    fieldNames[n] = "dll";
    fieldValues[n] = "probe";
    // Both lists now point at the static arrays and count the copied pairs plus one.
    names->Count = values->Count = n + 1;
    names->Items = fieldNames;
    values->Items = fieldValues;
}

__declspec(dllexport) void Bugbeacon_PasswordRequestEvent(unsigned char* buffer, std::uint32_t size) {
    Log("dll:password");
    const char* password = "dll-secret";
    std::uint32_t n = static_cast<std::uint32_t>(std::strlen(password));
    // With size zero not even the length byte fits.
    if (size == 0) return;
    // The first byte holds the length, so at most size minus one characters fit.
    if (n > size - 1) n = size - 1;
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, password, n);
}
}
