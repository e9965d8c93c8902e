/*
 * Works on packed 32-bit images: bilinear sampling and resizing, halving, gray conversion, square
 * markers, window means and BMP output, with a few helpers for points and float arrays. A single
 * sample goes through bilinear; sampleBilinearRow does the same arithmetic on groups of lanes,
 * widest first, and hands edge groups and the leftover tail back to bilinear, so the two paths
 * have to change together to keep giving equal pixels. resizeBilinear feeds it one destination row
 * at a time, and resizeByFactor halves first, then copies or resamples. Buffers allocated for dst
 * pass to the caller, while resizeByFactor frees its own scratch image.
 */
#include "engine/detect/rgba_image.h"

#include "engine/detect/lanes.h"
#include "engine/detect/pixel_ops.h"
#include "engine/detect/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#if VESPERINE_WIDE_LANES
#include <immintrin.h>
#endif

namespace engine {

namespace {

constexpr uint32_t kByteMask = 0xFF;
// Below this magnitude a coordinate and its right or lower neighbour fit in int32, whose largest
// value is about 2.147e9.
constexpr float kFarOutside = 1.0e9f;
constexpr double kRedWeight = 0.299;
constexpr double kGreenWeight = 0.587;
constexpr double kBlueWeight = 0.114;

// Gray levels of boxAverage's marks: rand() % 200 + 56.
constexpr int32_t kMarkGrayRange = 200;
constexpr int32_t kMarkGrayBase = 56;

// BMP layout.
constexpr int32_t kBmpHeaderSize = 54;
constexpr int32_t kBmpInfoSize = 40;
constexpr int32_t kBmpBitsPerPixel = 24;

// The sides are widened before the product, so it is not limited to int32. A zero or negative side
// counts as no pixels, which turns the copies and loops that use this count into no-ops.
size_t pixelCount(const RgbaImage& img)
{
    if (img.width <= 0 || img.height <= 0)
        return 0;
    return static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
}

inline uint32_t channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & kByteMask;
}

// Bilinear sample at column x, row y; see sampleBilinear.
inline RgbColor bilinear(float x, float y, const RgbaImage& img)
{
    // Far outside (or NaN): no neighbour can lie inside, and the conversion
    // to int would overflow.
    if (!(std::fabs(x) < kFarOutside && std::fabs(y) < kFarOutside))
        return {};
    // Truncation goes toward zero, not down: x = -0.5 gives ix = 0 and fx = -0.5, so column 0
    // weighs 1.5 and column 1 weighs -0.5, an extrapolation past the edge.
    const int32_t ix = static_cast<int32_t>(x);
    const int32_t iy = static_cast<int32_t>(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const double gx = 1.0 - fx;
    const double gy = 1.0 - fy;
    const int32_t columns[4] = {ix, ix + 1, ix, ix + 1};
    const int32_t rows[4] = {iy, iy, iy + 1, iy + 1};
    // Same order as columns and rows: upper left, upper right, lower left, lower right. The
    // products are formed in double; the lane version relies on the same precision and order.
    const double weights[4] = {gx * gy, fx * gy, gx * fy, static_cast<double>(fx) * fy};

    int32_t r = 0, g = 0, b = 0;
    if (ix >= 0 && iy >= 0 && ix + 1 < img.width && iy + 1 < img.height) {
        // All four neighbours inside: the sum needs no normalising.
        const uint32_t* top = img.pixels + static_cast<size_t>(iy) * img.width + ix;
        const uint32_t* bottom = top + img.width;
        const uint32_t p[4] = {top[0], top[1], bottom[0], bottom[1]};
        // The sum is cut to an int after every term, not once at the end: 5 and 9 at half weight
        // give 2.5, cut to 2, then 6.5, cut to 6, where a single cut would give 7.
        for (int32_t k = 0; k < 4; ++k) {
            r = static_cast<int32_t>(r + weights[k] * channel(p[k], 0));
            g = static_cast<int32_t>(g + weights[k] * channel(p[k], 8));
            b = static_cast<int32_t>(b + weights[k] * channel(p[k], 16));
        }
        return {r, g, b};
    }
    // Edge path: only neighbours inside the image count, and their weight is gathered so the sum
    // can be scaled back up. With one neighbour of weight 0.25, a channel of 150 gives 37.5, cut
    // to 37, and then 37 * 4 = 148.
    float total = 0.0f;
    int32_t used = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (columns[k] < 0 || columns[k] >= img.width || rows[k] < 0 || rows[k] >= img.height)
            continue;
        const uint32_t p = img.pixels[static_cast<size_t>(rows[k]) * img.width + columns[k]];
        const double w = weights[k];
        r = static_cast<int32_t>(r + w * channel(p, 0));
        g = static_cast<int32_t>(g + w * channel(p, 8));
        b = static_cast<int32_t>(b + w * channel(p, 16));
        total += static_cast<float>(w);
        ++used;
    }
    // Neighbours may be inside and still weigh nothing: x = -1 leaves only column 0, with fraction
    // 0. Returning here avoids a division by zero.
    if (used == 0 || total == 0.0f)
        return {};
    if (used < 4) {
        const double scale = 1.0 / total;
        r = static_cast<int32_t>(r * scale);
        g = static_cast<int32_t>(g * scale);
        b = static_cast<int32_t>(b * scale);
    }
    return {r, g, b};
}

// Sample position of destination index i of n along a source side of
// `source` pixels: (source - 1) * (i / (n - 1)), or 0 for n = 1.
inline float resizeCoordinate(int32_t source, int32_t i, int32_t n)
{
    // With one destination pixel the divisor n - 1 would be 0.
    if (n <= 1)
        return 0.0f;
    // The ends map to the ends, since the last i makes the ratio 1. Two source pixels over three
    // destination pixels are sampled at 0, 0.5 and 1.
    return static_cast<float>(source - 1) * (static_cast<float>(i) / static_cast<float>(n - 1));
}

// Shifting out the bytes, lowest first, gives the same file on any host byte order; 54 in four
// bytes becomes 54, 0, 0, 0. bytes must not exceed 4, the width of v.
void putLittleEndian(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void bmpHeader(uint8_t (&h)[kBmpHeaderSize], int32_t width, int32_t height, uint32_t rowSize)
{
    // Fields not set below stay 0, among them the compression at offset 30 (0 means none) and the
    // image size at offset 34, which may be 0 for uncompressed data.
    std::memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    // Whole file size: for 5 x 2 pixels with 16-byte rows, 54 + 16 * 2 = 86.
    putLittleEndian(h + 2, kBmpHeaderSize + rowSize * static_cast<uint32_t>(height), 4);
    putLittleEndian(h + 10, kBmpHeaderSize, 4);
    putLittleEndian(h + 14, kBmpInfoSize, 4);
    putLittleEndian(h + 18, static_cast<uint32_t>(width), 4);
    // A positive height means the first stored row is the bottom one; a negative one would mean
    // top first.
    putLittleEndian(h + 22, static_cast<uint32_t>(height), 4);
    putLittleEndian(h + 26, 1, 2); // planes
    putLittleEndian(h + 28, kBmpBitsPerPixel, 2);
    putLittleEndian(h + 38, 1, 4); // horizontal resolution
    putLittleEndian(h + 42, 1, 4); // vertical resolution
}

// Writes the halved image of the width x height pixels at from (each new
// pixel the truncated mean of its 2x2 block, alpha 255) to out, row after
// row. Output index i * (width / 2) + j never passes the first source index
// it reads, 2i * width + 2j, so out may be from itself.
void halvePixels(const uint32_t* from, int32_t width, int32_t height, uint32_t* out)
{
    for (int32_t i = 0; i < height / 2; ++i) {
        // The stride is the full source width even when it is odd, so the unused last column is
        // stepped over and the rows stay aligned.
        const uint32_t* top = from + static_cast<size_t>(2 * i) * width;
        const uint32_t* bottom = top + width;
        // When out is from, the very first result lands on a pixel of its own block; that works
        // because all four pixels are read before the store.
        for (int32_t j = 0; j < width / 2; ++j)
            *out++ = averageOf4(top[2 * j], top[2 * j + 1], bottom[2 * j], bottom[2 * j + 1]) | kOpaque;
    }
}

} // namespace

uint32_t packRgb(const RgbColor& c)
{
    // Masking keeps an out-of-range red or green from spilling into the next channel: 261 becomes
    // 5 and -1 becomes 255. Extra bits of blue land in the alpha byte, which is all ones anyway,
    // or drop off the top.
    return (static_cast<uint32_t>(c.r) & kByteMask) | (static_cast<uint32_t>(c.g) & kByteMask) << 8 |
        static_cast<uint32_t>(c.b) << 16 | kOpaque;
}

void halveImage(RgbaImage& img)
{
    // The pixels come first because halvePixels needs the old width as its stride. The allocation
    // keeps its old length; only the sides shrink, 5 x 3 becoming 2 x 1.
    halvePixels(img.pixels, img.width, img.height, img.pixels);
    img.width /= 2;
    img.height /= 2;
}

void sampleBilinear(RgbColor& out, float x, float y, const RgbaImage& img)
{
    out = bilinear(x, y, img);
}

namespace {

// Lane conversions between single and double precision and truncation to
// int32, as the compiler's vector conversions give them.
template<typename Floats, typename Ints, typename Doubles>
struct PlainConversions {
    static void widen(const Floats& v, Doubles& out) { out = __builtin_convertvector(v, Doubles); }
    static void widen(const Ints& v, Doubles& out) { out = __builtin_convertvector(v, Doubles); }
    // Cuts toward zero like the static_cast in bilinear, which the equality of both paths depends
    // on.
    static void truncate(const Doubles& v, Ints& out) { out = __builtin_convertvector(v, Ints); }
};

// sampleBilinearRow's lanes, one pixel each: the row's pixels from the
// first, as many lanes at a time as fit before count; a group with a pixel
// whose neighbours are not all inside goes through bilinear pixel by
// pixel. Each step of a channel's sum is truncated as bilinear truncates
// it, in double precision. Returns the number of pixels done.
template<typename Floats, typename Ints, typename Doubles, typename Convert = PlainConversions<Floats, Ints, Doubles>>
[[gnu::always_inline]] inline int32_t sampleBilinearLanes(
    const RgbaImage& img, const float* xs, const float* ys, int32_t count, uint32_t* out)
{
    // Floats, Ints and Doubles must have equally many lanes, so Doubles takes twice the bytes of
    // Floats.
    constexpr int32_t kLanes = sizeof(Floats) / sizeof(float);
    int32_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        Floats x, y;
        // Copied rather than read through a vector pointer, because xs and ys need not be aligned
        // to the vector size.
        std::memcpy(&x, xs + k, sizeof x);
        std::memcpy(&y, ys + k, sizeof y);
        // Each comparison gives -1 (all bits set) or 0 per lane, so & combines them lane by lane.
        // NaN fails the comparisons and drops out here.
        const Ints near = (x > -kFarOutside) & (x < kFarOutside) & (y > -kFarOutside) & (y < kFarOutside);
        // Lanes that are not near are replaced by 0 before the conversion, which could not
        // represent them. They look like cell 0 from here on, so inside has to include near again.
        const Ints ix = __builtin_convertvector(near ? x : Floats{}, Ints);
        const Ints iy = __builtin_convertvector(near ? y : Floats{}, Ints);
        const Ints inside = near & (ix >= 0) & (iy >= 0) & (ix + 1 < img.width) & (iy + 1 < img.height);
        // Stays -1 only if every lane is inside; a single 0 clears it.
        int32_t all = -1;
        for (int32_t lane = 0; lane < kLanes; ++lane)
            all &= inside[lane];
        // One lane outside sends the whole group to bilinear, whose edge path scales the weights.
        // The continue still advances k by a full group.
        if (!all) {
            for (int32_t j = k; j < k + kLanes; ++j)
                out[j] = packRgb(bilinear(xs[j], ys[j], img));
            continue;
        }
        const Floats fx = x - __builtin_convertvector(ix, Floats), fy = y - __builtin_convertvector(iy, Floats);
        Doubles dfx, dfy;
        Convert::widen(fx, dfx);
        Convert::widen(fy, dfy);
        const Doubles gx = 1.0 - dfx, gy = 1.0 - dfy;
        const Doubles weights[4] = {gx * gy, dfx * gy, gx * dfy, dfx * dfy};
        const Ints at = iy * img.width + ix;
        // First index is the neighbour, in the order of weights, and second the lane. Each lane
        // reads its own address, so the pixels are gathered one by one and then loaded as vectors.
        int32_t words[4][kLanes];
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            const uint32_t* top = img.pixels + at[lane];
            const uint32_t* bottom = top + img.width;
            words[0][lane] = static_cast<int32_t>(top[0]);
            words[1][lane] = static_cast<int32_t>(top[1]);
            words[2][lane] = static_cast<int32_t>(bottom[0]);
            words[3][lane] = static_cast<int32_t>(bottom[1]);
        }
        Ints p[4];
        for (int32_t n = 0; n < 4; ++n)
            std::memcpy(&p[n], words[n], sizeof p[n]);
        // Starts from the alpha bits alone; each channel is then or-ed into its own place.
        Ints packed = Ints{} + static_cast<int32_t>(kOpaque);
        for (int32_t shift = 0; shift < 24; shift += 8) {
            Ints sum = {};
            for (int32_t n = 0; n < 4; ++n) {
                Doubles channel, total;
                // The lanes are signed, so the right shift copies the top alpha bit downward; the
                // mask removes those copies.
                Convert::widen((p[n] >> shift) & 0xFF, channel);
                Convert::widen(sum, total);
                // Going back to Ints after each neighbour repeats the per-term truncation of
                // bilinear. Keeping the running total in Doubles would be shorter but would give
                // different pixels.
                Convert::truncate(total + weights[n] * channel, sum);
            }
            // Masks red and green and shifts blue whole, exactly as packRgb does.
            packed |= (shift < 16 ? sum & 0xFF : sum) << shift;
        }
        std::memcpy(out + k, &packed, sizeof packed);
    }
    // A multiple of kLanes; the fewer than kLanes pixels left over are the caller's to finish.
    return k;
}

