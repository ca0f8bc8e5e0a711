/*
 * Builds the full text of one stored report for tests. MakeReport joins a version line, the
 * general section from TLogItem, the call-stack table from CallStackToStringsWithTitles, a module
 * table laid out by Row, a CPU section and an optional reproduce section, with every line ending
 * in CRLF. TReportFacts carries the values a test may change, and its defaults give a report with
 * CPU data and no enciphered entry. TThreads answers the call-stack writer's thread queries for
 * the thread ids that the entries use.
 */
#pragma once
// A stored report as the reporter writes it: the general section through
// TLogItem, the call-stack table through its writer, a module table and a
// CPU section in their report layouts.
#include <cstdio>
#include <string>

#include "crash/capture/callstack/call_stack_text.h"
#include "crash/delivery/base64.h"
#include "crash/delivery/cipher.h"
#include "crash/report/log/log_item.h"
#include "crash/report/options.h"
#include "rt/string_list.h"
#include "tests/crash/capture/callstack/stack_entry_fixture.h"

// The defaults describe an access violation in the application module. A test changes single
// fields and passes the struct to MakeReport.
struct TReportFacts {
    std::string Version = "5.1.12";  // the log version of the first line
    std::string AppVersion = "1.0.0.7";
    std::string Address = "00401234";
    std::string Module = "tarnix.exe";
    std::string Type = "EAccessViolation";
    std::string Message = "Access violation at address 00401234. Read of address 00000000.";
    // Enciphers the names of one call-stack entry with this password.
    std::string Password;
    // When false, only the registers header and a short rule are written, with no register, stack
    // or dump lines.
    bool Cpu = true;
    // Placed after the CPU section under a header of its own when not empty.
    std::string Reproduce;
};


namespace log_report_fixture {

class TThreads : public TThreadFactsSource {
public:
    // Only threads 20 and 30 get set facts. Thread 40, used by the one non-caller entry, gets a
    // value-initialized TThreadFacts.
    TThreadFacts ThreadFacts(std::uint32_t id) override {
        if (id == 20) return {true, 0, "", true};
        if (id == 30) return {true, -2, "TWorker", false};
        return {};
    }
};

// Encrypts the name's bytes in place with a key made from the password, then writes them as Base64
// behind a leading question mark.
inline std::string Enciphered(const std::string& password, const std::string& name) {
    std::string raw = name;
    Encrypt(MakeCipherKey(password), raw.data(), raw.data(), raw.size());
    return "?" + Base64EncodeToString(raw.data(), raw.size());
}

// Fixes the debug-data kind to ddSourceCode. Entry takes the address right after the module, while
// StackEntry takes it after the caller flag.
inline TBeaconDebugInfo Entry(const TBeaconModuleInfo* m, std::uint32_t address, std::uint32_t thread, bool caller,
                              const char* unit, const char* cls, const char* proc, std::uint32_t line,
                              std::uint32_t offset) {
    return StackEntry(ddSourceCode, m, thread, caller, address, unit, cls, proc, line, offset);
}

// Writes each cell, pads it with spaces to its width and closes it with a bar, so {"Size", 6}
// gives "Size" plus two spaces. Text longer than its width gets a pad of zero rather than a
// wrapped unsigned difference, so it is kept whole and that row grows wider.
inline std::string Row(std::initializer_list<std::pair<std::string, std::size_t>> cells) {
    std::string row = "|";
    for (const auto& [text, width] : cells) row += text + std::string(width > text.size() ? width - text.size() : 0, ' ') + "|";
    return row;
}

}  // namespace log_report_fixture

using namespace log_report_fixture;

