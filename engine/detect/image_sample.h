#pragma once

#include "engine/detect/lanes.h"

#include <cstddef>
#include <cstdint>

// Reading pixels by position: cropping, gray conversion, the bilinear
// samplers and 2x2 halving for image pyramids.
//
// Gray images are width x height bytes, row-major, stride equal to width.
// RGBA images are width x height 4-byte pixels in the same order, red in
// byte 0 (the low byte of a 32-bit pixel), then green, blue and alpha; as
// uint32_t "pixels" or as "bytes", as each function says.
//
// The 8.8 fixed-point samplers take a float coordinate c as C = trunc(c * 256)
// (saturated for coordinates far outside the image); the integer part is
// C >> 8 (so -0.5 gives -1) and the fraction C & 255. They use the weights
// 255 - f and f, which sum to 65025 rather than 65536: a white area samples
// as 253. Their 2x2 cell is clamped into the image (never read outside it)
// while the fraction is kept, so a coordinate past an edge mixes the last two
// columns or rows in its own proportions.
namespace engine {

// Copies the w x h window with top-left corner (x, y) of a
// sourceWidth x sourceHeight RGBA image into a packed w x h destination. A
// column or row outside the source repeats the nearest edge column or row.
void cropRgba(const uint8_t* source, uint8_t* destination, int32_t sourceWidth, int32_t sourceHeight, int32_t x,
    int32_t y, int32_t w, int32_t h);

// gray = (77 R + 151 G + 28 B) >> 8 for n pixels (white stays 255).
void rgbaToGray(const uint32_t* source, uint8_t* destination, int32_t n);

// 8.8 bilinear sample of all four channels; each is (weighted sum) >> 16.
// requires: width, height >= 2 for a true 2x2 cell (1 works, repeating).
uint32_t sampleRgbaBilinear(const uint32_t* pixels, float x, float y, int32_t width, int32_t height);

// As sampleRgbaBilinear on RGBA bytes, and the alpha is faded by the share of
// the sample's 2x2 footprint inside the image: with ix, iy the integer parts,
// 256/256 when 0 <= ix < width - 1 and 0 <= iy < height - 1, 128/256 when
// one axis is on the border (-1 or size - 1), 64/256 when both are, and 0
// outside [-1, width) x [-1, height). out[3] = ((alpha sum >> 16) * coverage)
// >> 8. Also used by the display code to resample images.
void sampleRgbaEdgeFade(const uint8_t* bytes, float x, float y, int32_t width, int32_t height, uint8_t out[4]);

// sampleRgbaEdgeFade at (xs[k], y) into out + 4 k for k < count: a row of
// samples, four at a time, with the same bytes.
void sampleRgbaEdgeFadeRow(
    const uint8_t* bytes, int32_t width, int32_t height, const float* xs, int32_t count, float y, uint8_t* out);

// sampleRgbaBilinear at (xs[k], y) into out[k] for k < count: a row of
// samples, several at a time, with the same words.
void sampleRgbaBilinearRow(
    const uint32_t* pixels, int32_t width, int32_t height, const float* xs, int32_t count, float y, uint32_t* out);

// 8.8 bilinear sample of a gray image: (weighted sum) >> 16, 0..253.
int32_t sampleGrayBilinear(const uint8_t* gray, float x, float y, int32_t width, int32_t height);

// Bilinear sample at (x / 16, y / 16) with exact weights (sum 256):
// cell x0 = min(x >> 4, width - 1), x1 = min(x0 + 1, width - 1), likewise y;
// result (weighted sum >> 8) & 255, 0..255. Inline: the eye fitting takes
// millions of these per eye.
inline int32_t sampleGrayQ4(const uint8_t* gray, uint32_t x, uint32_t y, int32_t width, int32_t height)
{
    constexpr uint32_t kShift = 4;
    constexpr uint32_t kOne = 16;
    constexpr uint32_t kMask = 15;
    const uint32_t lastX = static_cast<uint32_t>(width - 1);
    const uint32_t lastY = static_cast<uint32_t>(height - 1);
    const uint32_t x0 = (x >> kShift) < lastX ? (x >> kShift) : lastX;
    const uint32_t y0 = (y >> kShift) < lastY ? (y >> kShift) : lastY;
    const uint32_t x1 = x0 + 1 < lastX ? x0 + 1 : lastX;
    const uint32_t y1 = y0 + 1 < lastY ? y0 + 1 : lastY;
    const uint32_t fx = x & kMask, fy = y & kMask;
    const uint8_t* row0 = gray + static_cast<size_t>(y0) * static_cast<size_t>(width);
    const uint8_t* row1 = gray + static_cast<size_t>(y1) * static_cast<size_t>(width);
    const uint32_t sum = row0[x0] * (kOne - fx) * (kOne - fy) + row0[x1] * fx * (kOne - fy) +
        row1[x0] * (kOne - fx) * fy + row1[x1] * fx * fy;
    return static_cast<int32_t>((sum >> 8) & 0xFF);
}

// Float bilinear sample: x0 = trunc(x) and x1 = x0 + 1 each clamped to
// [0, width - 1], fx = x - x0 clamped to [0, 1], likewise y; the four
// weighted pixels added in the order (x0, y0), (x1, y0), (x0, y1), (x1, y1).
float sampleGrayF(const uint8_t* gray, float x, float y, int32_t width, int32_t height);

// sampleGrayF at four positions, one per lane, with the same results.
inline Floats4 sampleGrayF4(const uint8_t* gray, Floats4 x, Floats4 y, int32_t width, int32_t height)
{
    constexpr float kLimit = 1.0e9f; // sampleGrayF's saturation
    const auto saturate = [](Floats4 c) {
        const Floats4 low = c > -kLimit ? c : splat4(-kLimit);
        return kLimit < low ? splat4(kLimit) : low;
    };
    x = saturate(x);
    y = saturate(y);
    const Ints4 x0 = clampInts4(truncToInts4(x), 0, width - 1);
    const Ints4 y0 = clampInts4(truncToInts4(y), 0, height - 1);
    const Ints4 x1 = clampInts4(x0 + 1, 0, width - 1);
    const Ints4 y1 = clampInts4(y0 + 1, 0, height - 1);
    const Floats4 fx = clamp4(x - toFloats4(x0), 0.0f, 1.0f);
    const Floats4 fy = clamp4(y - toFloats4(y0), 0.0f, 1.0f);
    int32_t c0[kLaneCount], c1[kLaneCount], r0[kLaneCount], r1[kLaneCount];
    storeInts4(c0, x0);
    storeInts4(c1, x1);
    storeInts4(r0, y0);
    storeInts4(r1, y1);
    float v[4][kLaneCount];
    for (int32_t k = 0; k < kLaneCount; ++k) {
        const uint8_t* row0 = gray + static_cast<size_t>(r0[k]) * width;
        const uint8_t* row1 = gray + static_cast<size_t>(r1[k]) * width;
        v[0][k] = row0[c0[k]];
        v[1][k] = row0[c1[k]];
        v[2][k] = row1[c0[k]];
        v[3][k] = row1[c1[k]];
    }
    return (1.0f - fx) * (1.0f - fy) * loadFloats4(v[0]) + fx * (1.0f - fy) * loadFloats4(v[1]) +
        (1.0f - fx) * fy * loadFloats4(v[2]) + fx * fy * loadFloats4(v[3]);
}

// Bilinear sample at normalised (u, v): X = u * width * 256 and
// Y = v * height * 256 in double precision, as unsigned (negative gives 0);
// cell and exact weights as sampleGrayQ4 in 256ths; (weighted sum) >> 16.
int32_t sampleGrayNorm(float u, float v, const uint8_t* gray, int32_t width, int32_t height);

// Halves a square s x s image: destination pixel (x, y) of the (s/2) x (s/2)
// result is the per-channel truncated mean of source pixels (2x, 2y),
// (2x + 1, 2y), (2x, 2y + 1), (2x + 1, 2y + 1); an odd last row and column
// are ignored; nothing happens when s < 2. source and destination may be the
// same buffer.
void halveRgbaImage(const uint32_t* source, uint32_t* destination, int32_t side);
void halveGrayImage(const uint8_t* source, uint8_t* destination, int32_t side);

// The same as halveGrayImage (used by shrinkGrayImage).
void halveGrayImage2(const uint8_t* source, uint8_t* destination, int32_t side);

// Halves a square gray image count times into destination, which receives
// the (side >> count)-sided result; with count < 1 it receives a copy of the
// source. Uses one temporary buffer.
void shrinkGrayImage(int32_t count, const uint8_t* source, uint8_t* destination, int32_t side);

} // namespace engine
