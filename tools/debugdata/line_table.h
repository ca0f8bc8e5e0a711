#pragma once
// Reads a program's DWARF line table as objdump prints it with
// --dwarf=decodedline: one row per line-table entry, "-" for a sequence's end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crash/capture/callstack/debug_data_writer.h"

// The sequences of the listing, with addresses made relative to imageBase.
// Sequences of code the linker dropped (addresses below the image) are left
// out.
std::vector<TCodeSequence> ParseDecodedLines(std::string_view listing, std::uint32_t imageBase);

// Rows of files under any of the prefixes (the system's headers) lose their
// line, so that inlined library code counts as the line that used it; a
// sequence made only of such rows keeps just its first row.
void FoldRowsOf(std::vector<TCodeSequence>& sequences, const std::vector<std::string>& prefixes);
