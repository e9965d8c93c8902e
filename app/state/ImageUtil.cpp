/*
 * Samples, turns, scales and flips raw four-byte pixels and converts them to and from images. The
 * vector bilinear sampler lets the picture fade at its border and drives the in-place rotation and
 * zoom, while the fixed-point and three-channel float samplers hold their base pixel inside the
 * image. Image to bytes goes through one drawing helper and bytes to image through
 * UIImageFromData2; the masked cut-out uses both. Nothing is kept between calls, and a conversion
 * that cannot be made returns null.
 */
#include "app/state/ImageUtil.h"

#include "os/graphics/BitmapContext.h"
#include "os/graphics/pixel_format.h"
#include "os/graphics/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBitmapInfoABGR = 0x2001;
constexpr uint32_t kBitmapInfoBGRA = 0x2002;

// Truncates toward zero, holding values far outside any image (and NaN) at
// a bound that still lies outside it, so the conversion is defined.
int truncated(float value)
{
    // Negated on purpose: NaN fails every comparison, so it enters this branch, while a plain
    // value <= -1.0e8f would let it reach the cast.
    if (!(value > -1.0e8f))
        return -100000000;
    if (value > 1.0e8f)
        return 100000000;
    return static_cast<int>(value);
}

uint8_t byteOf(float sum)
{
    return static_cast<uint8_t>(std::clamp(truncated(sum), 0, 255));
}

// Widens before multiplying, so a large picture does not overflow int. A negative side would turn
// into a huge size, so callers test the sides first.
size_t bufferSize(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// Zeroed memory matters: pixels that a caller never writes stay transparent black.
PixelBytes allocatePixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return PixelBytes(static_cast<uint8_t*>(std::calloc(bufferSize(width, height), 1)));
}

// The base index of the fixed-point and clamped samplers: 0 below the image,
// side - 2 at or past its last pixel (so the next one is inside too).
int clampedBase(int index, int side)
{
    // With side 4, index -5 gives 0, 2 gives 2, and 3 or 7 gives 2; a side of 1 gives 0.
    if (side < 2 || index < 0)
        return 0;
    return index < side - 1 ? index : side - 2;
}

// The four pixels from base (ix, iy) on, held inside the image: top left,
// top right, bottom left, bottom right.
struct Neighbours {
    const uint8_t* p00;
    const uint8_t* p10;
    const uint8_t* p01;
    const uint8_t* p11;
};

// Needs sides of at least 1. The std::min calls matter for a side of exactly 1, where both
// neighbours become the same pixel.
Neighbours clampedNeighbours(const uint8_t* source, int x, int y, int width, int height)
{
    int ix = clampedBase(x, width);
    int iy = clampedBase(y, height);
    int ix1 = std::min(ix + 1, width - 1);
    int iy1 = std::min(iy + 1, height - 1);
    auto pixel = [&](int column, int row) { return source + (static_cast<size_t>(row) * width + column) * 4; };
    return {pixel(ix, iy), pixel(ix1, iy), pixel(ix, iy1), pixel(ix1, iy1)};
}

// x and y hold 8 fraction bits: 384 is pixel 1 and a half. The four weights add up to 256 * 256 =
// 65536, which the shift by 16 takes out again; the largest sum, 65536 * 255, fits int32_t. With
// fx 128 and fy 0, values 100 and 201 give 150.
void fixedSample(const uint8_t* source, uint8_t* destination, int32_t x, int32_t y, int width, int height, int channels)
{
    auto [p00, p10, p01, p11] = clampedNeighbours(source, x >> 8, y >> 8, width, height);
    int32_t fx = x & 255;
    int32_t fy = y & 255;
    int32_t w00 = (256 - fy) * (256 - fx);
    int32_t w10 = (256 - fy) * fx;
    int32_t w01 = fy * (256 - fx);
    int32_t w11 = fy * fx;
    for (int c = 0; c < channels; ++c)
        destination[c] = static_cast<uint8_t>((w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c]) >> 16);
}

using Float4 = float __attribute__((vector_size(16)));
using Byte4 = uint8_t __attribute__((vector_size(4)));

Float4 pixelValues(const uint8_t* pixel)
{
    Byte4 bytes;
    std::memcpy(&bytes, pixel, 4);
    return __builtin_convertvector(bytes, Float4);
}

