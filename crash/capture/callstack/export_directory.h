#pragma once
// The names a loaded image exports, read from its export directory with
// every count and offset checked against the image before it is used: a
// damaged or hostile header must not send the reader outside the image.
#include <cstdint>
#include <string>
#include <vector>

// The loaded image as the reader sees it: offsets are relative to the image
// base.
class TImageBytes {
public:
    virtual ~TImageBytes() = default;
    // The image's extent (SizeOfImage).
    virtual std::uint32_t Size() const = 0;
    // Copies bytes at an offset; false when any of them cannot be read.
    virtual bool Read(std::uint32_t offset, void* to, std::uint32_t size) = 0;
};

struct TExportedName {
    std::string Name;
    std::uint32_t Offset = 0;  // of the code, from the image base
};

// Longest exported name taken; longer ones are left out.
inline constexpr std::uint32_t kMaxExportNameLength = 256;

// The named exports of the directory at [directoryOffset, directoryOffset +
// directorySize), in the directory's order. Forwarders (whose address lies
// inside the directory: code of another module) and names that are empty,
// too long or unreadable are left out. Nothing at all when the directory or
// its tables do not lie inside the image.
std::vector<TExportedName> ReadExportedNames(TImageBytes& image, std::uint32_t directoryOffset,
                                             std::uint32_t directorySize);
