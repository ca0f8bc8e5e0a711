#pragma once
// Procedure starts from a program's symbol table as nm prints it demangled.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crash/capture/callstack/debug_data_writer.h"

// "ns::TClass::Method(int) const" gives "ns::TClass.Method": the enclosing
// scope stands as the class, "." parts the two.
std::string ProcedureName(std::string_view demangled);

// The code symbols ("T"/"t") of `nm --defined-only -C` output, relative to
// imageBase.
std::vector<TProcedureStart> ParseSymbols(std::string_view listing, std::uint32_t imageBase);