// The floating-point bilinear sample, the four channels side by side: each
// lane adds the same products in the same order as the one-channel
// formula, so the bytes are exactly those of the scalar sampler.
inline void sampleBilinear(const uint8_t* source, uint8_t* destination, float x, float y, int width, int height)
{
    // Floor, not truncation: x = -0.25 must give base -1 and fraction 0.75, so that column 0
    // counts with weight 0.75 and the border fades.
    float fx = std::floor(x);
    float fy = std::floor(y);
    // Every neighbour outside (this also turns away NaN and far-off points).
    if (!(fx >= -1.0f && fx < static_cast<float>(width) && fy >= -1.0f && fy < static_cast<float>(height))) {
        std::memset(destination, 0, 4);
        return;
    }
    int ix = static_cast<int>(fx);
    int iy = static_cast<int>(fy);
    float ax = x - fx;
    float ay = y - fy;
    // 1.0 is a double, so these three products are rounded to float once, at the end; 1.0f could
    // change result bytes.
    const float w00 = static_cast<float>((1.0 - ay) * (1.0 - ax));
    const float w10 = static_cast<float>((1.0 - ay) * ax);
    const float w01 = static_cast<float>(ay * (1.0 - ax));
    const float w11 = ay * ax;
    // The base may be -1 or the last pixel, leaving one column inside. In a picture 4 wide, x =
    // 3.5 on a whole row takes half of column 3, so 200 becomes 100.
    const bool left = ix >= 0;
    const bool right = ix + 1 < width;
    const size_t stride = static_cast<size_t>(width) * 4;
    Float4 sum = {0, 0, 0, 0};
    if (iy >= 0) {
        const uint8_t* row = source + static_cast<size_t>(iy) * stride;
        if (left)
            sum += w00 * pixelValues(row + static_cast<size_t>(ix) * 4);
        if (right)
            sum += w10 * pixelValues(row + static_cast<size_t>(ix + 1) * 4);
    }
    if (iy + 1 < height) {
        const uint8_t* row = source + static_cast<size_t>(iy + 1) * stride;
        if (left)
            sum += w01 * pixelValues(row + static_cast<size_t>(ix) * 4);
        if (right)
            sum += w11 * pixelValues(row + static_cast<size_t>(ix + 1) * 4);
    }
    // The weights are at least 0 and add up to 1 (within rounding that stays
    // below the next whole number), so every sum truncates to 0 .. 255.
    Byte4 bytes = __builtin_convertvector(sum, Byte4);
    std::memcpy(destination, &bytes, 4);
}

// Resamples `bytes` in place: destination pixel (j, i) is the bilinear
// sample of a copy at map(j, i).
template<typename Map>
void resampleInPlace(uint8_t* bytes, int width, int height, Map map)
{
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> copy(bytes, bytes + bufferSize(width, height));
    for (int i = 0; i < height; ++i) {
        uint8_t* row = bytes + static_cast<size_t>(i) * width * 4;
        for (int j = 0; j < width; ++j) {
            auto [x, y] = map(static_cast<float>(j), static_cast<float>(i));
            sampleBilinear(copy.data(), row + static_cast<size_t>(j) * 4, x, y, width, height);
        }
    }
}

struct SamplePoint {
    float x;
    float y;
};

}

void ImageUtil::getInterpoPixelRGBAFrom(
    const uint8_t* source, uint8_t* destination, float x, float y, int width, int height)
{
    sampleBilinear(source, destination, x, y, width, height);
}

void ImageUtil::igetInterpoPixelRGBAFrom(
    const uint8_t* source, uint8_t* destination, int32_t x, int32_t y, int width, int height)
{
    fixedSample(source, destination, x, y, width, height, 4);
}

void ImageUtil::igetInterpoPixelRGBFrom(
    const uint8_t* source, uint8_t* destination, int32_t x, int32_t y, int width, int height)
{
    fixedSample(source, destination, x, y, width, height, 3);
}

void ImageUtil::getInterpoPixelRGBFrom(
    const uint8_t* source, uint8_t* destination, float x, float y, int width, int height)
{
    // Truncation goes toward zero, so left of the image the fraction is negative and the formula
    // extrapolates: x = -0.5 on a whole row with pixels 200 and 40 gives 1.5 * 200 - 0.5 * 40 =
    // 280. byteOf holds that at 255.
    int tx = truncated(x);
    int ty = truncated(y);
    float ax = x - static_cast<float>(tx);
    float ay = y - static_cast<float>(ty);
    auto [p00, p10, p01, p11] = clampedNeighbours(source, tx, ty, width, height);
    for (int c = 0; c < 3; ++c) {
        float sum = (1 - ax) * (1 - ay) * p00[c] + ax * (1 - ay) * p10[c] + (1 - ax) * ay * p01[c] + ax * ay * p11[c];
        destination[c] = byteOf(sum);
    }
}

