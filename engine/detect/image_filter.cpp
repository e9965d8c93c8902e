#include "engine/detect/image_filter.h"

#include "engine/detect/image_helpers.h"
#include "engine/detect/lanes.h"
#include "engine/detect/pixel_ops.h"
#include "engine/detect/wide_lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr int32_t kByteMax = 255;
constexpr float kByteMaxF = 255.0f;
constexpr int32_t kByteValues = 256;

// Applies a 256-entry mapping to n bytes.
void applyTable(const uint8_t (&table)[kByteValues], uint8_t* bytes, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = table[bytes[i]];
}

// First and last nonzero index of n bytes; first = n, last = -1 when all are 0.
void nonzeroExtent(const uint8_t* bytes, int32_t n, int32_t& first, int32_t& last)
{
    first = 0;
    while (first < n && bytes[first] == 0)
        ++first;
    last = n - 1;
    while (last >= first && bytes[last] == 0)
        --last;
    if (first == n)
        last = -1;
}

// Scratch memory of one raised-cosine blur; r is the radius.
struct SineBlurScratch {
    float* kernel;           // 2r + 1 weights, offset -r at index 0
    float* tapWeights;       // the weights of the taps that contribute to a row
    float* line;             // one row padded by r repeated edge pixels each side
    const float** lineTaps;  // 2r + 1 pointers into line
    const uint8_t** rowTaps; // up to 2r + 1 source rows of the column pass
    uint8_t* savedRows;      // ring of r + 1 rows already overwritten by the column pass
    // Where the run of equal values that ends at each position starts:
    // along the padded line in the row pass, down each column in the
    // column pass (with that run's byte in runBytes).
    int32_t* runStarts; // width + 2r
    uint8_t* runBytes;  // width
};

struct SineBlurScratchSize {
    size_t floats;
    size_t taps;
    size_t bytes;
    size_t ints;
};

constexpr SineBlurScratchSize sineBlurScratchSize(size_t radius, size_t width)
{
    const size_t taps = 2 * radius + 1;
    return {2 * taps + (width + 2 * radius), taps, (radius + 2) * width, width + 2 * radius};
}

constexpr SineBlurScratchSize kStackScratch = sineBlurScratchSize(kSineBlurMaxRadius, kSineBlurCopyMaxSide);

SineBlurScratch scratchFrom(int32_t radius, int32_t width, float* floats, const float** lineTaps,
    const uint8_t** rowTaps, uint8_t* bytes, int32_t* ints)
{
    const size_t taps = 2 * static_cast<size_t>(radius) + 1;
    const size_t ring = (static_cast<size_t>(radius) + 1) * static_cast<size_t>(width);
    return {floats, floats + taps, floats + 2 * taps, lineTaps, rowTaps, bytes, ints, bytes + ring};
}

// Fills the kernel with w(d) for d = -r..r and returns its sum E.
float buildSineKernel(int32_t radius, float* kernel)
{
    float* centre = kernel + radius;
    centre[0] = 1.0f;
    float wingSum = 0.0f;
    for (int32_t d = 1; d <= radius; ++d) {
        float w = sineEase(1.0f - static_cast<float>(d) / static_cast<float>(radius));
        centre[d] = w;
        centre[-d] = w;
        wingSum += w;
    }
    return 1.0f + 2.0f * wingSum;
}

// Weighted sum over the kernel, rounded half up (the half added in double).
inline uint8_t sineBlurResult(float sum, float norm)
{
    double v = static_cast<double>(sum / norm) + 0.5;
    return v >= kByteMax ? kByteMax : static_cast<uint8_t>(v);
}

// Sixteen pixels' weighted sums in four registers of four lanes. The
// compiler's vector extensions keep this portable and exact: one multiply and
// one add per term, in tap order, as the scalar loop does.
using Lanes4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Shorts8 = uint16_t __attribute__((vector_size(16)));
constexpr int32_t kLanes = 4;
constexpr int32_t kBlockRegisters = 4;
constexpr int32_t kBlock = kLanes * kBlockRegisters;

