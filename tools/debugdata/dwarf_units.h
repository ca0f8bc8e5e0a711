#pragma once
// Reads what the debug data is made of from a program's DWARF: the line
// table of every compilation unit and the call sites of the code inlined
// into its functions.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/debugdata/dwarf_forms.h"

// A source file, as an index into TDwarfProgram::Files.
using TFileIndex = std::uint32_t;

struct TSourceRow {
    std::uint64_t Address = 0;
    TFileIndex File = 0;
    std::uint32_t Line = 0;
};

struct TSourceSequence {
    std::vector<TSourceRow> Rows;
    std::uint64_t End = 0;
};

// One address range of an inlined call: the code in it was called from
// File:Line. Depth counts the inlined calls that enclose it within its
// function, itself included (1: inlined straight into the function).
struct TInlinedCall {
    std::uint64_t Low = 0, High = 0;
    std::uint32_t Depth = 0;
    TFileIndex File = 0;
    std::uint32_t Line = 0;
    std::int64_t Parent = -1;  // the enclosing inlined call (its first range), or -1
    std::uint64_t Order = 0;   // place of its entry in the debug information
};

struct TDwarfProgram {
    std::vector<std::string> Files;  // full paths, each once
    std::vector<TSourceSequence> Sequences;
    std::vector<TInlinedCall> Calls;
};

// Raises EReadError when the information is damaged.
TDwarfProgram ReadDwarfProgram(const TDwarfSections& sections);
