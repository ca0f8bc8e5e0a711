#pragma once
// The reporter data a module carries: the "BBDATA" resource, or a block at
// the end of the module's file. Both begin with a data version and a
// compilation date and hold the module's options stream, followed by what
// the call-stack lookup reads (check value and debug data).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TBeaconModuleOptions;

inline constexpr std::uint32_t BeaconDataMagic = 0x000FAB10;
// Version 500 on: a section table and a separately compressed options block.
inline constexpr int BeaconCompressedOptionsVersion = 500;
// Version 450 to 499: everything after the date is one zlib stream.
inline constexpr int BeaconCompressedDataVersion = 450;

enum class TBeaconDataSource : std::uint8_t { None, Resource, TrailingBlock };

enum class TBeaconDataStatus : std::uint8_t {
    Ok,
    // No magic where the data would be.
    Missing,
    // Written by a newer reporter than this one: not used.
    NewerVersion,
    // Cut short, or the compressed part does not inflate.
    Damaged,
};

struct TBeaconData {
    TBeaconDataSource Source = TBeaconDataSource::None;
    int Version = 0;
    // Days since 30 December 1899, GMT.
    double CompilationDate = 0;
    // Records of 9 bytes: id, value, size (resource of version 500 on).
    std::string SectionTable;
    // Begins with the options stream; in the older layouts and in the
    // trailing block what follows the stream comes after it here.
    std::string OptionsArea;
    // Resource of version 500 on: the bytes after the compressed options
    // block (check value and debug data).
    std::string AfterOptionsBlock;
    // Filled when the options were read: everything after the options
    // stream (the AfterOptionsBlock, or the rest of the OptionsArea).
    std::string Remainder;
};

// Whether a resource's bytes begin with the magic.
bool HasBeaconMagic(std::string_view resource);

// Reads the "BBDATA" resource. Every failure is a status, never an
// exception.
TBeaconDataStatus ParseBeaconResource(std::string_view resource, TBeaconData& data);

// How many bytes at the end of a file the trailing block takes (with its
// size field and magic), from the file's last 8 bytes; none without magic.
std::optional<std::uint32_t> TrailingBlockExtent(std::string_view last8);
// Reads the trailing block from the end of `fileEnd` (the whole file or at
// least its last TrailingBlockExtent bytes).
TBeaconDataStatus ParseTrailingBlock(std::string_view fileEnd, TBeaconData& data);

// Loads the options from parsed data (making its version the last read
// options version) and fills its Remainder. False, with the options as they
// were, when the stream is damaged.
bool LoadOptionsFromBeaconData(TBeaconData& data, TBeaconModuleOptions& options);

// The resource in the current layout, the options compressed at level 9.
std::string BuildBeaconResource(double compilationDate, std::string_view sectionTable,
                                std::string_view optionsStream, std::string_view afterOptionsBlock);
// A block to append to a module's file.
std::string BuildTrailingBlock(double compilationDate, std::string_view optionsStream,
                               std::string_view debugData);
