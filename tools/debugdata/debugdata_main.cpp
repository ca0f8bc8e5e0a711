// Writes the debug data of a linked Windows program from its DWARF (line
// tables and inlined calls, read from the file itself) and its symbols (as
// nm prints them demangled), in the reporter's own form and data version, so
// that the shipped program needs no DWARF.
//   debugdata --exe <program> --nm <nm> --sources <folder> --out <file>
//             [--password <text>]
// --sources: the folder of the program's own sources; lines of other files
// (system headers, libraries) count as the own line that used them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "crash/capture/callstack/debug_data_writer.h"
#include "crash/report/options.h"
#include "tools/debugdata/dwarf_units.h"
#include "tools/debugdata/line_table.h"
#include "tools/debugdata/pe_image.h"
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

TDwarfSections DwarfSections(const TPeImage& image) {
    TDwarfSections s;
    s.Info = image.Section(".debug_info");
    s.Abbrev = image.Section(".debug_abbrev");
    s.Line = image.Section(".debug_line");
    s.Str = image.Section(".debug_str");
    s.LineStr = image.Section(".debug_line_str");
    s.Ranges = image.Section(".debug_ranges");
    s.RngLists = image.Section(".debug_rnglists");
    s.Addr = image.Section(".debug_addr");
    s.StrOffsets = image.Section(".debug_str_offsets");
    if (s.Info.empty() || s.Line.empty()) throw std::runtime_error("the program has no DWARF");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args{{"--password", ""}};
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--exe", "--nm", "--sources", "--out"})
        if (!args.count(required)) {
            std::cerr << "debugdata: missing " << required << "\n";
            return 2;
        }
    try {
        const TPeImage image = ReadPeImage(args["--exe"]);
        const TDwarfProgram dwarf = ReadDwarfProgram(DwarfSections(image));
        const auto sequences = SourceLines(dwarf, image.ImageBase(), SourcesUnder(args["--sources"]));
        const auto procedures =
            ParseSymbols(Run(Quote(args["--nm"]) + " --defined-only -C " + Quote(args["--exe"])), image.ImageBase());
        const std::uint16_t version = BeaconDataVersion;
        const std::string data = EncodeDebugData(sequences, procedures, version, MakeCipherKey(args["--password"]));
        std::ofstream out(args["--out"], std::ios::binary | std::ios::trunc);
        if (!out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush())
            throw std::runtime_error("cannot write " + args["--out"]);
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
