// The log reader on arbitrary text: what it reads writes back and reads
// again to the same reports; every section reader, value lookup and XML form
// runs on each report; a report appended reads back as stored.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crash/report/log/log_file.h"

namespace {
std::vector<std::string> Items(const TLogFile& log) {
    std::vector<std::string> items;
    for (int i = 0; i < log.GetCount(); ++i) items.push_back(log.GetItem(i));
    return items;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks an item name to look up and the password.
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    TLogFile log;
    log.ParseBuffer(text);
    if (pick & 1) log.SetPassword("pw");
    const std::vector<std::string> items = Items(log);

    TLogFile again;
    again.ParseBuffer(log.FileText());
    if (Items(again) != items) std::abort();

    const std::string name = std::to_string(pick % 8) + "." + std::to_string(pick / 8 % 8);
    for (int i = 0; i < log.GetCount(); ++i) {
        log.GetItem_Generals(i);
        log.GetItem_CallStack(i);
        log.GetItem_Modules(i);
        log.GetItem_CPU(i);
        log.GetItem_Reproduce(i);
        log.GetLogVersion(i);
        log.FindItemValue(name, i);
        log.FindItem({name, "2.2"}, {"x", ""});
    }
    log.GetXML();  // every XML form of every report

    // Appending the input as a report stores it so that it reads back whole.
    TLogFile appended;
    appended.Append(text, 2);
    TLogFile read;
    read.ParseBuffer(appended.FileText());
    if (appended.GetItem(0).find(kLogReportMark) != std::string::npos && Items(read) != Items(appended)) std::abort();
    return 0;
}