// Sixteen values at p as four registers of four floats.
inline void loadBlock(const float* p, Lanes4 (&v)[kBlockRegisters])
{
    std::memcpy(v, p, sizeof v);
}

inline void loadBlock(const uint8_t* p, Lanes4 (&v)[kBlockRegisters])
{
    Bytes16 b;
    std::memcpy(&b, p, sizeof b);
    // Zero-extends bytes to 16 bits and then to 32 bits by interleaving with
    // zeros (the unpack instructions of common vector units).
    const Bytes16 zb = {};
    const Bytes16 lowBytes = __builtin_shufflevector(b, zb, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Bytes16 highBytes =
        __builtin_shufflevector(b, zb, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const Shorts8 zs = {};
    const Shorts8 lo = std::bit_cast<Shorts8>(lowBytes);
    const Shorts8 hi = std::bit_cast<Shorts8>(highBytes);
    const Shorts8 w0 = __builtin_shufflevector(lo, zs, 0, 8, 1, 9, 2, 10, 3, 11);
    const Shorts8 w1 = __builtin_shufflevector(lo, zs, 4, 12, 5, 13, 6, 14, 7, 15);
    const Shorts8 w2 = __builtin_shufflevector(hi, zs, 0, 8, 1, 9, 2, 10, 3, 11);
    const Shorts8 w3 = __builtin_shufflevector(hi, zs, 4, 12, 5, 13, 6, 14, 7, 15);
    v[0] = __builtin_convertvector(std::bit_cast<Ints4>(w0), Lanes4);
    v[1] = __builtin_convertvector(std::bit_cast<Ints4>(w1), Lanes4);
    v[2] = __builtin_convertvector(std::bit_cast<Ints4>(w2), Lanes4);
    v[3] = __builtin_convertvector(std::bit_cast<Ints4>(w3), Lanes4);
}

// The block sums on wider lanes where the processor has them.
template<typename T>
using BlockTapSums = void (*)(const T* const* taps, const float* weights, int32_t tapCount, int32_t x, float* sums);

#if VESPERINE_WIDE_LANES
VESPERINE_TARGET_AVX2_BEGIN
namespace blur8 {
using wide8::kLanes;
using wide8::LaneFloats;

// kLanes bytes at p as floats.
inline LaneFloats byteFloats(const uint8_t* p)
{
    return reinterpret_cast<LaneFloats>(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))));
}

#include "engine/detect/sine_blur_lanes.h"
} // namespace blur8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace blur16 {
using wide16::kLanes;
using wide16::LaneFloats;

// The forms with a mask leave nothing undefined.
inline LaneFloats byteFloats(const uint8_t* p)
{
    return reinterpret_cast<LaneFloats>(_mm512_maskz_cvtepi32_ps(
        0xFFFF, _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))));
}

#include "engine/detect/sine_blur_lanes.h"
} // namespace blur16
VESPERINE_TARGET_END
#endif

// blockTapSums for the widest lanes laneWidth allows, or none for four.
template<typename T>
BlockTapSums<T> wideBlockTapSums()
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case 16:
        return blur16::blockTapSums<T>;
    case 8:
        return blur8::blockTapSums<T>;
    default:
        break;
    }
#endif
    return nullptr;
}

