/*
 * Turns a square image in place by resampling: for each destination pixel the matching source
 * position is computed and its four neighbours are mixed. One routine does this on interleaved
 * bytes, told how many bytes a pixel has and how many of them to mix. The byte formats go to it
 * directly, while packed words are first unpacked into bytes and rebuilt afterwards. No state is
 * kept between calls.
 */
#include "engine/recognize/image_rotation.h"

#include "engine/detect/pixel_ops.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {
namespace {

// Rotates the first `rotated` of every pixel's `channels` bytes and sets the
// others to 0.
void rotateSquare(float cx, float cy, uint8_t* bytes, int32_t side, float angle, int32_t channels, int32_t rotated)
{
    // Must come before the conversions to size_t, where a negative side would become a huge size.
    if (side < 1)
        return;
    const size_t rowBytes = static_cast<size_t>(side) * static_cast<size_t>(channels);
    // Sampling reads this copy because the loop overwrites the image, and later pixels may need
    // rows already written.
    const std::vector<uint8_t> copy(bytes, bytes + rowBytes * static_cast<size_t>(side));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float limit = static_cast<float>(side);

    for (int32_t y = 0; y < side; ++y) {
        uint8_t* out = bytes + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < side; ++x, out += channels) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            // Going from destination to source fills each output pixel exactly once, without
            // holes. For a quarter turn of a 5 x 5 image about (2, 2), destination (0, 0) reads
            // source (4, 0).
            const float sx = cx + c * dx - s * dy;
            const float sy = cy + s * dx + c * dy;
            // Stays zero when the position is out of bounds or NaN, so the pixel becomes 0. Its
            // size limits rotated to 4.
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Beyond these bounds no neighbour lies inside the image (and the
            // truncation below stays in range).
            if (sx > -2.0f && sx < limit && sy > -2.0f && sy < limit) {
                const int32_t ix = static_cast<int32_t>(sx);
                const int32_t iy = static_cast<int32_t>(sy);
                const double fx = sx - static_cast<float>(ix);
                const double fy = sy - static_cast<float>(iy);
                const float weights[4] = {static_cast<float>((1.0 - fx) * (1.0 - fy)),
                    static_cast<float>(fx * (1.0 - fy)), static_cast<float>((1.0 - fx) * fy),
                    static_cast<float>(fx * fy)};
                const int32_t columns[4] = {ix, ix + 1, ix, ix + 1};
                const int32_t rows[4] = {iy, iy, iy + 1, iy + 1};
                for (int32_t k = 0; k < 4; ++k) {
                    // The bounds above still let single neighbours fall outside. With side 4 and
                    // sx = 3.25, column 3 weighs 0.75 and column 4 is skipped, so on a whole row a
                    // value of 200 fades to 150.
                    if (columns[k] < 0 || columns[k] >= side || rows[k] < 0 || rows[k] >= side)
                        continue;
                    const uint8_t* p = copy.data() + static_cast<size_t>(rows[k]) * rowBytes +
                        static_cast<size_t>(columns[k]) * static_cast<size_t>(channels);
                    for (int32_t ch = 0; ch < rotated; ++ch)
                        sum[ch] += weights[k] * static_cast<float>(p[ch]);
                }
            }
            for (int32_t ch = 0; ch < channels; ++ch)
                out[ch] = ch < rotated ? truncToByte(sum[ch]) : 0;
        }
    }
}

} // namespace

void rotateRgbaImage(float cx, float cy, uint8_t* pixels, int32_t side, float angle)
{
    rotateSquare(cx, cy, pixels, side, angle, 4, 4);
}

void rotateGrayImage(float cx, float cy, uint8_t* pixels, int32_t side, float angle)
{
    rotateSquare(cx, cy, pixels, side, angle, 1, 1);
}

void rotatePackedImage(float cx, float cy, uint32_t* pixels, int32_t side, float angle)
{
    // Red, green and blue are the three low bytes of the word; the word is
    // rebuilt from them, so the layout holds whatever the byte order.
    if (side < 1)
        return;
    const size_t n = static_cast<size_t>(side) * static_cast<size_t>(side);
    std::vector<uint8_t> bytes(4 * n);
    for (size_t i = 0; i < n; ++i)
        for (int32_t ch = 0; ch < 4; ++ch)
            bytes[4 * i + ch] = static_cast<uint8_t>(pixels[i] >> (8 * ch));
    // With three of four bytes mixed, the top byte never enters the result.
    rotateSquare(cx, cy, bytes.data(), side, angle, 4, 3);
    for (size_t i = 0; i < n; ++i)
        pixels[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
            static_cast<uint32_t>(bytes[4 * i + 2]) << 16;
}

} // namespace engine
