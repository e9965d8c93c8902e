// Test helpers: TGA records built byte by byte and through the writer, and
// files with exact contents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/platform/image_decode.h"
#include "runtime/platform/tgawrite.h"

namespace runtime::test {

using Bytes = std::vector<uint8_t>;

// An 18-byte header: the given type, size, depth and descriptor, every other
// byte zero.
inline Bytes tgaHeader(uint8_t type, uint32_t width, uint32_t height, uint8_t bitsPerPixel, uint8_t descriptor = 0)
{
    Bytes header(kTgaHeaderSize, 0);
    header[2] = type;
    header[12] = static_cast<uint8_t>(width);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = bitsPerPixel;
    header[17] = descriptor;
    return header;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A complete TGA image from the writer: `pixels` of `inFormat` written as
// `outFormat`.
inline Bytes tgaImage(const Bytes& pixels, int32_t width, int32_t height, int32_t inFormat, int32_t outFormat)
{
    Bytes converted(size_t(width) * height * tgaFormatBytes(outFormat));
    TgaWriteBuffer buffer{{}, converted.data(), converted.size()};
    if (!writeTGA(&buffer, pixels.data(), width, height, inFormat, outFormat))
        return {};
    return concat({Bytes(buffer.header, buffer.header + kTgaHeaderSize), converted});
}

// width x height pixels of `bytesPerPixel` bytes whose bytes count up from
// `seed`.
inline Bytes patternPixels(int32_t width, int32_t height, size_t bytesPerPixel, uint8_t seed = 1)
{
    Bytes pixels(size_t(width) * height * bytesPerPixel);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(seed + i * 7);
    return pixels;
}

inline bool writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

inline Bytes readFile(const std::string& path)
{
    Bytes bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

} // namespace runtime::test
