#pragma once
// The rows of a program's debug data: each stretch of code named by the
// place in the program's own sources that a call stack should show for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crash/capture/callstack/debug_data_writer.h"
#include "tools/debugdata/dwarf_units.h"

// Whether a source file is one of the program's own (not a system header or
// a library's source).
using TOwnSource = std::function<bool(const std::string& path)>;

// The place of code is a chain: its line-table row, then the call site of
// each inlined call around it, out to the function it was inlined into.
// Of that chain the outermost place in the program's own sources counts (so
// that inlined library code, and own inline helpers, count as the line of
// the function that used them); where the chain has none, its outermost
// place. A sequence with no own place at all keeps only its first row:
// library code's lines matter little, its procedures stay named.
// Addresses become relative to imageBase; sequences below it (code the
// linker dropped) are left out.
std::vector<TCodeSequence> SourceLines(const TDwarfProgram& program, std::uint32_t imageBase, const TOwnSource& own);

// Files under a folder (given without its last "/").
TOwnSource SourcesUnder(std::string folder);