#if VESPERINE_WIDE_LANES
// Eight lanes where the processor has AVX-512 (eight doubles fill a
// register).
VESPERINE_TARGET_AVX512_BEGIN
int32_t sampleBilinearLanes8(const RgbaImage& img, const float* xs, const float* ys, int32_t count, uint32_t* out)
{
    using Floats8 = float __attribute__((vector_size(32)));
    using Ints8 = int32_t __attribute__((vector_size(32)));
    using Doubles8 = double __attribute__((vector_size(64)));
    // The same conversions on whole registers (the compiler splits them
    // otherwise).
    struct Conversions {
        // The mask 0xFF selects all eight lanes, so the zeroing form of the instruction clears
        // nothing.
        static void widen(const Floats8& v, Doubles8& out)
        {
            out = reinterpret_cast<Doubles8>(_mm512_maskz_cvtps_pd(0xFF, reinterpret_cast<__m256>(v)));
        }
        static void widen(const Ints8& v, Doubles8& out)
        {
            out = reinterpret_cast<Doubles8>(_mm512_maskz_cvtepi32_pd(0xFF, reinterpret_cast<__m256i>(v)));
        }
        static void truncate(const Doubles8& v, Ints8& out)
        {
            out = reinterpret_cast<Ints8>(_mm512_maskz_cvttpd_epi32(0xFF, reinterpret_cast<__m512d>(v)));
        }
    };
    return sampleBilinearLanes<Floats8, Ints8, Doubles8, Conversions>(img, xs, ys, count, out);
}
VESPERINE_TARGET_END
#endif

} // namespace

