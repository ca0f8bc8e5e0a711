#pragma once
// The reporter's events, delivered in full: first to the module that holds
// the exception address, when that is another module, through the
// functions it exports; then to this module's components and procedure
// variables (events.h). This module exports the same functions, so that
// other modules reach its handlers (event_exchange.h for their form).
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "crash/report/events/event_exchange.h"
#include "crash/report/events/events.h"

void FireExceptionNotify(const TBeaconExceptionRecord& record, bool& handle);
void FireExceptionActionNotify(const TBeaconExceptionRecord& record, TBeaconActionType action, bool& execute);
void FireExceptionErrorNotify(const TBeaconExceptionRecord& record, TBeaconActionType action, bool& retry);
void FirePasswordRequest(const TBeaconExceptionRecord& record, std::string& password);
void FireCustomDataRequest(const TBeaconExceptionRecord& record, std::string& data);
void FireAttachedFilesRequest(const TBeaconExceptionRecord& record, TStringList& files);
void FireCustomFieldsRequest(const TBeaconExceptionRecord& record, TStringList& names, TStringList& values);

// The exports of the module that holds an address, kept loaded while the
// link lives; null when no module holds it or it is the running module.
std::unique_ptr<TModuleEventsLink> EventsLinkOfAddress(std::uintptr_t address);

// This module's handlers for other modules. Each takes a copy of the
// caller's record, publishes it as this module's current record for the
// call and asks this module's components and procedure variables.
extern "C" {
__declspec(dllexport) void Bugbeacon_ExceptionNotifyEvent(const TBeaconRecordExchange* record, std::uint8_t* handle);
__declspec(dllexport) void Bugbeacon_ExceptionActionNotifyEvent(const TBeaconRecordExchange* record,
                                                                std::uint32_t action, std::uint8_t* execute);
__declspec(dllexport) void Bugbeacon_ExceptionErrorNotifyEvent(const TBeaconRecordExchange* record,
                                                               std::uint32_t action, std::uint8_t* retry);
__declspec(dllexport) void Bugbeacon_CustomDataRequestEvent(const TBeaconRecordExchange* record, const char** text);
__declspec(dllexport) void Bugbeacon_AttachedFilesRequestEvent(const TBeaconRecordExchange* record,
                                                               TBeaconStringsExchange* files);
__declspec(dllexport) void Bugbeacon_CustomFieldsRequestEvent(const TBeaconRecordExchange* record,
                                                              TBeaconStringsExchange* names,
                                                              TBeaconStringsExchange* values);
__declspec(dllexport) void Bugbeacon_PasswordRequestEventEx(const TBeaconRecordExchange* record,
                                                            unsigned char* buffer, std::uint32_t size);
// Without a record of the caller: with this module's current one, if any.
__declspec(dllexport) void Bugbeacon_PasswordRequestEvent(unsigned char* buffer, std::uint32_t size);
}
