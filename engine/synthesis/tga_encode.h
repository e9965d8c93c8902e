#pragma once

// TGA encoding of the face textures.
//
// The synthesis writes its textures as uncompressed TGA files: an 18-byte
// header (no image identifier, no colour map, origin at the lower left, no
// attribute bits declared) and the pixels, rows in the order of the source
// image (its first row is the bottom of the picture). The encoders write into
// a runtime::TgaWriteBuffer that the package writer owns and reuses for every
// texture; they allocate nothing. The header and pixel conversions are the
// runtime's TGA writer's (runtime/platform/tgawrite.h); only the descriptor
// byte differs (0 here, where the runtime's 32-bit files declare 8 alpha bits).

#include "runtime/platform/tgawrite.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Out formats of encodeTga: the runtime writer's formats.
constexpr uint32_t kTgaOut32 = runtime::TGA_FORMAT_RGBA; // type 2, 32 bits: blue, green, red, alpha
constexpr uint32_t kTgaOut24 = runtime::TGA_FORMAT_RGB;  // type 2, 24 bits: blue, green, red
constexpr uint32_t kTgaOut8 = runtime::TGA_FORMAT_GRAY;  // type 3, 8 bits: the blue byte of the source

// Bytes an encoding of width x height pixels takes in the buffer (0 for an
// out format outside 1 .. 3 or a side below 1).
size_t tgaPixelBytes(int32_t width, int32_t height, uint32_t outFormat);

// Encodes width x height source pixels of 4 bytes each (red, green, blue,
// alpha) in `outFormat`: the header into out->header, the pixels into
// out->pixels.
// ensures: 1; or 0, with nothing converted, after printing "Illegal
//   width/height value." (a side below 1 or above 65535), "Illegal outFormat
//   value." (a format outside 1 .. 3) or "The TGA buffer is too small." (the
//   buffer cannot hold the pixels).
int32_t encodeTga(
    runtime::TgaWriteBuffer* out, const uint8_t* source, int32_t width, int32_t height, uint32_t outFormat);

// Encodes a synthesis image (words 0xRRGGBBAA) as a 32-bit TGA (out format
// 1), converting straight from the words. Same results as encodeTga.
int32_t encodeTga32(runtime::TgaWriteBuffer* out, const uint32_t* image, int32_t width, int32_t height);

// Encodes an 8-bit gray image as an 8-bit gray TGA (out format 3). Same
// results as encodeTga.
int32_t encodeTga8(runtime::TgaWriteBuffer* out, const uint8_t* gray, int32_t width, int32_t height);

// Writes the encoding in `buffer` (width x height pixels of `outFormat`) to
// `path`, replacing any file there.
// ensures: true when the whole file is written; otherwise false with `error`
//   naming the file, and no file is left at `path`.
bool writeTgaTexture(const runtime::TgaWriteBuffer& buffer, int32_t width, int32_t height, uint32_t outFormat,
    const char* path, std::string& error);

} // namespace engine