VESPERINE_AVX2_CLONES
void sampleBilinearRow(const RgbaImage& img, const float* xs, const float* ys, int32_t count, uint32_t* out)
{
    int32_t k = 0;
#if VESPERINE_WIDE_LANES
    // The eight-lane version contains AVX-512 instructions and must not run on a processor without
    // them, hence the check at run time.
    if (laneWidth() == 16)
        k = sampleBilinearLanes8(img, xs, ys, count, out);
#endif
    using Doubles4 = double __attribute__((vector_size(32)));
    // Picks up where the wide lanes stopped, with k as the count of pixels done. Fifteen pixels go
    // as one group of eight, one of four and three singles; without the wide lanes, as three
    // groups of four and three singles.
    k += sampleBilinearLanes<Floats4, Ints4, Doubles4>(img, xs + k, ys + k, count - k, out + k);
    for (; k < count; ++k)
        out[k] = packRgb(bilinear(xs[k], ys[k], img));
}

void resizeBilinear(const RgbaImage& src, RgbaImage& dst)
{
    // Must come before the vectors: a negative width converted to size_t would ask for an enormous
    // size.
    if (dst.width <= 0 || dst.height <= 0)
        return;
    // The column positions repeat on every row: compute them once.
    std::vector<float> columns(static_cast<size_t>(dst.width));
    // sampleBilinearRow takes a y for each pixel, so this holds one row position repeated,
    // refilled for every destination row.
    std::vector<float> rows(static_cast<size_t>(dst.width));
    for (int32_t j = 0; j < dst.width; ++j)
        columns[j] = resizeCoordinate(src.width, j, dst.width);
    for (int32_t i = 0; i < dst.height; ++i) {
        std::fill(rows.begin(), rows.end(), resizeCoordinate(src.height, i, dst.height));
        sampleBilinearRow(src, columns.data(), rows.data(), dst.width, dst.pixels + static_cast<size_t>(i) * dst.width);
    }
}

