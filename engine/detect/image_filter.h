#pragma once

#include <cstdint>
#include <vector>

// Whole-image filters of the engine image library: contrast stretches, the
// box mean, local-mean subtraction and the raised-cosine blur that softens
// masks. Images are width x height bytes, row-major, stride equal to width.
namespace engine {

// Largest kernel radius of the raised-cosine blur that works without heap
// memory, and the largest side of an image that blurMaskSineCopy blurs
// without heap memory (larger ones work too, with temporary buffers).
constexpr int32_t kSineBlurMaxRadius = 63;
constexpr int32_t kSineBlurCopyMaxSide = 512;

// destination[i] = max(destination[i], source[i]) for i < n.
void maxBytes(const uint8_t* source, uint8_t* destination, int32_t n);

// Spreads level..255 over 0..255: every byte v becomes
// trunc((v - level) * (255 / (255 - level))) limited to 0..255, so values at
// or below level become 0. level 255 leaves the bytes unchanged.
void stretchAboveLevel(int32_t level, uint8_t* bytes, int32_t n);

// Spreads the bytes' own range min..max over 0..255:
// v becomes trunc((v - min) * 255 / (max - min)); all-equal bytes become 0.
void stretchContrast(uint8_t* bytes, int32_t n);

// Box mean with radius r: destination(x, y) = trunc(mean of the source pixels
// in rows y - r..y + r and columns x - r..x + r, clipped to the image).
// requires: source and destination are distinct width x height buffers.
// Any image size works; radius below 0 is taken as 0.
void boxBlurGray(const uint8_t* source, uint8_t* destination, int32_t radius, int32_t width, int32_t height);

// High-pass that keeps what is brighter than its surroundings:
// destination = source - boxBlurGray(source, radius), limited to 0..255.
// source and destination may be the same buffer.
void subtractLocalMean(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t radius);

// Blurs a mostly empty mask in place with the separable raised-cosine kernel
// w(d) = sineEase(1 - |d| / radius) for |d| <= radius, normalised by its sum:
// rows first, then columns, each result rounded half up to a byte; positions
// past an edge repeat the edge pixel. Work is confined to the bounding box of
// the nonzero pixels widened by the radius, and a pixel whose window holds
// one value throughout (inside a filled area) takes that value's result
// without a sum. Radius 0 or 1 leaves the image unchanged; radius below 0
// is taken as 0.
void blurMaskSine(int32_t radius, uint8_t* image, int32_t width, int32_t height);

// Copies image into copy (width x height bytes), then blurs image in place as
// blurMaskSine. Allocates nothing for images up to kSineBlurCopyMaxSide on
// each side and radii up to kSineBlurMaxRadius.
void blurMaskSineCopy(int32_t radius, uint8_t* image, uint8_t* copy, int32_t width, int32_t height);

// The rows of blurMaskSine(radius, image, width, height)'s result, each made
// when it is first asked for, from an image left unchanged: a search that
// reads some rows of a blurred mask need not blur all of it. scratch holds
// 2 x width x height bytes, where the rows are made; image and scratch
// outlive the object.
class SineBlurredRows {
public:
    SineBlurredRows(int32_t radius, const uint8_t* image, int32_t width, int32_t height, uint8_t* scratch);

    // Row y (0 <= y < height) of the blurred image, width bytes.
    const uint8_t* row(int32_t y);

private:
    static constexpr uint8_t kRowPassMade = 1;
    static constexpr uint8_t kBlurredMade = 2;

    // Row q after the row pass.
    const uint8_t* rowPassed(int32_t q);

    int32_t m_radius;
    const uint8_t* m_image;
    int32_t m_width;
    int32_t m_height;
    uint8_t* m_rowPassed;
    uint8_t* m_blurred;
    std::vector<uint8_t> m_made; // per row: kRowPassMade, kBlurredMade
    std::vector<float> m_floats; // the kernel first
    std::vector<const float*> m_lineTaps;
    std::vector<const uint8_t*> m_rowTaps;
    std::vector<uint8_t> m_bytes;
    std::vector<int32_t> m_ints;
    float m_norm = 1.0f;
    uint8_t m_uniform[256] = {};
};

} // namespace engine
