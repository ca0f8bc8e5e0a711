/*
 * Reads the named exports of an image through the TImageBytes interface, never through raw
 * pointers. ReadExportedNames first checks the directory's range and copies its 40-byte header. It
 * then copies the function, name and ordinal tables whole with ReadTable before indexing any of
 * them, so every later index is bounded by a count already checked against the image. Each name is
 * then read in pieces by ReadName, up to its first zero byte.
 */
#include "crash/capture/callstack/export_directory.h"

#include <cstring>

namespace {

// The fields of IMAGE_EXPORT_DIRECTORY that the reader uses.
constexpr std::uint32_t kDirectoryBytes = 40;
// Byte offsets of fields inside the 40-byte directory; each is a little-endian 32-bit value read
// with U32At.
constexpr std::uint32_t kNumberOfFunctions = 20, kNumberOfNames = 24, kAddressOfFunctions = 28,
                        kAddressOfNames = 32, kAddressOfNameOrdinals = 36;

// Written as a subtraction so offset + size cannot wrap: with Size() 0x1000, offset 0xFF0 and size
// 0x20, the test is 0x20 <= 0x10, false. size is 64-bit because a table's byte count can exceed 32
// bits.
bool Inside(const TImageBytes& image, std::uint32_t offset, std::uint64_t size) {
    return offset <= image.Size() && size <= image.Size() - offset;
}

std::uint32_t U32At(const std::uint8_t* p) {
    // p[3] is widened to unsigned before its shift, because a promoted int shifted left by 24
    // could reach its sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A table of `count` entries of `width` bytes, read whole.
bool ReadTable(TImageBytes& image, std::uint32_t offset, std::uint32_t count, std::uint32_t width,
               std::vector<std::uint8_t>& table) {
    // Computed in 64 bits: a count near 2^32 times 4 would wrap in 32 bits and reach the bounds
    // check as a small number.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * width;
    if (!Inside(image, offset, bytes)) return false;
    table.resize(static_cast<std::size_t>(bytes));
    // An empty table is accepted without any read, so a zero count with an offset inside the image
    // succeeds.
    return bytes == 0 || image.Read(offset, table.data(), static_cast<std::uint32_t>(bytes));
}

bool ReadName(TImageBytes& image, std::uint32_t offset, std::string& name) {
    name.clear();
    char chunk[64];
    while (offset < image.Size()) {
        // Takes at most 64 bytes, never past the image end; a failed read is retried with half as
        // many bytes (64, 32, ..., 1), and got reaching 0 means even one byte could not be read.
        const std::uint32_t n = std::min<std::uint32_t>(sizeof chunk, image.Size() - offset);
        // The last bytes of a name may lie just before an unreadable page.
        std::uint32_t got = n;
        while (got > 0 && !image.Read(offset, chunk, got)) got /= 2;
        if (got == 0) return false;
        const void* nul = std::memchr(chunk, 0, got);
        const std::size_t len = nul ? static_cast<const char*>(nul) - chunk : got;
        name.append(chunk, len);
        // The cap is checked after each chunk, so a name with no zero byte is given up at most one
        // chunk past kMaxExportNameLength.
        if (name.size() > kMaxExportNameLength) return false;
        // A zero byte at the very start gives an empty name, which is rejected.
        if (nul) return !name.empty();
        offset += got;
    }
    // Reaching the image end without a zero byte rejects the name.
    return false;
}

}  // namespace

std::vector<TExportedName> ReadExportedNames(TImageBytes& image, std::uint32_t directoryOffset,
                                             std::uint32_t directorySize) {
    std::vector<TExportedName> result;
    // A zero offset means the image has no export directory; a size under 40 cannot hold the
    // header.
    if (directoryOffset == 0 || directorySize < kDirectoryBytes || !Inside(image, directoryOffset, directorySize))
        return result;
    std::uint8_t directory[kDirectoryBytes];
    if (!image.Read(directoryOffset, directory, sizeof directory)) return result;
    const std::uint32_t functionCount = U32At(directory + kNumberOfFunctions);
    const std::uint32_t nameCount = U32At(directory + kNumberOfNames);
    std::vector<std::uint8_t> functions, names, ordinals;
    if (!ReadTable(image, U32At(directory + kAddressOfFunctions), functionCount, 4, functions) ||
        !ReadTable(image, U32At(directory + kAddressOfNames), nameCount, 4, names) ||
        !ReadTable(image, U32At(directory + kAddressOfNameOrdinals), nameCount, 2, ordinals))
        return result;
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        // Entry i of the ordinal table is a 16-bit little-endian index into the function table,
        // paired with name i by position.
        const std::uint32_t ordinal = ordinals[2 * i] | ordinals[2 * i + 1] << 8;
        if (ordinal >= functionCount) continue;
        const std::uint32_t code = U32At(&functions[4 * ordinal]);
        // A zero address is an unused slot; an address at or past the image end cannot be code of
        // this image.
        if (code == 0 || code >= image.Size()) continue;
        // Written as a difference so the test cannot wrap; an address inside the directory's own
        // range is a forwarder, not code.
        if (code >= directoryOffset && code - directoryOffset < directorySize) continue;
        TExportedName e;
        // A name that ReadName rejects drops only its own export; the loop goes on with the next
        // one.
        if (!ReadName(image, U32At(&names[4 * i]), e.Name)) continue;
        e.Offset = code;
        result.push_back(std::move(e));
    }
    return result;
}