void rotatePoints(float* points, int32_t count, float c, float s, float cx, float cy)
{
    for (int32_t k = 0; k < count; ++k) {
        float* p = points + 2 * k;
        const float dx = p[0] - cx;
        const float dy = p[1] - cy;
        // dx and dy are taken before p[0] is overwritten, as both results need them. With c = 0
        // and s = 1 about (1, 1), the point (2, 1) has dx = 1, dy = 0 and moves to (1, 2).
        p[0] = (c * dx + cx) - s * dy;
        p[1] = (s * dx + cy) + c * dy;
    }
}

void minMaxOf(const float* values, int32_t n, float out[2])
{
    if (n < 1) {
        out[0] = out[1] = 0.0f;
        return;
    }
    // Both bounds start from the first value rather than 0, so an array of negative values gets a
    // negative maximum.
    float lo = values[0], hi = values[0];
    for (int32_t i = 1; i < n; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    out[0] = lo;
    out[1] = hi;
}

void drawSquareMarker(int32_t x, int32_t y, RgbaImage& img, float size, const RgbColor& c)
{
    // The square splits into h pixels before x and n from x onward. Size 5 gives h = 2 and n = 3,
    // so x - 2 to x + 2; size 2 gives h = 1 and n = 1, so x - 1 to x; size 0.4 gives h = 0 and e =
    // 0, raised to n = 1.
    const int32_t h = static_cast<int32_t>(size * 0.5f);
    const int32_t e = static_cast<int32_t>(size - static_cast<float>(h));
    const int32_t n = e >= 2 ? e : 1;
    // Clips to the image, with inclusive ends: size 5 at (0, 0) keeps columns and rows 0 to 2,
    // nine pixels.
    const int32_t x0 = std::max(x - h, 0), x1 = std::min(x + n - 1, img.width - 1);
    const int32_t y0 = std::max(y - h, 0), y1 = std::min(y + n - 1, img.height - 1);
    const uint32_t pixel = packRgb(c);
    for (int32_t row = y0; row <= y1; ++row)
        std::fill(img.pixels + static_cast<size_t>(row) * img.width + x0,
            img.pixels + static_cast<size_t>(row) * img.width + x1 + 1, pixel);
}

int32_t roundToInt(float v)
{
    const int32_t t = static_cast<int32_t>(v);
    // The comparison is strict, so an exact half stays down. For negative v the difference is zero
    // or below and never adds 1: -1.7 leaves -0.7 and gives -1. v must fit in int32.
    return v - static_cast<float>(t) > 0.5f ? t + 1 : t;
}

void toGrayPlane(const RgbaImage& img, int32_t* plane)
{
    const size_t n = pixelCount(img);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t p = img.pixels[k];
        // Passing through float rounds a sum that lies a hair under a whole number up to it before
        // the cut. Pure red of 100 gives 29.9 and is stored as 29.
        const double gray = channel(p, 0) * kRedWeight + channel(p, 8) * kGreenWeight + channel(p, 16) * kBlueWeight;
        plane[k] = static_cast<int32_t>(static_cast<float>(gray));
    }
}