// Works backwards: each destination pixel is turned back by the angle to find its source point, so
// no holes arise. For a quarter turn of a 4 x 4 picture, destination (3, 2) reads (2, 1): what
// stood above the centre moves to its right.
void ImageUtil::rotateImageRGBA(uint8_t* bytes, int width, int height, float angle)
{
    float cx = 0.5f * static_cast<float>(width);
    float cy = 0.5f * static_cast<float>(height);
    float s = std::sin(angle);
    float k = std::cos(angle);
    resampleInPlace(bytes, width, height, [&](float j, float i) {
        return SamplePoint{cx + k * (j - cx) + s * (i - cy), cy - s * (j - cx) + k * (i - cy)};
    });
}

// The inverse mapping again, with the move divided by zoom because it counts destination pixels.
// At width 100, zoom 2 and moveX 10, column 60 reads 50 + 5 - 5 = 50, the old centre. A zero or
// non-finite zoom leaves the picture untouched.
void ImageUtil::zoomMoveImageRGBA(uint8_t* bytes, int width, int height, float moveX, float moveY, float zoom)
{
    if (zoom == 0 || !std::isfinite(zoom))
        return;
    float cx = 0.5f * static_cast<float>(width);
    float cy = 0.5f * static_cast<float>(height);
    resampleInPlace(bytes, width, height, [&](float j, float i) {
        return SamplePoint{cx + (j - cx) / zoom - moveX / zoom, cy + (i - cy) / zoom - moveY / zoom};
    });
}

void ImageUtil::invertImageDataUpsideDown4(uint8_t* bytes, int width, int height)
{
    if (width <= 0 || height <= 1)
        return;
    size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(rowBytes);
    // With an odd height the middle row stays: of 5 rows, 0 and 4 then 1 and 3 change places.
    for (int i = 0; i < height / 2; ++i) {
        uint8_t* top = bytes + static_cast<size_t>(i) * rowBytes;
        uint8_t* bottom = bytes + static_cast<size_t>(height - 1 - i) * rowBytes;
        std::memcpy(row.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.data(), rowBytes);
    }
}

namespace {

PixelBytes drawImageIntoBuffer(const os::Image& image, uint32_t bitmapInfo, int width, int height, double scale)
{
    // An empty answer from checkImageSize means the size is accepted.
    auto format = os::pixelFormatForBitmapInfo(bitmapInfo);
    if (!format || !os::checkImageSize(width, height).empty())
        return nullptr;
    PixelBytes buffer = allocatePixels(width, height);
    if (!buffer)
        return nullptr;
    auto context = os::BitmapContext::create(buffer.get(), width, height, *format);
    if (!context)
        return nullptr;
    context->scale(scale, scale);
    context->drawImage(image, os::Rect(0, 0, width, height));
    return buffer;
}

}

PixelBytes ImageUtil::dataFromUIImage2(const os::Image& image, uint32_t bitmapInfo)
{
    os::Size size = image.size();
    return drawImageIntoBuffer(image, bitmapInfo, truncated(size.width), truncated(size.height), 1.0);
}

PixelBytes ImageUtil::dataFromUIImage0(const os::Image& image)
{
    return dataFromUIImage2(image, BitmapInfoRGBA);
}

// The buffer keeps the full size while the drawing shrinks: a 200-pixel width is covered for 198,
// and the rest stays zero.
PixelBytes ImageUtil::dataFromUIImage(const os::Image& image)
{
    os::Size size = image.size();
    return drawImageIntoBuffer(image, BitmapInfoRGBA, truncated(size.width), truncated(size.height), 0.99);
}

std::shared_ptr<os::Image> ImageUtil::UIImageFromData2(const uint8_t* bytes, int width, int height, uint32_t bitmapInfo)
{
    auto format = os::pixelFormatForBitmapInfo(bitmapInfo);
    if (!bytes || !format || !os::checkImageSize(width, height).empty())
        return nullptr;
    os::Surface surface = os::makeSurface(width, height);
    if (!surface)
        return nullptr;
    // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards.
    // The surface's own stride is passed because its rows may be longer than width * 4.
    cairo_surface_flush(surface.get());
    os::importPixels(bytes, *format, cairo_image_surface_get_data(surface.get()),
        static_cast<size_t>(cairo_image_surface_get_stride(surface.get())), width, height);
    cairo_surface_mark_dirty(surface.get());
    return os::Image::fromSurface(std::move(surface));
}

