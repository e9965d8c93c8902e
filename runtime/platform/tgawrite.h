// The TGA writer: converts 8-, 24- or 32-bit pixels into an uncompressed TGA
// image (type 2 at 24 and 32 bits, type 3 at 8 bits, rows as given), and
// saveTgaFile, which writes a decoded image as a 32-bit TGA file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/image_decode.h"

namespace runtime {

// Pixel formats of the writer, for its input and its output.
enum : int32_t {
    TGA_FORMAT_RGBA = 1, // 32 bits: red, green, blue, alpha
    TGA_FORMAT_RGB = 2,  // 24 bits: red, green, blue
    TGA_FORMAT_GRAY = 3, // 8 bits
};

// Bytes per pixel of a writer format (0 for any other value).
size_t tgaFormatBytes(int32_t format);

// Where writeTGA puts its result: the 18-byte header and, in the caller's
// `pixels` buffer of `capacity` bytes, the converted pixels.
struct TgaWriteBuffer {
    uint8_t header[kTgaHeaderSize];
    uint8_t* pixels;
    size_t capacity;
};

// Checks that the header can hold the sides: 1 to 65535 each.
// Ensures: 1; or 0 after printing "Illegal width/height value.".
int checkTgaWriteSize(int32_t width, int32_t height);

// Fills the header for an image of the given size in `outFormat`.
// Requires: 1 <= width, height <= 65535 and a writer format.
void writeHeader(uint8_t header[kTgaHeaderSize], int32_t width, int32_t height, int32_t outFormat);

// Convert width x height pixels of `inFormat` into 8-bit gray (the red byte,
// or the gray value), 24-bit or 32-bit TGA pixels (blue, green, red, alpha;
// gray repeated in the colour bytes, alpha 255 where the input has none).
// Requires: `out` holds width x height x 1, 3 or 4 bytes.
void writeGray(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat);
void writeRGB(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat);
void writeRGBA(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat);

// Writes the header and the converted pixels of an image into `buffer`.
// Requires: buffer->capacity >= width x height x tgaFormatBytes(outFormat)
// when the arguments are legal.
// Ensures: 1; or 0 with nothing converted after printing "Illegal
// width/height value." (a side below 1 or above 65535, which the header
// cannot hold), "Illegal inFormat value." or "Illegal outFormat value."
// (a format outside 1..3).
int writeTGA(
    TgaWriteBuffer* buffer, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat, int32_t outFormat);

// Writes the header and the first `pixelBytes` bytes of buffer->pixels to
// `path`, replacing any file there.
// Ensures: 1 when the whole file was written; 0 when it cannot be created or
// written (an incomplete file is removed).
int writeTgaBufferFile(const TgaWriteBuffer* buffer, size_t pixelBytes, const char* path);

// Writes `image` (8, 24 or 32 bits per pixel) to `path` as a 32-bit TGA file:
// the header (type 2, 32 bits, descriptor 8) and width x height pixels.
// Ensures: 1 when the whole file was written; 0 when the file cannot be
// created or written (nothing, or an incomplete file that is removed) or the
// image cannot be converted.
int saveTgaFile(const DecodedImage* image, const char* path);

} // namespace runtime