int32_t sortDescending(int32_t n, float* keys, int32_t* values)
{
    // With n of 0 or 1 the loop does not run, so the arrays are not touched and may be null.
    for (int32_t i = 1; i < n; ++i) {
        const float key = keys[i];
        const int32_t value = values[i];
        int32_t j = i;
        // The strict < stops at an equal key, which keeps equal keys in order: 1, 3, 3, 2 with
        // values a, b, c, d ends as b, c, d, a.
        for (; j > 0 && keys[j - 1] < key; --j) {
            keys[j] = keys[j - 1];
            values[j] = values[j - 1];
        }
        keys[j] = key;
        values[j] = value;
    }
    return 0;
}

int32_t copyImage(const RgbaImage& src, RgbaImage& dst, int32_t keepDestination)
{
    if (keepDestination == 0) {
        dst.width = src.width;
        dst.height = src.height;
        // The caller becomes responsible for this buffer and releases it with delete[].
        dst.pixels = new uint32_t[pixelCount(src)];
    } else if (dst.width != src.width || dst.height != src.height) {
        return 1;
    }
    std::copy(src.pixels, src.pixels + pixelCount(src), dst.pixels);
    return 0;
}

void resizeByFactor(const RgbaImage& src, RgbaImage& dst, float factor)
{
    // Half the int32 range, so the conversions of the target sides below cannot overflow, even
    // after rounding to float.
    constexpr float kIntLimit = static_cast<float>(std::numeric_limits<int32_t>::max() / 2);
    const float targetWidth = static_cast<float>(src.width) / factor;
    const float targetHeight = static_cast<float>(src.height) / factor;
    // factor > 0 rejects zero, negatives and NaN. The limits catch tiny factors: a width of 3
    // divided by 1e-30 is 3e30.
    const bool usable = factor > 0.0f && std::isfinite(factor) && targetWidth < kIntLimit && targetHeight < kIntLimit;
    dst.width = usable ? static_cast<int32_t>(targetWidth) : 0;
    dst.height = usable ? static_cast<int32_t>(targetHeight) : 0;
    if (dst.width <= 0 || dst.height <= 0 || pixelCount(src) == 0) {
        dst.width = dst.height = 0;
        // Even the empty result owns a buffer from new[], so callers can delete[] it like any
        // other.
        dst.pixels = new uint32_t[0];
        return;
    }
    dst.pixels = new uint32_t[pixelCount(dst)];

    // Halved while the target is at most half as wide: the first halving
    // reads src, the later ones halve their own buffer.
    const RgbaImage* from = &src;
    // Its pixels stay null when nothing is halved, which makes the delete[] at the end harmless.
    RgbaImage temp;
    // Only the widths decide how often to halve; the checks for at least 2 keep either side from
    // reaching 0. A width of 512 with target 102 goes to 256 and 128, and stops because 102 is
    // more than 64.
    if (src.width >= 2 && src.height >= 2 && dst.width <= src.width / 2) {
        temp = {src.width / 2, src.height / 2, nullptr};
        temp.pixels = new uint32_t[pixelCount(temp)];
        halvePixels(src.pixels, src.width, src.height, temp.pixels);
        while (temp.width >= 2 && temp.height >= 2 && dst.width <= temp.width / 2)
            halveImage(temp);
        from = &temp;
    }
    // A plain copy only when the halved image has the target size on both
    // axes; otherwise (non-square rounding) resample.
    if (from->width == dst.width && from->height == dst.height)
        std::copy(from->pixels, from->pixels + pixelCount(dst), dst.pixels);
    else
        resizeBilinear(*from, dst);
    delete[] temp.pixels;
}