// out[x] = rounded (sum over k of weights[k] * taps[k][x]) / norm for
// x = x0..x1, the terms added in tap order. `windowByte(x)` is the byte
// that every tap of pixel x holds, or -1 when they differ; such a pixel's
// sum is the one of the whole kernel over that byte, uniform[byte] (a tap
// left out holds 0, and adding 0 changes no float sum).
template<typename T, typename WindowByte>
void weightedTapSums(const T* const* taps, const float* weights, int32_t tapCount, int32_t x0, int32_t x1, float norm,
    const uint8_t* uniform, WindowByte windowByte, uint8_t* out)
{
    const BlockTapSums<T> wide = wideBlockTapSums<T>();
    int32_t x = x0;
    for (; x + kBlock - 1 <= x1; x += kBlock) {
        int32_t bytes[kBlock];
        bool allUniform = true;
        for (int32_t j = 0; j < kBlock && allUniform; ++j)
            allUniform = (bytes[j] = windowByte(x + j)) >= 0;
        if (allUniform) {
            for (int32_t j = 0; j < kBlock; ++j)
                out[x + j] = uniform[bytes[j]];
            continue;
        }
        float sums[kBlock];
        if (wide) {
            wide(taps, weights, tapCount, x, sums);
        } else {
            Lanes4 acc[kBlockRegisters] = {};
            for (int32_t k = 0; k < tapCount; ++k) {
                const float w = weights[k];
                Lanes4 v[kBlockRegisters];
                loadBlock(taps[k] + x, v);
                for (int32_t i = 0; i < kBlockRegisters; ++i)
                    acc[i] += w * v[i];
            }
            std::memcpy(sums, acc, sizeof sums);
        }
        for (int32_t j = 0; j < kBlock; ++j)
            out[x + j] = sineBlurResult(sums[j], norm);
    }
    for (; x <= x1; ++x) {
        if (const int32_t byte = windowByte(x); byte >= 0) {
            out[x] = uniform[byte];
            continue;
        }
        float acc = 0.0f;
        for (int32_t k = 0; k < tapCount; ++k)
            acc += weights[k] * static_cast<float>(taps[k][x]);
        out[x] = sineBlurResult(acc, norm);
    }
}

// The blur of a window that holds one byte throughout, for every byte: the
// kernel's terms over it added in tap order, as weightedTapSums adds them.
void uniformWindowResults(const float* kernel, int32_t taps, float norm, uint8_t (&out)[kByteValues])
{
    for (int32_t v = 0; v < kByteValues; ++v) {
        float acc = 0.0f;
        for (int32_t k = 0; k < taps; ++k)
            acc += kernel[k] * static_cast<float>(v);
        out[v] = sineBlurResult(acc, norm);
    }
}

// Bounding box of the nonzero pixels; false when there are none.
bool nonzeroBounds(const uint8_t* image, int32_t width, int32_t height, int32_t& rowMin, int32_t& rowMax,
    int32_t& colMin, int32_t& colMax)
{
    rowMin = height;
    rowMax = -1;
    colMin = width;
    colMax = -1;
    for (int32_t y = 0; y < height; ++y) {
        int32_t first, last;
        nonzeroExtent(image + static_cast<size_t>(y) * width, width, first, last);
        if (last < 0)
            continue;
        rowMin = std::min(rowMin, y);
        rowMax = y;
        colMin = std::min(colMin, first);
        colMax = std::max(colMax, last);
    }
    return rowMax >= 0;
}

// Row pass of one row, in place: a nonzero row is blurred over its own
// nonzero extent widened by the radius; a zero row stays zero. s.lineTaps
// point into s.line.
void sineBlurRow(
    const SineBlurScratch& s, int32_t radius, float norm, const uint8_t* uniform, uint8_t* row, int32_t width)
{
    int32_t first, last;
    nonzeroExtent(row, width, first, last);
    if (last < 0)
        return;
    const int32_t x0 = std::max(0, first - radius);
    const int32_t x1 = std::min(width - 1, last + radius);
    for (int32_t i = x0; i <= x1 + 2 * radius; ++i) {
        s.line[i] = row[std::clamp(i - radius, 0, width - 1)];
        s.runStarts[i] = i > x0 && s.line[i] == s.line[i - 1] ? s.runStarts[i - 1] : i;
    }
    // Pixel x's taps are line[x] .. line[x + 2r].
    const auto windowByte = [&s, radius](int32_t x) {
        return s.runStarts[x + 2 * radius] <= x ? static_cast<int32_t>(s.line[x]) : -1;
    };
    weightedTapSums(s.lineTaps, s.kernel, 2 * radius + 1, x0, x1, norm, uniform, windowByte, row);
}

