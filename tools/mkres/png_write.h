#pragma once

// PNG encoding of straight-alpha pixels for the item pictures, whose
// loaders want a given PNG colour type (RGBA for layer pictures, gray or RGB
// for maps). Fixed compression settings: the same pixels give the same bytes.

#include <cstdint>
#include <vector>

namespace mkres {

enum class PngColor { Gray = 1, Rgb = 3, Rgba = 4 }; // value: bytes per pixel

// Encodes width x height pixels given top row first, `color` bytes each.
// Throws std::runtime_error when libpng fails.
std::vector<uint8_t> encodePng(const uint8_t* pixels, int width, int height, PngColor color);

} // namespace mkres
