// Build-time writer of the crash reporter's stored data: reads an options
// description and writes the "BBDATA" resource for a resource script, or
// appends the data block to a linked module.
//
//   bbdata_writer --options FILE --resource OUT [--tail FILE] [--date DAYS]
//   bbdata_writer --options FILE --append MODULE [--tail FILE] [--date DAYS]
//
// --tail: bytes that follow the options (check value and debug data).
// --date: the compilation date in days since 30 December 1899, GMT; by default
// now, or SOURCE_DATE_EPOCH when that is set, for reproducible builds.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "crash/report/options.h"
#include "crash/report/options_container.h"
#include "rt/exception.h"
#include "tools/bbdata/options_description.h"

namespace {
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
        throw Exception("cannot write " + path);
}

double NowAsDays() {
    std::time_t seconds = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) seconds = static_cast<std::time_t>(std::atoll(epoch));
    return static_cast<double>(seconds) / 86400.0 + 25569.0;
}

int Usage() {
    std::cerr << "usage: bbdata_writer --options FILE (--resource OUT | --append MODULE) [--tail FILE] [--date DAYS]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string optionsFile, resourceFile, moduleFile, tailFile;
    double date = NowAsDays();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (arg == "--options") optionsFile = value;
        else if (arg == "--resource") resourceFile = value;
        else if (arg == "--append") moduleFile = value;
        else if (arg == "--tail") tailFile = value;
        else if (arg == "--date") date = std::atof(value.c_str());
        else return Usage();
    }
    if (optionsFile.empty() || resourceFile.empty() == moduleFile.empty()) return Usage();
    try {
        TBeaconModuleOptions options("", false);
        try {
            ApplyOptionsDescription(ReadAll(optionsFile), options);
        } catch (const EConvertError& e) {
            throw Exception(optionsFile + ": " + e.Message());
        }
        std::string stream;
        options.SaveToStream(stream);
        std::string tail = tailFile.empty() ? std::string() : ReadAll(tailFile);
        if (!resourceFile.empty()) {
            WriteAll(resourceFile, BuildBeaconResource(date, {}, stream, tail));
        } else {
            std::string module = ReadAll(moduleFile);
            // A block written before is replaced, not stacked.
            TBeaconData old;
            if (TrailingBlockExtent(module) && ParseTrailingBlock(module, old) == TBeaconDataStatus::Ok)
                module.resize(module.size() - *TrailingBlockExtent(module));
            WriteAll(moduleFile, module + BuildTrailingBlock(date, stream, tail));
        }
    } catch (const std::exception& e) {
        std::cerr << "bbdata_writer: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
