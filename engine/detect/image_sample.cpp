#include "engine/detect/image_sample.h"

#include "engine/detect/lanes.h"
#include "engine/detect/pixel_ops.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr int32_t kRgbaBytes = 4;
constexpr int32_t kAlphaByte = 3;

// Gray weights, summing to 256.
constexpr uint32_t kGrayRed = 77;
constexpr uint32_t kGrayGreen = 151;
constexpr uint32_t kGrayBlue = 28;
constexpr int32_t kGrayShift = 8;

// 8.8 fixed point: weights 255 - f and f, products shifted by 16.
constexpr int32_t kFixedOne = 256;
constexpr int32_t kFixedShift = 8;
constexpr int32_t kFractionMask = 255;
constexpr int32_t kFixedWeightMax = 255;
constexpr int32_t kFixedProductShift = 16;
// Coordinates beyond this many pixels (in 8.8) saturate before conversion.
constexpr float kFixedLimit = 1073741824.0f; // 2^30

// Edge-fade coverage in 256ths.
constexpr int32_t kCoverageInside = 256;
constexpr int32_t kCoverageOneBorder = 128;
constexpr int32_t kCoverageCorner = 64;

// Float coordinates beyond this many pixels saturate in sampleGrayF.
constexpr float kFloatLimit = 1.0e9f;
constexpr double kUnsignedLimit = 4294967295.0;

// One axis of an 8.8 sample: the clamped cell, its neighbour, the fraction
// and the integer part before clamping.
struct FixedAxis {
    int32_t cell;
    int32_t next;
    int32_t fraction;
    int32_t whole;
};

inline FixedAxis fixedAxis(float c, int32_t size)
{
    float scaled = c * static_cast<float>(kFixedOne);
    if (!(scaled > -kFixedLimit)) // also NaN
        scaled = -kFixedLimit;
    scaled = std::min(scaled, kFixedLimit);
    const int32_t fixed = static_cast<int32_t>(scaled);
    const int32_t whole = fixed >> kFixedShift;
    int32_t cell = whole < 0 ? 0 : (whole < size - 1 ? whole : size - 2);
    cell = std::max(cell, 0);
    return {cell, std::min(cell + 1, size - 1), fixed & kFractionMask, whole};
}

// The four 8.8 weights of a cell, in the order (x0, y0), (x1, y0), (x0, y1),
// (x1, y1), and the offsets of those pixels from the start of the image.
struct FixedCell {
    int32_t weights[4];
    size_t offsets[4];
};

inline FixedCell fixedCell(const FixedAxis& ax, const FixedAxis& ay, int32_t width)
{
    const int32_t gx = kFixedWeightMax - ax.fraction, fx = ax.fraction;
    const int32_t gy = kFixedWeightMax - ay.fraction, fy = ay.fraction;
    const size_t row0 = static_cast<size_t>(ay.cell) * width;
    const size_t row1 = static_cast<size_t>(ay.next) * width;
    return {{gx * gy, fx * gy, gx * fy, fx * fy}, {row0 + ax.cell, row0 + ax.next, row1 + ax.cell, row1 + ax.next}};
}

// Weighted sum >> 16 of a gray cell.
inline int32_t fixedGray(const uint8_t* gray, const FixedCell& cell)
{
    int32_t sum = 0;
    for (int32_t k = 0; k < 4; ++k)
        sum += gray[cell.offsets[k]] * cell.weights[k];
    return sum >> kFixedProductShift;
}

// The four byte lanes of an 8.8 sample of four packed pixels, each
// (weighted sum) >> 16, packed back into their own lanes.
inline uint32_t fixedSample4(const uint32_t (&p)[4], const FixedCell& cell)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        int32_t sum = 0;
        for (int32_t k = 0; k < 4; ++k)
            sum += static_cast<int32_t>(p[k] >> shift & 0xFF) * cell.weights[k];
        out |= static_cast<uint32_t>(sum >> kFixedProductShift) << shift;
    }
    return out;
}