// Row pass: each nonzero row is blurred over its own nonzero extent widened by
// the radius; zero rows stay zero.
void sineBlurRows(const SineBlurScratch& s, int32_t radius, float norm, const uint8_t* uniform, uint8_t* image,
    int32_t width, int32_t rowMin, int32_t rowMax)
{
    const int32_t taps = 2 * radius + 1;
    // line[i] holds the row at position i - radius, so tap k of pixel x is
    // line[x + k].
    for (int32_t k = 0; k < taps; ++k)
        s.lineTaps[k] = s.line + k;
    for (int32_t y = rowMin; y <= rowMax; ++y)
        sineBlurRow(s, radius, norm, uniform, image + static_cast<size_t>(y) * width, width);
}

// Column pass, done row by row so the inner loop runs along memory. Rows
// above the current one are already overwritten; their row-pass values are
// kept in a ring of radius + 1 rows. Only rows rowMin..rowMax can hold
// nonzero pixels after the row pass, so only they contribute (a zero term
// leaves a float sum unchanged).
void sineBlurColumns(const SineBlurScratch& s, int32_t radius, float norm, const uint8_t* uniform, uint8_t* image,
    int32_t width, int32_t height, int32_t rowMin, int32_t rowMax, int32_t colMin, int32_t colMax)
{
    const int32_t taps = 2 * radius + 1;
    const int32_t ring = radius + 1;
    const int32_t x0 = std::max(0, colMin - radius);
    const int32_t x1 = std::min(width - 1, colMax + radius);
    const int32_t y0 = std::max(0, rowMin - radius);
    const int32_t y1 = std::min(height - 1, rowMax + radius);
    // The runs down each column, over the row pass's rows: a row joins
    // them when it first comes into a window, before it is overwritten.
    const int32_t firstJoined = std::max(0, y0 - radius);
    const auto join = [&](int32_t q) {
        const uint8_t* row = image + static_cast<size_t>(q) * width;
        for (int32_t x = x0; x <= x1; ++x) {
            if (q == firstJoined || row[x] != s.runBytes[x]) {
                s.runStarts[x] = q;
                s.runBytes[x] = row[x];
            }
        }
    };
    for (int32_t q = firstJoined; q < std::min(height, y0 + radius); ++q)
        join(q);
    for (int32_t y = y0; y <= y1; ++y) {
        if (y + radius < height)
            join(y + radius);
        const int32_t firstTap = std::max(0, y - radius);
        const auto windowByte = [&s, firstTap](int32_t x) {
            return s.runStarts[x] <= firstTap ? static_cast<int32_t>(s.runBytes[x]) : -1;
        };
        int32_t used = 0;
        for (int32_t k = 0; k < taps; ++k) {
            const int32_t q = std::clamp(y + k - radius, 0, height - 1);
            if (q < rowMin || q > rowMax)
                continue;
            s.rowTaps[used] =
                q < y ? s.savedRows + static_cast<size_t>(q % ring) * width : image + static_cast<size_t>(q) * width;
            s.tapWeights[used++] = s.kernel[k];
        }
        uint8_t* row = image + static_cast<size_t>(y) * width;
        if (y >= rowMin && y <= rowMax)
            std::memcpy(
                s.savedRows + static_cast<size_t>(y % ring) * width + x0, row + x0, static_cast<size_t>(x1 - x0 + 1));
        weightedTapSums(s.rowTaps, s.tapWeights, used, x0, x1, norm, uniform, windowByte, row);
    }
}

void sineBlurWithScratch(const SineBlurScratch& s, int32_t radius, uint8_t* image, int32_t width, int32_t height)
{
    int32_t rowMin, rowMax, colMin, colMax;
    if (!nonzeroBounds(image, width, height, rowMin, rowMax, colMin, colMax))
        return;
    const float norm = buildSineKernel(radius, s.kernel);
    uint8_t uniform[kByteValues];
    uniformWindowResults(s.kernel, 2 * radius + 1, norm, uniform);
    sineBlurRows(s, radius, norm, uniform, image, width, rowMin, rowMax);
    sineBlurColumns(s, radius, norm, uniform, image, width, height, rowMin, rowMax, colMin, colMax);
}

