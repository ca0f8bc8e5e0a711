// Writes the debug data of a linked Windows program: its DWARF line table and
// symbols, as objdump and nm print them, turned into the reporter's own form
// and data version, so that the shipped program needs no DWARF.
//   debugdata --objdump <objdump> --nm <nm> --exe <program> --out <file>
//             [--password <text>]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>

#include "crash/capture/callstack/debug_data_writer.h"
#include "crash/report/options.h"
#include "tools/debugdata/line_table.h"
#include "tools/debugdata/symbols.h"

namespace {

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) throw std::runtime_error("failed: " + command);
    return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args{{"--password", ""}};
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--objdump", "--nm", "--exe", "--out"})
        if (!args.count(required)) {
            std::cerr << "debugdata: missing " << required << "\n";
            return 2;
        }
    try {
        const std::string exe = Quote(args["--exe"]);
        const std::string headers = Run(Quote(args["--objdump"]) + " -p " + exe);
        std::smatch m;
        if (!std::regex_search(headers, m, std::regex("ImageBase\\s+([0-9a-fA-F]+)")))
            throw std::runtime_error("no image base in the headers");
        const std::uint32_t base = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
        auto sequences = ParseDecodedLines(Run(Quote(args["--objdump"]) + " --dwarf=decodedline " + exe), base);
        FoldRowsOf(sequences, {"/usr/"});
        const auto procedures = ParseSymbols(Run(Quote(args["--nm"]) + " --defined-only -C " + exe), base);
        const std::uint16_t version = BeaconDataVersion;
        const std::string data = EncodeDebugData(sequences, procedures, version, MakeCipherKey(args["--password"]));
        std::ofstream(args["--out"], std::ios::binary) << data;
        std::size_t rows = 0;
        for (const auto& s : sequences) rows += s.Rows.size();
        std::cout << "debugdata: " << sequences.size() << " sequences, " << rows << " rows, " << procedures.size()
                  << " procedures: " << data.size() << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "debugdata: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
