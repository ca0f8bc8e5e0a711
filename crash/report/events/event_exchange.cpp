/*
 * Converts report records and string lists to and from flat exchange structures for event
 * handlers. Outgoing forms hold pointers into strings kept elsewhere. Incoming forms are copied
 * into owned strings. Passwords travel as a length byte followed by the characters.
 */
#include "crash/report/events/event_exchange.h"

#include <algorithm>
#include <cstring>

#include "crash/report/events/events.h"

TBeaconRecordExchange ToExchange(const TBeaconExceptionRecord& record) {
    TBeaconRecordExchange x{};
    x.Size = sizeof x;
    x.ExceptionObject = record.ExceptionObject.Object;
    x.ExceptionAddress = static_cast<std::uint32_t>(record.ExceptionAddress);
    x.ThreadId = record.ThreadId;
    // Points into the record's string, so it is valid only while the record lives unchanged.
    x.ReportText = record.ReportText.c_str();
    x.ReportTextLength = static_cast<std::uint32_t>(record.ReportText.size());
    return x;
}

TBeaconExceptionRecord FromExchange(const TBeaconRecordExchange* exchanged) {
    TBeaconExceptionRecord record;
    // A null or wrongly sized structure yields an empty record.
    if (!exchanged || exchanged->Size != sizeof(TBeaconRecordExchange)) return record;
    record.ExceptionObject.Object = exchanged->ExceptionObject;
    record.ExceptionAddress = exchanged->ExceptionAddress;
    record.ThreadId = exchanged->ThreadId;
    if (exchanged->ReportText) record.ReportText.assign(exchanged->ReportText, exchanged->ReportTextLength);
    return record;
}

// The pointers refer to the list's own strings, so the list must outlive this object.
TLentStrings::TLentStrings(const TStringList& list) {
    items_.reserve(static_cast<std::size_t>(list.Count()));
    for (const std::string& s : list) items_.push_back(s.c_str());
    exchange_.Count = static_cast<std::uint32_t>(items_.size());
    exchange_.Items = items_.data();
}

TStringList FromExchange(const TBeaconStringsExchange& exchanged) {
    TStringList list;
    if (!exchanged.Items) return list;
    for (std::uint32_t i = 0; i < exchanged.Count; ++i)
        list.Add(exchanged.Items[i] ? exchanged.Items[i] : "");
    return list;
}

// Copies the lines first, so the pointers handed out stay valid until the next Hand call or
// destruction.
void THandedStrings::Hand(const TStringList& list, TBeaconStringsExchange& out) {
    texts_ = list.Lines();
    items_.clear();
    for (const std::string& s : texts_) items_.push_back(s.c_str());
    out.Count = static_cast<std::uint32_t>(items_.size());
    out.Items = items_.data();
}

std::string ReadPasswordBuffer(const unsigned char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return {};
    // The length byte is capped by the buffer's room after that byte and by kMaxBeaconPassword.
    const std::size_t length = std::min<std::size_t>({buffer[0], size - 1, kMaxBeaconPassword});
    return std::string(reinterpret_cast<const char*>(buffer + 1), length);
}

void WritePasswordBuffer(const std::string& password, unsigned char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return;
    const std::size_t length = std::min<std::size_t>({password.size(), size - 1, kMaxBeaconPassword});
    // Stores the possibly shortened length, so reading the buffer back gives the same characters.
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, password.data(), length);
}
