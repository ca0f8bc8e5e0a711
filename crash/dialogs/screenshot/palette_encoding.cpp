/*
 * Builds the palette from the whole stride-wide buffer, including the padding columns. Only the
 * first width pixels of each row go through the cached nearest-colour map, and the PNG writer then
 * takes the index buffer row by row.
 */
#include "crash/dialogs/screenshot/palette_encoding.h"

#include <vector>

#include "crash/dialogs/screenshot/nearest_color.h"
#include "crash/dialogs/screenshot/octree_quantizer.h"
#include "crash/dialogs/screenshot/png_writer.h"

void EncodePalettePng(std::string& stream, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t stride) {
    const std::size_t count = std::size_t{stride} * height;
    const TColorTable table = OctreeColorTable(pixels, count);
    TNearestColorMap nearest(table);
    // indices keeps the stride layout, so row y starts at y * stride in both buffers. Its padding
    // bytes stay 0 and are never written out.
    std::vector<std::uint8_t> indices(count);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint32_t* from = pixels + y * stride;
        std::uint8_t* to = &indices[y * stride];
        for (std::size_t x = 0; x < width; ++x) to[x] = nearest.IndexOf(from[x]);
    }
    WritePalettePng(stream, width, height, table, [&](std::uint32_t y) { return &indices[std::size_t{y} * stride]; });
}
