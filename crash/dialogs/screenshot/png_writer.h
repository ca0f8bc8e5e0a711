#pragma once
// The PNG form of a screenshot: an 8-bit palette picture, its rows
// compressed as one zlib stream at level 9 and cut into IDAT chunks of the
// compressor's buffer size. Failures of zlib raise EZLibError.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "crash/dialogs/screenshot/octree_quantizer.h"

// The compressor's output buffer: every IDAT chunk but the last is this long.
inline constexpr std::size_t kPngIdatBufferSize = 0x3FFFF;

// Receives the file's bytes in order.
using TPngSink = std::function<void(std::string_view bytes)>;
// The `width` palette indices of row y, y = 0 being the top row.
using TPngRows = std::function<const std::uint8_t*(std::uint32_t y)>;

void WritePalettePng(const TPngSink& out, std::uint32_t width, std::uint32_t height, const TColorTable& table,
                     const TPngRows& rows);

// Appends the file to `stream`.
void WritePalettePng(std::string& stream, std::uint32_t width, std::uint32_t height, const TColorTable& table,
                     const TPngRows& rows);