void sineBlur(int32_t radius, uint8_t* image, int32_t width, int32_t height)
{
    // Radius 0 has the kernel {1}: nothing changes.
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    const SineBlurScratchSize need = sineBlurScratchSize(static_cast<size_t>(radius), static_cast<size_t>(width));
    if (need.floats <= kStackScratch.floats && need.taps <= kStackScratch.taps && need.bytes <= kStackScratch.bytes &&
        need.ints <= kStackScratch.ints) {
        float floats[kStackScratch.floats];
        const float* lineTaps[kStackScratch.taps];
        const uint8_t* rowTaps[kStackScratch.taps];
        uint8_t bytes[kStackScratch.bytes];
        int32_t ints[kStackScratch.ints];
        sineBlurWithScratch(
            scratchFrom(radius, width, floats, lineTaps, rowTaps, bytes, ints), radius, image, width, height);
        return;
    }
    std::vector<float> floats(need.floats);
    std::vector<const float*> lineTaps(need.taps);
    std::vector<const uint8_t*> rowTaps(need.taps);
    std::vector<uint8_t> bytes(need.bytes);
    std::vector<int32_t> ints(need.ints);
    sineBlurWithScratch(
        scratchFrom(radius, width, floats.data(), lineTaps.data(), rowTaps.data(), bytes.data(), ints.data()), radius,
        image, width, height);
}

} // namespace

void maxBytes(const uint8_t* source, uint8_t* destination, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = std::max(destination[i], source[i]);
}

void stretchAboveLevel(int32_t level, uint8_t* bytes, int32_t n)
{
    if (level == kByteMax)
        return;
    const float scale = kByteMaxF / static_cast<float>(kByteMax - level);
    uint8_t table[kByteValues];
    for (int32_t v = 0; v < kByteValues; ++v)
        table[v] = truncToByte(static_cast<float>(v - level) * scale);
    applyTable(table, bytes, n);
}

void stretchContrast(uint8_t* bytes, int32_t n)
{
    if (n <= 0)
        return;
    const auto [lo, hi] = std::minmax_element(bytes, bytes + n);
    const int32_t min = *lo;
    const int32_t max = *hi;
    const float scale = max == min ? 1.0f : kByteMaxF / static_cast<float>(max - min);
    uint8_t table[kByteValues];
    for (int32_t v = 0; v < kByteValues; ++v)
        table[v] = truncToByte(static_cast<float>(v - min) * scale);
    applyTable(table, bytes, n);
}

void boxBlurGray(const uint8_t* source, uint8_t* destination, int32_t radius, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const int32_t r = std::max(radius, 0);
    const size_t w = static_cast<size_t>(width);
    // Column sums over the window's rows, carried from row to row; window
    // sums over the clipped columns; the clipped column count per x.
    std::vector<int32_t> buffers(3 * w, 0);
    int32_t* columnSums = buffers.data();
    int32_t* windowSums = columnSums + w;
    int32_t* columns = windowSums + w;
    for (int32_t x = 0; x < width; ++x)
        columns[x] = std::min(width - 1, x + r) - std::max(0, x - r) + 1;
    for (int32_t y = 0; y <= std::min(height - 1, r); ++y) {
        const uint8_t* row = source + y * w;
        for (int32_t x = 0; x < width; ++x)
            columnSums[x] += row[x];
    }
    for (int32_t y = 0; y < height; ++y) {
        int32_t sum = 0;
        for (int32_t x = 0; x <= std::min(width - 1, r); ++x)
            sum += columnSums[x];
        for (int32_t x = 0; x < width; ++x) {
            windowSums[x] = sum;
            if (x + r + 1 < width)
                sum += columnSums[x + r + 1];
            if (x - r >= 0)
                sum -= columnSums[x - r];
        }
        // The sums are whole numbers; a double quotient truncates to the
        // exact integer mean and, unlike integer division, vectorises.
        const double rows = std::min(height - 1, y + r) - std::max(0, y - r) + 1;
        uint8_t* out = destination + y * w;
        for (int32_t x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(static_cast<double>(windowSums[x]) / (rows * columns[x]));
        if (y + r + 1 < height) {
            const uint8_t* entering = source + (y + r + 1) * w;
            for (int32_t x = 0; x < width; ++x)
                columnSums[x] += entering[x];
        }
        if (y - r >= 0) {
            const uint8_t* leaving = source + (y - r) * w;
            for (int32_t x = 0; x < width; ++x)
                columnSums[x] -= leaving[x];
        }
    }
}

void subtractLocalMean(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t radius)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> mean(n);
    boxBlurGray(source, mean.data(), radius, width, height);
    for (size_t i = 0; i < n; ++i)
        destination[i] = static_cast<uint8_t>(std::max(static_cast<int32_t>(source[i]) - mean[i], 0));
}