inline std::string MakeReport(const TReportFacts& f = {}) {
    TLogItem general(0);
    general.AddHeader("Application");
    general.AddItem("Start Date", "Sat, 12 Dec 2026 10:00:00 +0300", true);
    general.AddItem("Name/Description", "tarnix.exe", true);
    general.AddItem("Version Number", f.AppVersion, true);
    general.AddItem("Parameters", "\"-x\"", false);
    general.AddHeader("Exception");
    general.AddItem("Date", "Sat, 12 Dec 2026 10:05:00 +0300", true);
    general.AddItem("Address", f.Address, true);
    general.AddItem("Module", f.Module, true);
    general.AddItem("Type", f.Type, true);
    general.AddItem("Message", f.Message, true);
    general.AddHeader("Active Controls");
    general.AddItem("Form Class", "TForm1", false);
    general.AddHeader("Computer");
    general.AddItem("Name", "HOST", true);
    general.AddItem("User", "user", false);
    general.AddItem("Total Memory", "2048 Mb", true);
    // The version line is followed by an empty line and then the general section. One more CRLF
    // separates the general section from the call-stack title.
    std::string report = "Bugbeacon " + f.Version + "\r\n\r\n" + general.GetString() + "\r\n";

    TBeaconModuleOptions options("", false);
    TCallStackOptions cso = options.CallStackOptions();
    cso.Include(csoShowProcedureOffset);
    options.SetCallStackOptions(cso);
    TBeaconModuleInfo app;
    app.FileName = "C:\\prog\\tarnix.exe";
    TBeaconStackList list;
    list.Add(Entry(&app, 0x401234, 30, true, "worker.cpp", "TWorker", "Execute", 42, 7));
    // The enciphered entry is present only when a password is set. It comes second, between the
    // two worker.cpp entries of thread 30.
    if (!f.Password.empty())
        list.Add(Entry(&app, 0x401300, 30, true, Enciphered(f.Password, "secret").c_str(),
                       Enciphered(f.Password, "TVault").c_str(), Enciphered(f.Password, "Open").c_str(), 9, 1));
    list.Add(Entry(&app, 0x401400, 30, true, "worker.cpp", "", "@Start", 0, 0));
    list.Add(Entry(&app, 0x402000, 40, false, "main.cpp", "TForm1", "Resume", 17, 2));
    list.Add(Entry(&app, 0x403000, 20, true, "main.cpp", "", "WinMain", 5, 0));
    TThreads threads;
    TStringList table;
    CallStackToStringsWithTitles(&list, &options, threads, table);
    report += "Call Stack Information:\r\n" + table.Text() + "\r\n";

    report += "Modules Information:\r\n";
    // The seven widths 8+10+16+9+6+19+24 make 92 characters, and Row adds eight bars, so each row
    // is exactly as long as this 100-dash rule.
    const std::string rule(100, '-');
    report += rule + "\r\n";
    report += Row({{"Handle", 8}, {"Name", 10}, {"Description", 16}, {"Version", 9}, {"Size", 6},
                   {"Modified", 19}, {"Path", 24}}) + "\r\n";
    report += rule + "\r\n";
    report += Row({{"00400000", 8}, {"tarnix.exe", 10}, {"Job writer", 16}, {"1.0.0.7", 9}, {"81920", 6},
                   {"2026-12-01 10:00:00", 19}, {"C:\\prog\\", 24}}) + "\r\n";
    report += Row({{"7BC10000", 8}, {"ntdll.dll", 10}, {"NT layer: core", 16}, {"6.1.7601", 9}, {"4096", 6},
                   {"2026-01-01 00:00:00", 19}, {"C:\\windows\\system32\\", 24}}) + "\r\n";
    report += rule + "\r\n\r\n";

    if (f.Cpu) {
        report += "Registers:\r\n-----------------------------\r\n"
                  "EAX: 00000001   EDI: 00000005\r\n"
                  "EBX: 00000002   ESI: 00000006\r\n"
                  "ECX: 00000003   ESP: 0012FF00\r\n"
                  "EDX: 00000004   EIP: 00401234\r\n\r\n"
                  "Stack:               Memory Dump:\r\n"
                  "------------------   ---------------------------------------------------------------------------\r\n";
        for (int n = 0; n < 16; ++n) {
            char head[64];
            std::snprintf(head, sizeof head, "%08X: %08X   %08X: ", 0x12FF00 + 4 * n, 0x1000 + n, 0x401234 + 16 * n);
            std::string bytes, chars;
            for (int b = 0; b < 16; ++b) {
                const int v = (n * 16 + b) & 0xFF;
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", v);
                bytes += hex;
                chars += v < 32 || v > 126 ? '.' : static_cast<char>(v);
            }
            report += std::string(head) + bytes + " " + chars + "\r\n";
        }
    } else {
        report += "Registers:\r\n----------\r\n";
    }
    // The reproduce section follows whichever CPU branch ran, opened by an empty line.
    if (!f.Reproduce.empty()) report += "\r\nHow to reproduce:\r\n-----------------\r\n" + f.Reproduce + "\r\n";
    return report;
}