inline int32_t edgeCoverage(const FixedAxis& ax, const FixedAxis& ay, int32_t width, int32_t height)
{
    if (ax.whole < -1 || ax.whole >= width || ay.whole < -1 || ay.whole >= height)
        return 0;
    const int32_t borders = (ax.whole == -1 || ax.whole == width - 1) + (ay.whole == -1 || ay.whole == height - 1);
    return borders == 0 ? kCoverageInside : (borders == 1 ? kCoverageOneBorder : kCoverageCorner);
}

inline float saturateFloat(float c)
{
    if (!(c > -kFloatLimit))
        return -kFloatLimit;
    return std::min(c, kFloatLimit);
}

// u * size * 256 in double precision as unsigned; negative (and NaN) give 0.
inline uint32_t normalisedToFixed(float u, int32_t size)
{
    const double v = static_cast<double>(u) * size * kFixedOne;
    if (!(v > 0.0))
        return 0;
    return v >= kUnsignedLimit ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Cell and neighbour of an unsigned fixed coordinate with `shift` fraction
// bits: (min(c >> shift, size - 1), min(that + 1, size - 1)).
inline void clampedCell(uint32_t c, uint32_t shift, int32_t size, int32_t& cell, int32_t& next)
{
    const uint32_t last = static_cast<uint32_t>(size - 1);
    const uint32_t whole = c >> shift;
    cell = static_cast<int32_t>(std::min(whole, last));
    next = static_cast<int32_t>(std::min(static_cast<uint32_t>(cell) + 1, last));
}

template<typename Pixel, typename Average>
void halveSquare(const Pixel* source, Pixel* destination, int32_t side, Average average)
{
    if (side < 2)
        return;
    const int32_t half = side / 2;
    // Output index y * half + x never passes the first source index still to
    // be read, so source and destination may be the same buffer.
    Pixel* out = destination;
    for (int32_t y = 0; y < half; ++y) {
        const Pixel* top = source + static_cast<size_t>(2 * y) * side;
        const Pixel* bottom = top + side;
        for (int32_t x = 0; x < half; ++x)
            *out++ = average(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
    }
}

} // namespace

void cropRgba(const uint8_t* source, uint8_t* destination, int32_t sourceWidth, int32_t sourceHeight, int32_t x,
    int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Columns x .. x + w - 1 split into a left run repeating column 0, a run
    // copied from the source and a right run repeating the last column.
    const int64_t first = x;
    const int32_t left = static_cast<int32_t>(std::clamp<int64_t>(-first, 0, w));
    const int32_t copyEnd = static_cast<int32_t>(std::clamp<int64_t>(sourceWidth - first, left, w));
    const size_t rowBytes = static_cast<size_t>(sourceWidth) * kRgbaBytes;
    for (int32_t r = 0; r < h; ++r) {
        const int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(y) + r, 0, sourceHeight - 1));
        const uint8_t* row = source + sy * rowBytes;
        uint8_t* out = destination + static_cast<size_t>(r) * w * kRgbaBytes;
        for (int32_t c = 0; c < left; ++c)
            std::memcpy(out + c * kRgbaBytes, row, kRgbaBytes);
        if (copyEnd > left)
            std::memcpy(out + left * kRgbaBytes, row + (first + left) * kRgbaBytes,
                static_cast<size_t>(copyEnd - left) * kRgbaBytes);
        const uint8_t* lastPixel = row + rowBytes - kRgbaBytes;
        for (int32_t c = copyEnd; c < w; ++c)
            std::memcpy(out + c * kRgbaBytes, lastPixel, kRgbaBytes);
    }
}

void rgbaToGray(const uint32_t* source, uint8_t* destination, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = source[i];
        destination[i] = static_cast<uint8_t>(
            (kGrayRed * (p & 0xFF) + kGrayGreen * (p >> 8 & 0xFF) + kGrayBlue * (p >> 16 & 0xFF)) >> kGrayShift);
    }
}