void blurMaskSine(int32_t radius, uint8_t* image, int32_t width, int32_t height)
{
    sineBlur(radius, image, width, height);
}

void blurMaskSineCopy(int32_t radius, uint8_t* image, uint8_t* copy, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    std::memcpy(copy, image, static_cast<size_t>(width) * static_cast<size_t>(height));
    sineBlur(radius, image, width, height);
}

SineBlurredRows::SineBlurredRows(int32_t radius, const uint8_t* image, int32_t width, int32_t height, uint8_t* scratch)
    : m_radius(std::max(radius, 0))
    , m_image(image)
    , m_width(width)
    , m_height(height)
    , m_rowPassed(scratch)
    , m_blurred(scratch + static_cast<size_t>(width) * static_cast<size_t>(height))
    , m_made(static_cast<size_t>(std::max(height, 0)), 0)
{
    if (m_radius == 0)
        return;
    const SineBlurScratchSize need = sineBlurScratchSize(static_cast<size_t>(m_radius), static_cast<size_t>(width));
    m_floats.resize(need.floats);
    m_lineTaps.resize(need.taps);
    m_rowTaps.resize(need.taps);
    m_bytes.resize(need.bytes);
    m_ints.resize(need.ints);
    const SineBlurScratch s = scratchFrom(
        m_radius, width, m_floats.data(), m_lineTaps.data(), m_rowTaps.data(), m_bytes.data(), m_ints.data());
    m_norm = buildSineKernel(m_radius, s.kernel);
    uniformWindowResults(s.kernel, 2 * m_radius + 1, m_norm, m_uniform);
    for (int32_t k = 0; k < 2 * m_radius + 1; ++k)
        s.lineTaps[k] = s.line + k;
}

const uint8_t* SineBlurredRows::rowPassed(int32_t q)
{
    uint8_t* row = m_rowPassed + static_cast<size_t>(q) * static_cast<size_t>(m_width);
    if (!(m_made[static_cast<size_t>(q)] & kRowPassMade)) {
        std::memcpy(row, m_image + static_cast<size_t>(q) * static_cast<size_t>(m_width), static_cast<size_t>(m_width));
        const SineBlurScratch s = scratchFrom(
            m_radius, m_width, m_floats.data(), m_lineTaps.data(), m_rowTaps.data(), m_bytes.data(), m_ints.data());
        sineBlurRow(s, m_radius, m_norm, m_uniform, row, m_width);
        m_made[static_cast<size_t>(q)] |= kRowPassMade;
    }
    return row;
}

const uint8_t* SineBlurredRows::row(int32_t y)
{
    // Radius 0 has the kernel {1}.
    if (m_radius == 0)
        return m_image + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    uint8_t* out = m_blurred + static_cast<size_t>(y) * static_cast<size_t>(m_width);
    if (m_made[static_cast<size_t>(y)] & kBlurredMade)
        return out;
    // The column pass of blurMaskSine at row y, every tap row included: a
    // row that is zero there adds zero terms, which leave the sums as they
    // are.
    const int32_t taps = 2 * m_radius + 1;
    for (int32_t k = 0; k < taps; ++k)
        m_rowTaps[static_cast<size_t>(k)] = rowPassed(std::clamp(y + k - m_radius, 0, m_height - 1));
    const auto noUniformWindow = [](int32_t) { return -1; };
    weightedTapSums(m_rowTaps.data(), m_floats.data(), taps, 0, m_width - 1, m_norm, m_uniform, noUniformWindow, out);
    m_made[static_cast<size_t>(y)] |= kBlurredMade;
    return out;
}

} // namespace engine
