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

namespace engine {

namespace {

constexpr uint32_t kByteMask = 0xFF;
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
    const int32_t ix = static_cast<int32_t>(x);
    const int32_t iy = static_cast<int32_t>(y);
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const double gx = 1.0 - fx;
    const double gy = 1.0 - fy;
    const int32_t columns[4] = {ix, ix + 1, ix, ix + 1};
    const int32_t rows[4] = {iy, iy, iy + 1, iy + 1};
    const double weights[4] = {gx * gy, fx * gy, gx * fy, static_cast<double>(fx) * fy};

    int32_t r = 0, g = 0, b = 0;
    if (ix >= 0 && iy >= 0 && ix + 1 < img.width && iy + 1 < img.height) {
        // All four neighbours inside: the sum needs no normalising.
        const uint32_t* top = img.pixels + static_cast<size_t>(iy) * img.width + ix;
        const uint32_t* bottom = top + img.width;
        const uint32_t p[4] = {top[0], top[1], bottom[0], bottom[1]};
        for (int32_t k = 0; k < 4; ++k) {
            r = static_cast<int32_t>(r + weights[k] * channel(p[k], 0));
            g = static_cast<int32_t>(g + weights[k] * channel(p[k], 8));
            b = static_cast<int32_t>(b + weights[k] * channel(p[k], 16));
        }
        return {r, g, b};
    }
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
    if (n <= 1)
        return 0.0f;
    return static_cast<float>(source - 1) * (static_cast<float>(i) / static_cast<float>(n - 1));
}

void putLittleEndian(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void bmpHeader(uint8_t (&h)[kBmpHeaderSize], int32_t width, int32_t height, uint32_t rowSize)
{
    std::memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    putLittleEndian(h + 2, kBmpHeaderSize + rowSize * static_cast<uint32_t>(height), 4);
    putLittleEndian(h + 10, kBmpHeaderSize, 4);
    putLittleEndian(h + 14, kBmpInfoSize, 4);
    putLittleEndian(h + 18, static_cast<uint32_t>(width), 4);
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
        const uint32_t* top = from + static_cast<size_t>(2 * i) * width;
        const uint32_t* bottom = top + width;
        for (int32_t j = 0; j < width / 2; ++j)
            *out++ = averageOf4(top[2 * j], top[2 * j + 1], bottom[2 * j], bottom[2 * j + 1]) | kOpaque;
    }
}

} // namespace

uint32_t packRgb(const RgbColor& c)
{
    return (static_cast<uint32_t>(c.r) & kByteMask) | (static_cast<uint32_t>(c.g) & kByteMask) << 8 |
        static_cast<uint32_t>(c.b) << 16 | kOpaque;
}

void halveImage(RgbaImage& img)
{
    halvePixels(img.pixels, img.width, img.height, img.pixels);
    img.width /= 2;
    img.height /= 2;
}

void sampleBilinear(RgbColor& out, float x, float y, const RgbaImage& img)
{
    out = bilinear(x, y, img);
}

VESPERINE_AVX2_CLONES
void sampleBilinearRow(const RgbaImage& img, const float* xs, const float* ys, int32_t count, uint32_t* out)
{
    // Lanes are four pixels; each step of a channel's sum is truncated as
    // bilinear truncates it, in double precision.
    using Doubles4 = double __attribute__((vector_size(32)));
    int32_t k = 0;
    for (; k + kLaneCount <= count; k += kLaneCount) {
        const Floats4 x = loadFloats4(xs + k), y = loadFloats4(ys + k);
        const Ints4 near = (x > -kFarOutside) & (x < kFarOutside) & (y > -kFarOutside) & (y < kFarOutside);
        const Ints4 ix = truncToInts4(near ? x : splat4(0.0f)), iy = truncToInts4(near ? y : splat4(0.0f));
        const Ints4 inside = near & (ix >= 0) & (iy >= 0) & (ix + 1 < img.width) & (iy + 1 < img.height);
        if (!(inside[0] & inside[1] & inside[2] & inside[3])) {
            for (int32_t j = k; j < k + kLaneCount; ++j)
                out[j] = packRgb(bilinear(xs[j], ys[j], img));
            continue;
        }
        const Floats4 fx = x - toFloats4(ix), fy = y - toFloats4(iy);
        const Doubles4 dfx = __builtin_convertvector(fx, Doubles4), dfy = __builtin_convertvector(fy, Doubles4);
        const Doubles4 gx = 1.0 - dfx, gy = 1.0 - dfy;
        const Doubles4 weights[4] = {gx * gy, dfx * gy, gx * dfy, dfx * dfy};
        int32_t at[kLaneCount];
        storeInts4(at, iy * img.width + ix);
        int32_t words[4][kLaneCount];
        for (int32_t lane = 0; lane < kLaneCount; ++lane) {
            const uint32_t* top = img.pixels + at[lane];
            const uint32_t* bottom = top + img.width;
            words[0][lane] = static_cast<int32_t>(top[0]);
            words[1][lane] = static_cast<int32_t>(top[1]);
            words[2][lane] = static_cast<int32_t>(bottom[0]);
            words[3][lane] = static_cast<int32_t>(bottom[1]);
        }
        const Ints4 p[4] = {loadInts4(words[0]), loadInts4(words[1]), loadInts4(words[2]), loadInts4(words[3])};
        Ints4 packed = splatInts4(static_cast<int32_t>(kOpaque));
        for (int32_t shift = 0; shift < 24; shift += 8) {
            Ints4 sum = {};
            for (int32_t n = 0; n < 4; ++n) {
                const Doubles4 term = weights[n] * __builtin_convertvector((p[n] >> shift) & 0xFF, Doubles4);
                sum = __builtin_convertvector(__builtin_convertvector(sum, Doubles4) + term, Ints4);
            }
            packed |= (shift < 16 ? sum & 0xFF : sum) << shift;
        }
        storeInts4(reinterpret_cast<int32_t*>(out + k), packed);
    }
    for (; k < count; ++k)
        out[k] = packRgb(bilinear(xs[k], ys[k], img));
}

