/*
 * Converts gray, RGB or RGBA pixels to the byte order of an uncompressed TGA image and writes the
 * image to a file. writeTGA checks the size and both formats, then fills the header and the pixel
 * memory that the caller supplies in a TgaWriteBuffer. The converters below it check nothing
 * themselves and depend on those tests. writeTgaBufferFile puts header and pixels on disk, and
 * saveTgaFile joins the two steps for a decoded image, using a temporary buffer that it frees
 * itself.
 */
#include "runtime/platform/tgawrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/lib/runtime_core.h"

namespace runtime {

namespace {

// The header stores each side in 16 bits; 65536 would be written as 0.
constexpr int32_t kMaxTgaWriteSide = 65535;
constexpr uint8_t kDescriptorAlphaBits = 8;

// A range test over the constants' values. A format added between the two ends would pass here
// while tgaFormatBytes() still gives 0 for it.
bool isWriterFormat(int32_t format)
{
    return format >= TGA_FORMAT_RGBA && format <= TGA_FORMAT_GRAY;
}

// One converter per output format, each with a loop per input format so the
// format is not looked at per pixel.
template<typename Convert>
void convertPixels(uint8_t* out, size_t outBytes, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t inFormat, Convert convert)
{
    // Widened before multiplying, as 65535 * 65535 does not fit in an int32_t.
    const size_t count = size_t(width) * size_t(height);
    // Has to be a known format: with 0 the input pointer would never advance.
    const size_t inBytes = tgaFormatBytes(inFormat);
    for (size_t i = 0; i < count; ++i, out += outBytes, pixels += inBytes)
        convert(out, pixels);
}

} // namespace

// 0 stands for an unknown format.
size_t tgaFormatBytes(int32_t format)
{
    switch (format) {
    case TGA_FORMAT_RGBA:
        return 4;
    case TGA_FORMAT_RGB:
        return 3;
    case TGA_FORMAT_GRAY:
        return 1;
    default:
        return 0;
    }
}

int checkTgaWriteSize(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kMaxTgaWriteSide || height > kMaxTgaWriteSide) {
        std::printf("Illegal width/height value.");
        return 0;
    }
    return 1;
}

void writeHeader(uint8_t header[kTgaHeaderSize], int32_t width, int32_t height, int32_t outFormat)
{
    // Bytes not set below stay zero: no image id and no colour map, so the pixels follow the
    // header directly.
    std::memset(header, 0, kTgaHeaderSize);
    header[2] = outFormat == TGA_FORMAT_GRAY ? TGA_TYPE_GRAY : TGA_TYPE_TRUE_COLOR;
    // Low byte first: a width of 300 = 0x012C is stored as 2C 01.
    header[12] = static_cast<uint8_t>(width);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = static_cast<uint8_t>(tgaFormatBytes(outFormat) * 8);
    // The origin bits stay clear, so TGA readers take the first row of pixels as the bottom one.
    header[17] = outFormat == TGA_FORMAT_RGBA ? kDescriptorAlphaBits : 0;
}

// A colour pixel gives its third byte as the gray value, without weighting the channels. RGB and
// RGBA both have that byte at index 2, so one loop serves both.
void writeGray(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat)
{
    if (inFormat == TGA_FORMAT_GRAY)
        convertPixels(out, 1, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) { o[0] = p[0]; });
    else
        convertPixels(out, 1, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) { o[0] = p[2]; });
}

// TGA stores blue first, so a pixel 10, 20, 30 becomes 30, 20, 10. Input and output must not
// overlap, because o[0] is written before p[0] is read. The alpha of RGBA input is skipped by its
// 4-byte step.
void writeRGB(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat)
{
    if (inFormat == TGA_FORMAT_GRAY) {
        convertPixels(
            out, 3, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) { o[0] = o[1] = o[2] = p[0]; });
        return;
    }
    convertPixels(out, 3, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) {
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
    });
}

// Inputs without alpha become opaque. The default case is RGBA, the one format left after
// writeTGA's check.
void writeRGBA(uint8_t* out, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat)
{
    switch (inFormat) {
    case TGA_FORMAT_GRAY:
        convertPixels(out, 4, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) {
            o[0] = o[1] = o[2] = p[0];
            o[3] = 255;
        });
        break;
    case TGA_FORMAT_RGB:
        convertPixels(out, 4, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) {
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = 255;
        });
        break;
    default:
        convertPixels(out, 4, pixels, width, height, inFormat, [](uint8_t* o, const uint8_t* p) {
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            o[3] = p[3];
        });
        break;
    }
}

// Returns 1 on success. The checks come before the first write, so a refused call leaves the
// buffer as it was.
int writeTGA(
    TgaWriteBuffer* buffer, const uint8_t* pixels, int32_t width, int32_t height, int32_t inFormat, int32_t outFormat)
{
    if (!checkTgaWriteSize(width, height))
        return 0;
    if (!isWriterFormat(inFormat)) {
        std::printf("Illegal inFormat value.");
        return 0;
    }
    if (!isWriterFormat(outFormat)) {
        std::printf("Illegal outFormat value.");
        return 0;
    }
    // The caller must provide the room: 2 x 2 pixels as RGBA take 16 bytes.
    ZU_ASSERT(buffer->capacity >= size_t(width) * size_t(height) * tgaFormatBytes(outFormat));
    writeHeader(buffer->header, width, height, outFormat);
    switch (outFormat) {
    case TGA_FORMAT_RGBA:
        writeRGBA(buffer->pixels, pixels, width, height, inFormat);
        break;
    case TGA_FORMAT_RGB:
        writeRGB(buffer->pixels, pixels, width, height, inFormat);
        break;
    default:
        writeGray(buffer->pixels, pixels, width, height, inFormat);
        break;
    }
    return 1;
}

int writeTgaBufferFile(const TgaWriteBuffer* buffer, size_t pixelBytes, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return 0;
    int written = std::fwrite(buffer->header, 1, kTgaHeaderSize, file) == kTgaHeaderSize &&
        std::fwrite(buffer->pixels, 1, pixelBytes, file) == pixelBytes;
    // fclose stands first so that the file is closed even after a failed write. Its result counts,
    // since buffered bytes may fail to reach the disk only now.
    written = (std::fclose(file) == 0) && written;
    // Leaves no partial image behind.
    if (!written)
        std::remove(path);
    return written;
}

int saveTgaFile(const DecodedImage* image, const char* path)
{
    int32_t inFormat;
    switch (image->bitsPerPixel) {
    case 8:
        inFormat = TGA_FORMAT_GRAY;
        break;
    case 24:
        inFormat = TGA_FORMAT_RGB;
        break;
    case 32:
        inFormat = TGA_FORMAT_RGBA;
        break;
    default:
        return 0;
    }
    // Tested while still unsigned, because a huge side could turn negative in the casts below. A
    // side of 0 passes here and is refused by writeTGA.
    if (image->width > uint32_t(kMaxTgaWriteSide) || image->height > uint32_t(kMaxTgaWriteSide))
        return 0;
    // 4 bytes per pixel whatever the input, since the file is written as RGBA.
    const size_t size = size_t(image->width) * image->height * 4;
    TgaWriteBuffer buffer{{}, static_cast<uint8_t*>(std::malloc(size)), size};
    if (!buffer.pixels)
        return 0;
    // Stays 0 if writeTGA refuses, so both outcomes reach the free below.
    int written = 0;
    if (writeTGA(&buffer, image->pixels, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height),
            inFormat, TGA_FORMAT_RGBA))
        written = writeTgaBufferFile(&buffer, size, path);
    std::free(buffer.pixels);
    return written;
}

} // namespace runtime
