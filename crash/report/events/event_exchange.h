#pragma once
// The events as they pass between modules of the process through the
// exported functions "Bugbeacon_...Event": plain data only, because the
// modules may each carry a runtime of their own, whose strings, lists and
// objects the other must not touch.
//
// Ownership: whatever the caller passes in is lent for the call. Whatever
// the callee hands back (a text, the arrays of a list) lives in the
// callee's buffers of the calling thread until that thread's next call of
// one of the callee's event functions, and the caller copies it before
// then; nobody frees memory of another module. Flags are bytes (0 or 1).
// Every function is cdecl and exported under its plain name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crash/capture/flow/exception_record.h"
#include "rt/string_list.h"

extern "C" {

struct TBeaconRecordExchange {
    // sizeof(TBeaconRecordExchange) of the sender; a receiver takes nothing
    // from a record of another size.
    std::uint32_t Size;
    // The sender's object: only an identity, never read across modules.
    const void* ExceptionObject;
    std::uint32_t ExceptionAddress;
    std::uint32_t ThreadId;
    // The report text, zero-terminated, and its length.
    const char* ReportText;
    std::uint32_t ReportTextLength;
};

// A list of zero-terminated texts.
struct TBeaconStringsExchange {
    std::uint32_t Count;
    const char* const* Items;
};

using TBeaconExceptionNotifyExport = void (*)(const TBeaconRecordExchange* record, std::uint8_t* handle);
using TBeaconExceptionActionNotifyExport = void (*)(const TBeaconRecordExchange* record, std::uint32_t action,
                                                    std::uint8_t* execute);
using TBeaconExceptionErrorNotifyExport = void (*)(const TBeaconRecordExchange* record, std::uint32_t action,
                                                   std::uint8_t* retry);
// *text: on entry the text so far (null counts as empty); on return the
// same pointer or the callee's replacement.
using TBeaconCustomDataRequestExport = void (*)(const TBeaconRecordExchange* record, const char** text);
// On return the list may point at the callee's arrays.
using TBeaconAttachedFilesRequestExport = void (*)(const TBeaconRecordExchange* record,
                                                   TBeaconStringsExchange* files);
using TBeaconCustomFieldsRequestExport = void (*)(const TBeaconRecordExchange* record,
                                                  TBeaconStringsExchange* names, TBeaconStringsExchange* values);
// The buffer holds a length-prefixed text (a length byte, then at most 255
// characters) in and out; `size` counts the whole buffer, length byte
// included, and nothing is written beyond it.
using TBeaconPasswordRequestExExport = void (*)(const TBeaconRecordExchange* record, unsigned char* buffer,
                                                std::uint32_t size);
using TBeaconPasswordRequestExport = void (*)(unsigned char* buffer, std::uint32_t size);

}  // extern "C"

// Exported names.
inline constexpr const char kExceptionNotifyExport[] = "Bugbeacon_ExceptionNotifyEvent";
inline constexpr const char kExceptionActionNotifyExport[] = "Bugbeacon_ExceptionActionNotifyEvent";
inline constexpr const char kExceptionErrorNotifyExport[] = "Bugbeacon_ExceptionErrorNotifyEvent";
inline constexpr const char kCustomDataRequestExport[] = "Bugbeacon_CustomDataRequestEvent";
inline constexpr const char kAttachedFilesRequestExport[] = "Bugbeacon_AttachedFilesRequestEvent";
inline constexpr const char kCustomFieldsRequestExport[] = "Bugbeacon_CustomFieldsRequestEvent";
inline constexpr const char kPasswordRequestExExport[] = "Bugbeacon_PasswordRequestEventEx";
inline constexpr const char kPasswordRequestExport[] = "Bugbeacon_PasswordRequestEvent";

// --- Conversions -------------------------------------------------------

// The record's plain fields; its report text is lent.
TBeaconRecordExchange ToExchange(const TBeaconExceptionRecord& record);
// A record of our own from a received one: the plain fields copied, the
// object kept as an identity without a type, no lists or options (those of
// the sender belong to its runtime). An empty record for a null record or
// one of another size.
TBeaconExceptionRecord FromExchange(const TBeaconRecordExchange* exchanged);

// A list's texts lent for a call.
class TLentStrings {
public:
    explicit TLentStrings(const TStringList& list);
    // The texts would go with the temporary.
    explicit TLentStrings(TStringList&&) = delete;
    TBeaconStringsExchange* Exchange() { return &exchange_; }

private:
    std::vector<const char*> items_;
    TBeaconStringsExchange exchange_;
};

// A copy of a received list (empty for null arrays).
TStringList FromExchange(const TBeaconStringsExchange& exchanged);

// Texts handed back by the callee: kept until the next Hand.
class THandedStrings {
public:
    void Hand(const TStringList& list, TBeaconStringsExchange& out);

private:
    std::vector<std::string> texts_;
    std::vector<const char*> items_;
};

// A length-prefixed password in a buffer of `size` bytes: read (the length
// bounded by the buffer and by 255) and written (cut to fit).
std::string ReadPasswordBuffer(const unsigned char* buffer, std::uint32_t size);
void WritePasswordBuffer(const std::string& password, unsigned char* buffer, std::uint32_t size);