int32_t copybmp(RgbaImage& dst, const RgbaImage& src)
{
    if (dst.width != src.width || dst.height != src.height) {
        std::printf("copybmp w, h mismatch\n");
        return 1;
    }
    // Unlike copyImage, nothing is allocated here: dst must already own room for all of the
    // pixels.
    std::copy(src.pixels, src.pixels + pixelCount(src), dst.pixels);
    return 0;
}

int32_t writebmp(const char* path, const RgbaImage& img, int32_t brightness)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "writebmp: file open error %s\n", path);
        return 1;
    }
    // Negative sides are written as 0, which leaves a file of the header alone.
    const int32_t width = std::max(img.width, 0);
    const int32_t height = std::max(img.height, 0);
    // BMP rows are padded to a multiple of four bytes: five pixels take 15 bytes, and (15 + 3)
    // with the low two bits cleared is 16.
    const uint32_t rowSize = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
    uint8_t header[kBmpHeaderSize];
    bmpHeader(header, width, height, rowSize);
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;

    // Zeroed once and reused; the pixel loop writes only the first 3 * width bytes, so the padding
    // stays 0 in every row.
    std::vector<uint8_t> row(rowSize, 0);
    auto lifted = [brightness](uint32_t p, int shift) {
        // The sum is taken as int and limited before narrowing, so 250 raised by 10 gives 255
        // instead of wrapping to 4.
        return static_cast<uint8_t>(std::clamp(brightness + static_cast<int32_t>(channel(p, shift)), 0, 255));
    };
    for (int32_t y = 0; y < height && ok; ++y) {
        const uint32_t* pixels = img.pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // BMP stores blue first, the reverse of the packed order.
            row[3 * x] = lifted(pixels[x], 16);
            row[3 * x + 1] = lifted(pixels[x], 8);
            row[3 * x + 2] = lifted(pixels[x], 0);
        }
        // With an element size of 1 the result counts bytes, so a row of width 0 compares 0 with 0
        // and passes.
        ok = std::fwrite(row.data(), 1, rowSize, file) == rowSize;
    }
    // fclose stands first so that it runs even after a failed write. Its result matters too,
    // because buffered bytes may only reach the file, and fail, at this point.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "writebmp: file write error %s\n", path);
        return 1;
    }
    return 0;
}

