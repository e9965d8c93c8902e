#pragma once

// Pixel storage shared by images and bitmap contexts: cairo image surfaces
// (32-bit premultiplied ARGB words), reference-counted through shared_ptr.

#include "os/graphics/graphics_error.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace os {

using Surface = std::shared_ptr<cairo_surface_t>;

// Largest image this layer makes: a side of at most kMaxImageSide pixels and
// at most kMaxImagePixels pixels in all (192 MiB of pixels). That holds a
// 48-megapixel photo (8000 x 6000), the largest a phone camera saves and so
// the largest photo the application takes in; nothing it draws is larger.
// Decoders check the size a file claims against these before allocating
// anything, so a small file with a huge header costs nothing.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 48ll * 1024 * 1024;

// Empty string when width x height is a size this layer accepts, else why
// not, with the matching code (TooLarge, or InvalidArgument for no pixels)
// in `*code` when given.
std::string checkImageSize(int64_t width, int64_t height, GraphicsErrorCode* code = nullptr);

// A new zero-filled (transparent black) surface, or null when cairo refuses
// (size outside its limits, no memory). `format` is CAIRO_FORMAT_ARGB32 or
// CAIRO_FORMAT_RGB24.
Surface makeSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32);

// Wraps a surface that the caller owns one reference of.
Surface adoptSurface(cairo_surface_t* surface);

// Row `y` of a surface; the surface must be flushed before reading and marked
// dirty after writing (see cairo_surface_flush / cairo_surface_mark_dirty).
inline uint8_t* surfaceRow(cairo_surface_t* surface, int y)
{
    return cairo_image_surface_get_data(surface) +
        static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(surface));
}

// A copy of an ARGB32 or A8 surface at half the width and/or half the height
// (rounded down), each pixel the average of the 2 or 4 it replaces (colour
// premultiplied, so the average is exact for translucent pixels too). Null
// when the source is too small to halve or memory runs out.
Surface halveSurface(cairo_surface_t* source, bool halveWidth, bool halveHeight);

// Multiplies colour by alpha in place: straight B,G,R,A rows become the
// internal premultiplied layout.
void premultiplyRow(uint8_t* row, int width);
// The reverse, for encoders: premultiplied internal words into straight R,G,B,A bytes.
void unpremultiplyToRgba(const uint8_t* src, uint8_t* dst, int width);

} // namespace os
