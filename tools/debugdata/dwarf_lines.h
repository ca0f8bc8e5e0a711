#pragma once
// Decodes a DWARF line program (versions 2 to 5) into its sequences, each row
// with the file index the program itself gives it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/debugdata/dwarf_forms.h"

struct TDwarfRow {
    std::uint64_t Address = 0;
    std::uint32_t File = 0;  // index into the table's Files
    std::uint32_t Line = 0;
};

struct TDwarfSequence {
    std::vector<TDwarfRow> Rows;  // in the program's order; several may share an address
    std::uint64_t End = 0;        // the first address after the sequence
};

struct TDwarfLineTable {
    // Full paths by the value of the file register; entries that a version
    // leaves undefined (file 0 before version 5) are empty.
    std::vector<std::string> Files;
    std::vector<TDwarfSequence> Sequences;
};

// The program at an offset of .debug_line. Before version 5 directory 0 is
// the compilation directory, which only the unit knows.
TDwarfLineTable ReadLineTable(const TDwarfSections& sections, std::uint64_t offset, std::string_view compDir);

// Joins a directory and a file name the way the line table means them, and
// takes out "." and ".." parts.
std::string JoinSourcePath(std::string_view directory, std::string_view name);
