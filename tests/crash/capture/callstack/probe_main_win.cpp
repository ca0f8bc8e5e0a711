// Prints its own call stack from the end of a known chain of calls, and
// once more from inside a sort: the table, then one machine-readable line per
// entry, which a script compares with the program's DWARF line table.
//   callstack_probe [password]
// The program's debug names are enciphered; the password, when given, is
// the one the password request answers with.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "crash/capture/callstack/call_stack_win.h"
#include "crash/capture/callstack/debug_lookup.h"
#include "crash/report/options_win.h"
#include "rt/paths.h"
#include "tests/crash/capture/callstack/probe_chain.h"

namespace {

PROBE_LINK void PrintStack() {
    std::unique_ptr<TBeaconStackList> stack = GetCurrentCallStack();
    TStringList table;
    CallStackToStrings(stack.get(), table);
    for (const std::string& line : table) std::printf("%s\n", line.c_str());
    std::printf("MODULE\t%08X\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr))));
    for (int i = 0; i < stack->Count(); ++i) {
        const TBeaconDebugInfo& e = (*stack)[i];
        std::printf("ENTRY\t%08X\t%d\t%s\t%s\t%s\t%s\t%u\t%u\n", static_cast<unsigned>(e.Address), e.Detail,
                    e.Module ? ExtractFileName(e.Module->FileName).c_str() : "", e.UnitName.c_str(),
                    e.ClassName.c_str(), e.ProcedureName.c_str(), static_cast<unsigned>(e.Line),
                    static_cast<unsigned>(e.Offset));
    }
}

}  // namespace

PROBE_LINK int TProbeWorker::Step(int n) {
    const int r = probe::Deep(n + 1);
    return r ^ seed_;
}

PROBE_LINK int ChainLast(int n) {
    PrintStack();
    return n + 3;
}

// A second stack, from inside library templates (the sort's helpers) that
// call back into the program.
PROBE_LINK int SortWithStack() {
    std::vector<int> v{5, 3, 9, 1, 7, 2, 8, 6, 4, 0, 11, 15, 13, 12, 14, 10, 19, 17, 16, 18};
    bool printed = false;
    std::sort(v.begin(), v.end(), [&](int a, int b) {
        if (!printed) {
            printed = true;
            PrintStack();
        }
        return a < b;
    });
    return v[0];
}

int main(int argc, char** argv) {
    std::unique_ptr<TBeaconModuleOptionsEx> options = StartRunningModuleOptions();
    if (!options) {
        std::fprintf(stderr, "callstack_probe: no stored options\n");
        return 2;
    }
    if (argc > 1) {
        const std::string password = argv[1];
        SetDebugPasswordRequest([password](const TBeaconModuleInfo&) { return password; });
    }
    volatile int depth = 3;
    const int r = ChainFirst(depth);
    std::printf("RESULT\t%d\n", r + SortWithStack());
    return 0;
}
