// Names code addresses of a program file from the debug data it carries,
// through the lookup that call stacks use (the module record, its unit index
// and its key), so that a script can compare the names with the DWARF of the
// program's twin.
//   callstack_lookup <program> <addresses> [password]
// The addresses file holds one hexadecimal address (as the program is
// linked) per line; written per address: address, detail, unit, class,
// procedure, line, tab-separated.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "crash/capture/callstack/debug_lookup.h"
#include "crash/report/options_container.h"
#include "crash/report/options_win.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: callstack_lookup <program> <addresses> [password]\n");
        return 2;
    }
    std::ifstream addresses(argv[2]);
    if (!addresses) {
        std::fprintf(stderr, "callstack_lookup: cannot read %s\n", argv[2]);
        return 2;
    }
    HMODULE file = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!file) {
        std::fprintf(stderr, "callstack_lookup: cannot load %s\n", argv[1]);
        return 2;
    }
    TBeaconData data;
    TBeaconModuleOptions options("", false);
    if (ReadModuleBeaconData(file, data) != TBeaconDataStatus::Ok || !LoadOptionsFromBeaconData(data, options)) {
        std::fprintf(stderr, "callstack_lookup: %s carries no stored data\n", argv[1]);
        return 2;
    }
    // A data file's handle has its low bits set; its headers are the file's.
    const auto* bytes = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(file) & ~std::uintptr_t{3});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes + dos->e_lfanew);

    TBeaconModuleInfo module;
    module.Handle = nt->OptionalHeader.ImageBase;
    module.ImageSize = nt->OptionalHeader.SizeOfImage;
    module.ModuleType = mtMainModule;
    module.DataVersion = static_cast<std::uint16_t>(data.Version);
    module.DebugData = std::move(data.Remainder);
    const std::string password = argc > 3 ? argv[3] : "";
    SetDebugPasswordRequest([password](const TBeaconModuleInfo&) { return password; });

    std::string text;
    while (std::getline(addresses, text)) {
        if (text.empty() || text == "\r") continue;
        const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
        TBeaconDebugInfo info;
        LookupInModule(module, address, info);
        std::printf("%08X\t%d\t%s\t%s\t%s\t%u\n", static_cast<unsigned>(address), info.Detail, info.UnitName.c_str(),
                    info.ClassName.c_str(), info.ProcedureName.c_str(), static_cast<unsigned>(info.Line));
    }
    return 0;
}
