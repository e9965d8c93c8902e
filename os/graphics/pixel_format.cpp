/*
 * Converts 32-bit pixels between the internal layout and four external byte orders, and maps
 * bitmap info values to those formats. importPixels and exportPixels both go through
 * convertPixels, which picks a row copy or a per-pixel conversion by format. The external side is
 * tightly packed at 4 * width bytes a row, while the internal side has its own stride. Source and
 * destination must not overlap, since equal layouts are copied with memcpy.
 */
#include "os/graphics/pixel_format.h"

#include <bit>
#include <cstring>

namespace os {

static_assert(std::endian::native == std::endian::little,
    "the internal pixel layout is a native 32-bit ARGB word, B, G, R, A in memory");

namespace {

constexpr uint32_t kBitmapInfoPremultipliedLast = 1;
constexpr uint32_t kBitmapInfoNoneSkipLast = 5;
constexpr uint32_t kBitmapInfoLittle32PremultipliedLast = 0x2001;
constexpr uint32_t kBitmapInfoLittle32PremultipliedFirst = 0x2002;

// Copying through memcpy allows any alignment and avoids reading bytes through a pointer of
// another type.
inline uint32_t load(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Exchanges bytes 0 and 2 of every pixel: B,G,R,A <-> R,G,B,A.
inline uint32_t swapRedBlue(uint32_t v)
{
    // 0x80112233 becomes 0x80332211. Applying it twice restores the value, so one function serves
    // both directions.
    return (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
}

template<typename Convert>
void convertRows(
    const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int width, int height, Convert convert)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
        for (int x = 0; x < width; ++x)
            store(d + 4 * x, convert(load(s + 4 * x)));
    }
}

// Copies row by row because the strides may differ; padding after a destination row stays
// untouched.
void copyRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride,
            4 * static_cast<size_t>(width));
}

} // namespace

std::optional<PixelFormat> pixelFormatForBitmapInfo(uint32_t bitmapInfo)
{
    // The whole value must match, so one extra flag bit yields nullopt.
    switch (bitmapInfo) {
    case kBitmapInfoPremultipliedLast:
        return PixelFormat::RGBA;
    case kBitmapInfoLittle32PremultipliedLast:
        return PixelFormat::ABGR;
    case kBitmapInfoLittle32PremultipliedFirst:
        return PixelFormat::BGRA;
    case kBitmapInfoNoneSkipLast:
        return PixelFormat::RGBX;
    default:
        return std::nullopt;
    }
}

namespace {

// Internal layout to `format` (outbound) or back (inbound). Only A,B,G,R
// differs by direction: its bytes turn one way out and the other way in.
void convertPixels(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int width, int height,
    PixelFormat format, bool outbound)
{
    switch (format) {
    case PixelFormat::BGRA:
        copyRows(src, srcStride, dst, dstStride, width, height);
        break;
    case PixelFormat::RGBA:
        convertRows(src, srcStride, dst, dstStride, width, height, swapRedBlue);
        break;
    // Outbound, 0x80112233 rotates to 0x11223380, in memory 80 33 22 11, which is A, B, G, R.
    // Inbound undoes it.
    case PixelFormat::ABGR:
        if (outbound)
            convertRows(src, srcStride, dst, dstStride, width, height, [](uint32_t v) { return std::rotl(v, 8); });
        else
            convertRows(src, srcStride, dst, dstStride, width, height, [](uint32_t v) { return std::rotr(v, 8); });
        break;
    case PixelFormat::RGBX:
        // The fourth byte carries no alpha, so it is set to 255 in both directions while the
        // colours pass unchanged.
        convertRows(
            src, srcStride, dst, dstStride, width, height, [](uint32_t v) { return swapRedBlue(v) | 0xff000000u; });
        break;
    }
}

} // namespace

void importPixels(const uint8_t* src, PixelFormat format, uint8_t* dst, size_t dstStride, int width, int height)
{
    convertPixels(src, 4 * static_cast<size_t>(width), dst, dstStride, width, height, format, false);
}

void exportPixels(const uint8_t* src, size_t srcStride, PixelFormat format, uint8_t* dst, int width, int height)
{
    convertPixels(src, srcStride, dst, 4 * static_cast<size_t>(width), width, height, format, true);
}

} // namespace os
