/*
 * Encodes images into a buffer the caller owns, then saves that buffer as a TGA file. Each encoder
 * runs the same check first and returns 0 with the buffer untouched if it fails. Otherwise it
 * fills header and pixels and sets the descriptor byte last. Saving takes the size and format
 * again, so they must match those of the encoding.
 */
#include "engine/synthesis/tga_encode.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// Descriptor byte of the synthesis's textures: no attribute bits declared,
// origin at the lower left.
constexpr uint8_t kTextureDescriptor = 0;
constexpr size_t kDescriptorOffset = 17;

// The checks every encoder makes before it converts anything.
bool checkEncoding(const runtime::TgaWriteBuffer* out, int32_t width, int32_t height, uint32_t outFormat)
{
    if (!runtime::checkTgaWriteSize(width, height))
        return false;
    if (outFormat < kTgaOut32 || outFormat > kTgaOut8) {
        std::printf("Illegal outFormat value.");
        return false;
    }
    // The size test comes last because it needs a valid size and format: 2 x 2 pixels at 32 bits
    // need 16 bytes.
    if (out->pixels == nullptr || out->capacity < tgaPixelBytes(width, height, outFormat)) {
        std::printf("The TGA buffer is too small.");
        return false;
    }
    return true;
}

void setTextureDescriptor(runtime::TgaWriteBuffer* out)
{
    out->header[kDescriptorOffset] = kTextureDescriptor;
}

} // namespace

size_t tgaPixelBytes(int32_t width, int32_t height, uint32_t outFormat)
{
    if (width < 1 || height < 1 || outFormat > kTgaOut8)
        return 0;
    // Widened before multiplying: 65535 x 65535 pixels of 4 bytes overflow 32 bits.
    return static_cast<size_t>(width) * static_cast<size_t>(height) *
        runtime::tgaFormatBytes(static_cast<int32_t>(outFormat));
}

int32_t encodeTga(
    runtime::TgaWriteBuffer* out, const uint8_t* source, int32_t width, int32_t height, uint32_t outFormat)
{
    if (!checkEncoding(out, width, height, outFormat))
        return 0;
    runtime::writeTGA(out, source, width, height, runtime::TGA_FORMAT_RGBA, static_cast<int32_t>(outFormat));
    // Must follow writeTGA, which fills the whole header, descriptor included.
    setTextureDescriptor(out);
    return 1;
}

int32_t encodeTga32(runtime::TgaWriteBuffer* out, const uint32_t* image, int32_t width, int32_t height)
{
    if (!checkEncoding(out, width, height, kTgaOut32))
        return 0;
    // Only the header comes from the runtime: a little-endian machine stores these words alpha
    // first, not in the red-first order encodeTga reads.
    runtime::writeHeader(out->header, width, height, runtime::TGA_FORMAT_RGBA);
    setTextureDescriptor(out);
    // 0xRRGGBBAA becomes blue, green, red, alpha: on a little-endian
    // machine the word turned right by 8 bits, four words at a time.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* p = out->pixels;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        using Words4 = uint32_t __attribute__((vector_size(16)));
        for (; i + 4 <= count; i += 4, p += sizeof(Words4)) {
            Words4 words;
            // memcpy because the image is only sure to be aligned for single words, not for
            // 16-byte vectors.
            std::memcpy(&words, image + i, sizeof words);
            // 0x11223344 becomes 0x44112233, stored as 33 22 11 44.
            const Words4 turned = (words >> 8) | (words << 24);
            std::memcpy(p, &turned, sizeof turned);
        }
    }
    // Takes the last one to three pixels, or all of them on a big-endian machine.
    for (; i < count; ++i, p += 4) {
        const uint32_t word = image[i];
        p[0] = static_cast<uint8_t>(word >> 8);
        p[1] = static_cast<uint8_t>(word >> 16);
        p[2] = static_cast<uint8_t>(word >> 24);
        p[3] = static_cast<uint8_t>(word);
    }
    return 1;
}

int32_t encodeTga8(runtime::TgaWriteBuffer* out, const uint8_t* gray, int32_t width, int32_t height)
{
    if (!checkEncoding(out, width, height, kTgaOut8))
        return 0;
    runtime::writeTGA(out, gray, width, height, runtime::TGA_FORMAT_GRAY, runtime::TGA_FORMAT_GRAY);
    setTextureDescriptor(out);
    return 1;
}

bool writeTgaTexture(const runtime::TgaWriteBuffer& buffer, int32_t width, int32_t height, uint32_t outFormat,
    const char* path, std::string& error)
{
    if (runtime::writeTgaBufferFile(&buffer, tgaPixelBytes(width, height, outFormat), path))
        return true;
    error = std::string("cannot write the texture ") + path;
    return false;
}

} // namespace engine
