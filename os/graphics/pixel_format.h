#pragma once

// Byte orders of 32-bit pixel buffers handed between callers and the drawing
// layer, and the conversions between them and the layout the drawing library
// keeps internally (premultiplied B, G, R, A in memory on this little-endian
// machine).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace os {

// Order of the four bytes of one pixel in memory. Colour is premultiplied by
// alpha in every order that has alpha.
enum class PixelFormat {
    RGBA, // R, G, B, A   (bitmap info 1: alpha premultiplied last)
    ABGR, // A, B, G, R   (bitmap info 0x2001: premultiplied last, 32-bit little-endian words)
    BGRA, // B, G, R, A   (bitmap info 0x2002: premultiplied first, 32-bit little-endian words)
    RGBX, // R, G, B, x   (bitmap info 5: no alpha, the fourth byte skipped; written as 255)
};

// The byte order that a bitmap-info value asks for, or nothing for values
// this layer does not offer.
std::optional<PixelFormat> pixelFormatForBitmapInfo(uint32_t bitmapInfo);

// Converts `height` rows of `width` pixels from `format` into the internal
// layout. Rows of the source are 4 * width bytes apart, rows of `dst` are
// `dstStride` bytes apart. RGBX pixels become opaque.
void importPixels(const uint8_t* src, PixelFormat format, uint8_t* dst, size_t dstStride, int width, int height);

// The reverse of importPixels: internal layout into `format`, 4 * width bytes
// per destination row.
void exportPixels(const uint8_t* src, size_t srcStride, PixelFormat format, uint8_t* dst, int width, int height);

} // namespace os