uint32_t sampleRgbaBilinear(const uint32_t* pixels, float x, float y, int32_t width, int32_t height)
{
    const FixedCell cell = fixedCell(fixedAxis(x, width), fixedAxis(y, height), width);
    const uint32_t p[4] = {
        pixels[cell.offsets[0]], pixels[cell.offsets[1]], pixels[cell.offsets[2]], pixels[cell.offsets[3]]};
    return fixedSample4(p, cell);
}

void sampleRgbaEdgeFade(const uint8_t* bytes, float x, float y, int32_t width, int32_t height, uint8_t out[4])
{
    const FixedAxis ax = fixedAxis(x, width);
    const FixedAxis ay = fixedAxis(y, height);
    const FixedCell cell = fixedCell(ax, ay, width);
    // Words loaded and stored as they lie in memory, so each byte keeps its
    // channel whatever the machine's byte order.
    uint32_t p[4];
    for (int32_t k = 0; k < 4; ++k)
        std::memcpy(&p[k], bytes + cell.offsets[k] * kRgbaBytes, kRgbaBytes);
    const uint32_t sample = fixedSample4(p, cell);
    std::memcpy(out, &sample, kRgbaBytes);
    out[kAlphaByte] = static_cast<uint8_t>((out[kAlphaByte] * edgeCoverage(ax, ay, width, height)) >> kFixedShift);
}

namespace {

// sampleRgbaEdgeFadeRow, or with Fade false sampleRgbaBilinear's bytes, at
// (xs[k], y) into out + 4 k for k < count. Built into each of its callers'
// forms.
template<bool Fade>
[[gnu::always_inline]] inline void sampleRgbaRow(
    const uint8_t* bytes, int32_t width, int32_t height, const float* xs, int32_t count, float y, uint8_t* out)
{
    // Eight samples at a time (whole registers where the processor has
    // AVX2, pairs of registers elsewhere).
    using Floats8 = float __attribute__((vector_size(32)));
    using Ints8 = int32_t __attribute__((vector_size(32)));
    constexpr int32_t kLanes = 8;
    const FixedAxis ay = fixedAxis(y, height);
    const float gy = static_cast<float>(kFixedWeightMax - ay.fraction), fy = static_cast<float>(ay.fraction);
    const uint8_t* row0 = bytes + static_cast<size_t>(ay.cell) * width * kRgbaBytes;
    const uint8_t* row1 = bytes + static_cast<size_t>(ay.next) * width * kRgbaBytes;
    const int32_t rowOutside = ay.whole < -1 || ay.whole >= height ? -1 : 0;
    const int32_t rowBorder = ay.whole == -1 || ay.whole == height - 1 ? 1 : 0;
    // The byte that fixedSample4's shift puts in the alpha slot.
    constexpr int32_t kAlphaShift = std::endian::native == std::endian::little ? 8 * kAlphaByte : 0;
    const Ints8 zero = {};
    int32_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        // fixedAxis in lanes.
        Floats8 scaled;
        std::memcpy(&scaled, xs + k, sizeof scaled);
        scaled *= static_cast<float>(kFixedOne);
        scaled = scaled > -kFixedLimit ? scaled : Floats8{} - kFixedLimit;
        scaled = kFixedLimit < scaled ? Floats8{} + kFixedLimit : scaled;
        const Ints8 fixed = __builtin_convertvector(scaled, Ints8);
        const Ints8 whole = fixed >> kFixedShift;
        Ints8 cell = whole < 0 ? zero : (whole < width - 1 ? whole : zero + (width - 2));
        cell = cell < 0 ? zero : cell;
        const Ints8 next = cell + 1 < width - 1 ? cell + 1 : zero + (width - 1);
        const Ints8 fraction = fixed & kFractionMask;

        // edgeCoverage in lanes.
        const Ints8 borders = (((whole == -1) | (whole == width - 1)) & 1) + rowBorder;
        Ints8 coverage =
            borders == 0 ? zero + kCoverageInside : (borders == 1 ? zero + kCoverageOneBorder : zero + kCoverageCorner);
        coverage = (whole < -1) | (whole >= width) | rowOutside ? zero : coverage;

        int32_t cells[kLanes], nexts[kLanes];
        const Ints8 cellBytes = cell * kRgbaBytes, nextBytes = next * kRgbaBytes;
        std::memcpy(cells, &cellBytes, sizeof cells);
        int32_t fractions[kLanes];
        std::memcpy(fractions, &fraction, sizeof fractions);
        int32_t anyFraction = ay.fraction;
        for (int32_t lane = 0; lane < kLanes; ++lane)
            anyFraction |= fractions[lane];
        if (anyFraction == 0) {
            // Whole-pixel positions: only the cell's own pixel has a weight,
            // 255 x 255, and the float sums below would add exact zeros to
            // its exact product, so each channel is that product shifted.
            uint32_t words[kLanes];
            for (int32_t lane = 0; lane < kLanes; ++lane)
                std::memcpy(&words[lane], row0 + cells[lane], kRgbaBytes);
            Ints8 p;
            std::memcpy(&p, words, sizeof p);
            Ints8 packed = {};
            for (int32_t shift = 0; shift < 32; shift += 8) {
                Ints8 channel = ((p >> shift) & 0xFF) * (kFixedWeightMax * kFixedWeightMax) >> kFixedProductShift;
                if (Fade && shift == kAlphaShift)
                    channel = channel * coverage / kCoverageInside;
                packed |= channel << shift;
            }
            std::memcpy(out + static_cast<size_t>(k) * kRgbaBytes, &packed, sizeof packed);
            continue;
        }
        std::memcpy(nexts, &nextBytes, sizeof nexts);
        const Floats8 fx = __builtin_convertvector(fraction, Floats8);
        const Floats8 gx = static_cast<float>(kFixedWeightMax) - fx;
        // The 8.8 weights; every product and sum below is an integer under
        // 2^24, so single precision holds them exactly.
        const Floats8 weights[4] = {gx * gy, fx * gy, gx * fy, fx * fy};
        uint32_t words[4][kLanes];
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            std::memcpy(&words[0][lane], row0 + cells[lane], kRgbaBytes);
            std::memcpy(&words[1][lane], row0 + nexts[lane], kRgbaBytes);
            std::memcpy(&words[2][lane], row1 + cells[lane], kRgbaBytes);
            std::memcpy(&words[3][lane], row1 + nexts[lane], kRgbaBytes);
        }
        Ints8 p[4];
        for (int32_t n = 0; n < 4; ++n)
            std::memcpy(&p[n], words[n], sizeof p[n]);

