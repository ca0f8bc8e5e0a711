#pragma once
// Writes a module's debug data from its line table and procedure starts, in
// the form LookupSourceLocation reads. Used by the build-time tool.
#include <cstdint>
#include <string>
#include <vector>

#include "crash/delivery/cipher.h"

// One row of a line table: code from Address on belongs to File:Line.
struct TLineRow {
    std::uint32_t Address;
    std::string File;
    std::uint32_t Line;  // 0: no source line (belongs to the row before)
};

// A contiguous run of code with its rows, ending before End.
struct TCodeSequence {
    std::vector<TLineRow> Rows;
    std::uint32_t End;
};

// Where a procedure begins; Name is "Class.Procedure" or "Procedure".
struct TProcedureStart {
    std::uint32_t Address;
    std::string Name;
};

// The 4-byte check value that tells a reader its key is right.
std::string DebugKeyCheckValue(const TCipherKey& key);

// The unit records alone, as LookupSourceLocation reads them. Addresses are
// relative to the module's base. The key enciphers names from version 500 on.
std::string EncodeDebugUnits(const std::vector<TCodeSequence>& sequences, std::vector<TProcedureStart> procedures,
                             std::uint16_t version, const TCipherKey& key);

// The whole block a module carries: the check value where the version
// enciphers, then the unit records.
std::string EncodeDebugData(const std::vector<TCodeSequence>& sequences, std::vector<TProcedureStart> procedures,
                            std::uint16_t version, const TCipherKey& key);
