/*
 * Turns a block of straight RGBA pixels into an in-memory PNG of a requested colour type, bit
 * depth and interlacing. writePng first scans the pixels for the palette or the transparent key,
 * because those chunks must precede the image data, then expands each row into samples and lets
 * libpng pack, swap and interlace them. libpng hands its output to appendToBytes, which grows the
 * vector that writePng returns.
 */
#pragma once

// Test helper: PNG files of any colour type and depth, written with libpng.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace os::test {

// colorType and bitDepth reach png_set_IHDR unchanged, so they must be a pair the format allows,
// such as a palette with at most 8 bits.
struct PngSpec {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
};

inline void appendToBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes a picture of straight R, G, B, A bytes as a PNG of the given type.
// Gray types take the red channel; types without an alpha channel mark the
// transparent pixels with a tRNS key (their colour must differ from every
// opaque pixel's). Sixteen-bit samples are the 8-bit values times 257.
inline std::vector<uint8_t> writePng(const PngSpec& spec, const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors raised by libpng jump here, and the caller gets an empty vector instead of a partial
    // file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, width, height, spec.bitDepth, spec.colorType,
        spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);

    bool gray = !(spec.colorType & PNG_COLOR_MASK_COLOR);
    bool alpha = spec.colorType & PNG_COLOR_MASK_ALPHA;
    bool indexed = spec.colorType == PNG_COLOR_TYPE_PALETTE;
    // A palette type also carries the colour bit, so it is tested first; gray with alpha gives 1 +
    // 1 = 2, RGB with alpha 4.
    int channels = indexed ? 1 : (gray ? 1 : 3) + (alpha ? 1 : 0);
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;
    std::map<uint32_t, int> paletteIndex;
    png_color_16 key{};
    bool keyed = false;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t colour = rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 | uint32_t(rgba[i + 3]) << 24;
        // Alpha is part of the map key, so one colour at two opacities takes two palette entries,
        // numbered by first appearance.
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE && !paletteIndex.count(colour)) {
            paletteIndex[colour] = static_cast<int>(palette.size());
            palette.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
            paletteAlpha.push_back(rgba[i + 3]);
        }
        // One key serves the whole image and the last transparent pixel sets it, so those pixels
        // must share one colour.
        if (!alpha && rgba[i + 3] == 0) {
            int scale = spec.bitDepth == 16 ? 257 : 1;
            // Same arithmetic as the gray samples below, so key and pixels match: at 4 bits, 128
            // becomes 128 * 15 / 255 = 7.
            int levels = (1 << std::min(spec.bitDepth, 8)) - 1;
            key.gray = static_cast<png_uint_16>(rgba[i] * levels / 255 * scale);
            key.red = static_cast<png_uint_16>(rgba[i] * scale);
            key.green = static_cast<png_uint_16>(rgba[i + 1] * scale);
            key.blue = static_cast<png_uint_16>(rgba[i + 2] * scale);
            keyed = true;
        }
    }
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    } else if (keyed) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // The rows below hold one sample per byte; packing makes libpng squeeze them to the bit depth.
    if (spec.bitDepth < 8)
        png_set_packing(png);
    if (spec.bitDepth == 16)
        png_set_swap(png); // rows below hold 16-bit samples in host order

    int passes = png_set_interlace_handling(png);
    size_t sampleBytes = spec.bitDepth == 16 ? 2 : 1;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels * sampleBytes);
    // An interlaced file takes several passes; each is given the full rows, and libpng picks out
    // the pixels that belong to it.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * width + x)];
                int samples[4];
                int n = 0;
                if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
                    samples[n++] = paletteIndex[p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24];
                } else {
                    if (gray)
                        samples[n++] = p[0] * ((1 << std::min(spec.bitDepth, 8)) - 1) / 255;
                    else
                        for (int c = 0; c < 3; ++c)
                            samples[n++] = p[c];
                    if (alpha)
                        samples[n++] = p[3];
                }
                for (int c = 0; c < n; ++c) {
                    size_t at = (static_cast<size_t>(x) * channels + c) * sampleBytes;
                    if (sampleBytes == 2) {
                        uint16_t v = static_cast<uint16_t>(samples[c] * 257);
                        std::memcpy(&row[at], &v, 2);
                    } else {
                        row[at] = static_cast<uint8_t>(samples[c]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace os::test