        Ints8 packed = {};
        for (int32_t shift = 0; shift < 32; shift += 8) {
            Floats8 sum = {};
            for (int32_t n = 0; n < 4; ++n)
                sum += __builtin_convertvector((p[n] >> shift) & 0xFF, Floats8) * weights[n];
            Ints8 channel = __builtin_convertvector(sum * (1.0f / 65536.0f), Ints8);
            if (Fade && shift == kAlphaShift)
                channel = __builtin_convertvector(
                    __builtin_convertvector(channel * coverage, Floats8) * (1.0f / 256.0f), Ints8);
            packed |= channel << shift;
        }
        std::memcpy(out + static_cast<size_t>(k) * kRgbaBytes, &packed, sizeof packed);
    }
    for (; k < count; ++k) {
        uint8_t* sample = out + static_cast<size_t>(k) * kRgbaBytes;
        if constexpr (Fade) {
            sampleRgbaEdgeFade(bytes, xs[k], y, width, height, sample);
        } else {
            const FixedCell cell = fixedCell(fixedAxis(xs[k], width), fixedAxis(y, height), width);
            uint32_t p[4];
            for (int32_t n = 0; n < 4; ++n)
                std::memcpy(&p[n], bytes + cell.offsets[n] * kRgbaBytes, kRgbaBytes);
            const uint32_t word = fixedSample4(p, cell);
            std::memcpy(sample, &word, kRgbaBytes);
        }
    }
}

} // namespace

VESPERINE_AVX2_CLONES
void sampleRgbaEdgeFadeRow(
    const uint8_t* bytes, int32_t width, int32_t height, const float* xs, int32_t count, float y, uint8_t* out)
{
    sampleRgbaRow<true>(bytes, width, height, xs, count, y, out);
}

