#pragma once

// Pieces of reading PNG files from memory with libpng that every PNG reader
// of the program shares: the read callback and the transformations to 8-bit
// RGB or RGBA rows.

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace os {

// Bytes in memory that libpng reads through pngMemoryRead.
struct PngMemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool truncated = false; // a read asked for bytes past the end
};

// libpng read callback over the PngMemorySource set as the reader's io
// pointer: copies the next `length` bytes and advances. A read past the end
// copies nothing, sets `truncated` and raises a libpng error.
void pngMemoryRead(png_structp png, png_bytep out, size_t length);

// Asks libpng for rows of 8-bit samples, RGB or RGBA, whatever the file
// holds: palettes become RGB, gray below 8 bits 8 bits, a transparency chunk
// an alpha channel, 16-bit samples 8 bits, gray RGB.
// requires: png_read_info has run.
void setPngRgb8Transforms(png_structp png, png_infop info);

// Bytes per pixel of the rows setPngRgb8Transforms asks for: 4 when the
// image has an alpha channel or a transparency chunk, else 3.
// requires: png_read_info has run.
int pngRgb8BytesPerPixel(png_structp png, png_infop info);

} // namespace os
