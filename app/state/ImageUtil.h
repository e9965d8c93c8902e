#pragma once

// Operations on raw pixel buffers: 4 bytes per pixel, rows top first, no
// padding (4 x width bytes a row), width and height beside the pointer. The
// sampling and geometry operations treat the four bytes as independent
// channels; the conversions name the byte order by its bitmap-info value
// (1: R, G, B, A; 0x2001: A, B, G, R; 0x2002: B, G, R, A; alpha
// premultiplied). Buffers handed in stay the caller's; buffers handed out
// are allocated with calloc and freed with free (PixelBytes does that, and
// release() passes one on to code that frees it itself).

#include "os/graphics/Image.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using PixelBytes = std::unique_ptr<uint8_t[], FreeDeleter>;

class ImageUtil {
public:
    // The bitmap-info value of R, G, B, A bytes, alpha premultiplied last.
    static constexpr uint32_t BitmapInfoRGBA = 1;

    // Bilinear sample of `source` (width x height) at (x, y) into the four
    // bytes at `destination`. Neighbours outside the image contribute
    // nothing, so samples fade to zero at and beyond the border.
    static void getInterpoPixelRGBAFrom(
        const uint8_t* source, uint8_t* destination, float x, float y, int width, int height);
    // The same in 24.8 fixed point, with the base pixel clamped inside the
    // image (all four neighbours always lie in it). Requires width and
    // height of 2 or more.
    static void igetInterpoPixelRGBAFrom(
        const uint8_t* source, uint8_t* destination, int32_t x, int32_t y, int width, int height);
    // Channels 0-2 only, into three bytes.
    static void igetInterpoPixelRGBFrom(
        const uint8_t* source, uint8_t* destination, int32_t x, int32_t y, int width, int height);
    static void getInterpoPixelRGBFrom(
        const uint8_t* source, uint8_t* destination, float x, float y, int width, int height);

    // Turns the picture by `angle` radians about its centre (clockwise on
    // screen for a positive angle), in place. Corners from outside become
    // transparent black.
    static void rotateImageRGBA(uint8_t* bytes, int width, int height, float angle);
    // Scales the picture by `zoom` about its centre, then shifts it by
    // (moveX, moveY) pixels, in place. Requires zoom != 0.
    static void zoomMoveImageRGBA(uint8_t* bytes, int width, int height, float moveX, float moveY, float zoom);
    // Swaps rows i and height - 1 - i, in place.
    static void invertImageDataUpsideDown4(uint8_t* bytes, int width, int height);

    // The image drawn into a new buffer of its size in points (truncated),
    // in the byte order of `bitmapInfo`. Null when the size is empty, the
    // byte order unknown or memory short.
    static PixelBytes dataFromUIImage2(const os::Image& image, uint32_t bitmapInfo);
    static PixelBytes dataFromUIImage0(const os::Image& image);
    // Drawn at 0.99 scale from the bottom-left corner.
    static PixelBytes dataFromUIImage(const os::Image& image);

    // An image (scale 1, upright) of a copy of the caller's pixels; null for
    // an empty size or an unknown byte order.
    static std::shared_ptr<os::Image> UIImageFromData2(
        const uint8_t* bytes, int width, int height, uint32_t bitmapInfo);
    // Flips the caller's bytes upside down first.
    static std::shared_ptr<os::Image> UIImageFromData2R(uint8_t* bytes, int width, int height, uint32_t bitmapInfo);
    static std::shared_ptr<os::Image> UIImageFromData0(const uint8_t* bytes, int width, int height);
    static std::shared_ptr<os::Image> UIImageFromData(const uint8_t* bytes, int width, int height);

    // The centre of `image` (sourceWidth x sourceHeight) as an outputWidth x
    // outputHeight picture, sampled to the nearest pixel and reduced by
    // sourceWidth / outputWidth when the image is at least twice as wide,
    // then shaped by `mask` (outputWidth x outputHeight; its green channel:
    // black transparent, white opaque; null keeps every pixel). Null when a
    // size is empty.
    static std::shared_ptr<os::Image> cutOutImageCenterWithAlphaImage(const os::Image& image, int sourceWidth,
        int sourceHeight, int outputWidth, int outputHeight, const os::Image* mask);
};