VESPERINE_AVX2_CLONES
void sampleRgbaBilinearRow(
    const uint32_t* pixels, int32_t width, int32_t height, const float* xs, int32_t count, float y, uint32_t* out)
{
    sampleRgbaRow<false>(
        reinterpret_cast<const uint8_t*>(pixels), width, height, xs, count, y, reinterpret_cast<uint8_t*>(out));
}

int32_t sampleGrayBilinear(const uint8_t* gray, float x, float y, int32_t width, int32_t height)
{
    return fixedGray(gray, fixedCell(fixedAxis(x, width), fixedAxis(y, height), width));
}

float sampleGrayF(const uint8_t* gray, float x, float y, int32_t width, int32_t height)
{
    x = saturateFloat(x);
    y = saturateFloat(y);
    const int32_t x0 = std::clamp(static_cast<int32_t>(x), 0, width - 1);
    const int32_t x1 = std::clamp(x0 + 1, 0, width - 1);
    const int32_t y0 = std::clamp(static_cast<int32_t>(y), 0, height - 1);
    const int32_t y1 = std::clamp(y0 + 1, 0, height - 1);
    const float fx = std::clamp(x - static_cast<float>(x0), 0.0f, 1.0f);
    const float fy = std::clamp(y - static_cast<float>(y0), 0.0f, 1.0f);
    const uint8_t* row0 = gray + static_cast<size_t>(y0) * width;
    const uint8_t* row1 = gray + static_cast<size_t>(y1) * width;
    return (1.0f - fx) * (1.0f - fy) * row0[x0] + fx * (1.0f - fy) * row0[x1] + (1.0f - fx) * fy * row1[x0] +
        fx * fy * row1[x1];
}

int32_t sampleGrayNorm(float u, float v, const uint8_t* gray, int32_t width, int32_t height)
{
    const uint32_t fixedX = normalisedToFixed(u, width);
    const uint32_t fixedY = normalisedToFixed(v, height);
    int32_t x0, x1, y0, y1;
    clampedCell(fixedX, kFixedShift, width, x0, x1);
    clampedCell(fixedY, kFixedShift, height, y0, y1);
    const uint32_t fx = fixedX & kFractionMask, fy = fixedY & kFractionMask;
    const uint32_t gx = kFixedOne - fx, gy = kFixedOne - fy;
    const uint8_t* row0 = gray + static_cast<size_t>(y0) * width;
    const uint8_t* row1 = gray + static_cast<size_t>(y1) * width;
    const uint32_t sum = row0[x0] * gx * gy + row0[x1] * fx * gy + row1[x0] * gx * fy + row1[x1] * fx * fy;
    return static_cast<int32_t>(sum >> kFixedProductShift);
}

void halveRgbaImage(const uint32_t* source, uint32_t* destination, int32_t side)
{
    halveSquare(source, destination, side, averageOf4);
}

void halveGrayImage(const uint8_t* source, uint8_t* destination, int32_t side)
{
    halveSquare(source, destination, side,
        [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return static_cast<uint8_t>((a + b + c + d) >> 2); });
}

void halveGrayImage2(const uint8_t* source, uint8_t* destination, int32_t side)
{
    halveGrayImage(source, destination, side);
}

void shrinkGrayImage(int32_t count, const uint8_t* source, uint8_t* destination, int32_t side)
{
    if (side <= 0)
        return;
    if (count < 1) {
        std::memcpy(destination, source, static_cast<size_t>(side) * side);
        return;
    }
    int32_t current = side / 2;
    if (current == 0)
        return;
    std::vector<uint8_t> work(static_cast<size_t>(current) * current);
    halveGrayImage2(source, work.data(), side);
    for (int32_t i = 1; i < count && current > 0; ++i) {
        halveGrayImage2(work.data(), work.data(), current);
        current /= 2;
    }
    std::memcpy(destination, work.data(), static_cast<size_t>(current) * current);
}

} // namespace engine