void resizeBilinear(const RgbaImage& src, RgbaImage& dst)
{
    if (dst.width <= 0 || dst.height <= 0)
        return;
    // The column positions repeat on every row: compute them once.
    std::vector<float> columns(static_cast<size_t>(dst.width));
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
    const int32_t h = static_cast<int32_t>(size * 0.5f);
    const int32_t e = static_cast<int32_t>(size - static_cast<float>(h));
    const int32_t n = e >= 2 ? e : 1;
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
    return v - static_cast<float>(t) > 0.5f ? t + 1 : t;
}

void toGrayPlane(const RgbaImage& img, int32_t* plane)
{
    const size_t n = pixelCount(img);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t p = img.pixels[k];
        const double gray = channel(p, 0) * kRedWeight + channel(p, 8) * kGreenWeight + channel(p, 16) * kBlueWeight;
        plane[k] = static_cast<int32_t>(static_cast<float>(gray));
    }
}

int32_t sortDescending(int32_t n, float* keys, int32_t* values)
{
    for (int32_t i = 1; i < n; ++i) {
        const float key = keys[i];
        const int32_t value = values[i];
        int32_t j = i;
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
        dst.pixels = new uint32_t[pixelCount(src)];
    } else if (dst.width != src.width || dst.height != src.height) {
        return 1;
    }
    std::copy(src.pixels, src.pixels + pixelCount(src), dst.pixels);
    return 0;
}

void resizeByFactor(const RgbaImage& src, RgbaImage& dst, float factor)
{
    constexpr float kIntLimit = static_cast<float>(std::numeric_limits<int32_t>::max() / 2);
    const float targetWidth = static_cast<float>(src.width) / factor;
    const float targetHeight = static_cast<float>(src.height) / factor;
    const bool usable = factor > 0.0f && std::isfinite(factor) && targetWidth < kIntLimit && targetHeight < kIntLimit;
    dst.width = usable ? static_cast<int32_t>(targetWidth) : 0;
    dst.height = usable ? static_cast<int32_t>(targetHeight) : 0;
    if (dst.width <= 0 || dst.height <= 0 || pixelCount(src) == 0) {
        dst.width = dst.height = 0;
        dst.pixels = new uint32_t[0];
        return;
    }
    dst.pixels = new uint32_t[pixelCount(dst)];

    // Halved while the target is at most half as wide: the first halving
    // reads src, the later ones halve their own buffer.
    const RgbaImage* from = &src;
    RgbaImage temp;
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
    const int32_t width = std::max(img.width, 0);
    const int32_t height = std::max(img.height, 0);
    const uint32_t rowSize = (3 * static_cast<uint32_t>(width) + 3) & ~3u;
    uint8_t header[kBmpHeaderSize];
    bmpHeader(header, width, height, rowSize);
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;

    std::vector<uint8_t> row(rowSize, 0);
    auto lifted = [brightness](uint32_t p, int shift) {
        return static_cast<uint8_t>(std::clamp(brightness + static_cast<int32_t>(channel(p, shift)), 0, 255));
    };
    for (int32_t y = 0; y < height && ok; ++y) {
        const uint32_t* pixels = img.pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = lifted(pixels[x], 16);
            row[3 * x + 1] = lifted(pixels[x], 8);
            row[3 * x + 2] = lifted(pixels[x], 0);
        }
        ok = std::fwrite(row.data(), 1, rowSize, file) == rowSize;
    }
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
    const int32_t e = s - h == 0 ? 1 : s - h;
    int32_t gray = 0;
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
            if (mark != 0)
                drawSquareMarker(col, row, canvas, 1.0f, {gray, gray, gray});
        }
    }
    return count == 0 ? 0 : static_cast<int32_t>(sum / static_cast<float>(count));
}

} // namespace engine
