#pragma once
// A captured picture to PNG: the octree's 256 colours, every pixel mapped
// to its nearest table colour, the palette picture written as PNG.
#include <cstdint>
#include <string>

// `pixels`: `height` rows top down of `stride` 0x00RRGGBB words, of which
// the first `width` are the picture; the colour table is built from all of
// them, the columns past the width included. Appends the file to `stream`.
void EncodePalettePng(std::string& stream, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t stride);