int32_t boxAverage(
    int32_t mark, float x, float y, const RgbaImage& geometry, RgbaImage& canvas, const int32_t* plane, float size)
{
    const int32_t cx = roundToInt(x);
    const int32_t cy = roundToInt(y);
    const int32_t s = roundToInt(size);
    const int32_t h = s / 2;
    // The window runs from h before the centre to e - 1 after it: s = 3 gives h = 1, e = 2 and
    // three cells, s = 2 gives h = 1, e = 1 and two. For s = 0 both parts are 0, and e = 1 leaves
    // the centre cell.
    const int32_t e = s - h == 0 ? 1 : s - h;
    int32_t gray = 0;
    // Drawn once per marking call, before any cell is checked, so the random sequence advances
    // even when the window lies wholly outside.
    if (mark != 0)
        gray = engineRand() % kMarkGrayRange + kMarkGrayBase;

    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t row = cy - h; row <= cy + e - 1; ++row) {
        if (row < 0 || row >= geometry.height)
            continue;
        for (int32_t col = cx - h; col <= cx + e - 1; ++col) {
            if (col < 0 || col >= geometry.width)
                continue;
            sum += static_cast<float>(plane[static_cast<size_t>(row) * geometry.width + col]);
            ++count;
            // Size 1 paints just this cell; canvas uses the same coordinates as the plane.
            if (mark != 0)
                drawSquareMarker(col, row, canvas, 1.0f, {gray, gray, gray});
        }
    }
    // The mean is cut, not rounded: 0, 1, 4 and 5 average 2.5 and give 2.
    return count == 0 ? 0 : static_cast<int32_t>(sum / static_cast<float>(count));
}

} // namespace engine
