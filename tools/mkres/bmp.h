#pragma once

// Uncompressed 24-bit bitmap files as the engine reads them: a 54-byte
// header, then the pixels from the file's first row on, three bytes a pixel
// (blue, green, red), rows without padding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkres {

constexpr size_t kBmpHeaderSize = 54;

// A gray bitmap (blue = green = red = the value). `gray` holds width x
// height values in file row order: row 0 is the first row stored, which a
// viewer shows at the bottom.
// requires: width and height positive, width x 3 a multiple of 4 (no row
//   padding), gray.size() == width x height; throws std::invalid_argument
//   otherwise.
std::vector<uint8_t> encodeGrayBmp(int32_t width, int32_t height, const std::vector<uint8_t>& gray);

} // namespace mkres