// The flip stays in the caller's buffer, so a second call with the same bytes turns them back. It
// runs ahead of the null test, so bytes must point to real pixels.
std::shared_ptr<os::Image> ImageUtil::UIImageFromData2R(uint8_t* bytes, int width, int height, uint32_t bitmapInfo)
{
    invertImageDataUpsideDown4(bytes, width, height);
    return UIImageFromData2(bytes, width, height, bitmapInfo);
}

// Reads B, G, R, A, whereas dataFromUIImage0 hands out R, G, B, A; passing those bytes straight on
// swaps red and blue.
std::shared_ptr<os::Image> ImageUtil::UIImageFromData0(const uint8_t* bytes, int width, int height)
{
    return UIImageFromData2(bytes, width, height, kBitmapInfoBGRA);
}

std::shared_ptr<os::Image> ImageUtil::UIImageFromData(const uint8_t* bytes, int width, int height)
{
    return UIImageFromData2(bytes, width, height, kBitmapInfoBGRA);
}

std::shared_ptr<os::Image> ImageUtil::cutOutImageCenterWithAlphaImage(
    const os::Image& image, int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const os::Image* mask)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return nullptr;
    PixelBytes output = allocatePixels(outputWidth, outputHeight);
    PixelBytes source = dataFromUIImage2(image, kBitmapInfoABGR);
    if (!output || !source)
        return nullptr;
    // The buffer has the image's own size; a caller's size that claims more
    // must not read past it.
    os::Size size = image.size();
    int readableWidth = std::min(sourceWidth, truncated(size.width));
    int readableHeight = std::min(sourceHeight, truncated(size.height));
    int bufferWidth = truncated(size.width);

    // Below twice the output's width the centre is cropped unscaled. For an output of 100, a
    // source of 150 gives step 1, 200 gives 2 and 300 gives 3, where column 0 reads 0 and column
    // 50 reads 150. Rows use the same step, which keeps the proportions.
    float step = 2 * outputWidth > sourceWidth ? 1.0f : static_cast<float>(sourceWidth) / outputWidth;
    for (int i = 0; i < outputHeight; ++i) {
        int sy = truncated(0.5f * sourceHeight + step * (i - 0.5f * outputHeight));
        for (int j = 0; j < outputWidth; ++j) {
            int sx = truncated(0.5f * sourceWidth + step * (j - 0.5f * outputWidth));
            // Skipped pixels keep the zeros of the allocation and end up transparent.
            if (sx < 0 || sx >= readableWidth || sy < 0 || sy >= readableHeight)
                continue;
            // Source rows are bufferWidth long, whatever sourceWidth the caller gave.
            std::memcpy(output.get() + (static_cast<size_t>(i) * outputWidth + j) * 4,
                source.get() + (static_cast<size_t>(sy) * bufferWidth + sx) * 4, 4);
        }
    }
    source.reset();

    // The mask, laid over the output's size whatever its own (R, G, B, A).
    PixelBytes maskPixels = mask ? drawImageIntoBuffer(*mask, BitmapInfoRGBA, outputWidth, outputHeight, 1.0) : nullptr;
    size_t pixels = static_cast<size_t>(outputWidth) * static_cast<size_t>(outputHeight);
    for (size_t n = 0; n < pixels; ++n) {
        uint8_t* pixel = output.get() + n * 4;
        // Byte 0 is alpha in the output, byte 1 green in the mask. The smaller wins, so the mask
        // can only take opacity away. A mask that could not be drawn counts as none.
        int alpha = maskPixels ? std::min<int>(pixel[0], maskPixels[n * 4 + 1]) : pixel[0];
        pixel[0] = static_cast<uint8_t>(alpha);
        // The shift divides by 256, so at alpha 255 a colour of 200 becomes 199. No colour ends up
        // above its alpha, as premultiplied pixels require.
        for (int c = 1; c < 4; ++c)
            pixel[c] = static_cast<uint8_t>((pixel[c] * alpha) >> 8);
    }
    return UIImageFromData2(output.get(), outputWidth, outputHeight, kBitmapInfoABGR);
}
