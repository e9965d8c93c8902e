/*
 * Prepares photos as pixel buffers for face creation. A picked photo is sized by
 * cappedPickedPhotoSize, then sampled either from its bitmap or from a drawn copy; both ways end
 * in sampleForDetection and differ only in row stride and word conversion. The shift and the
 * mirror work on gapless RGBA buffers and are independent of that path.
 */
#include "app/state/photo_intake.h"

#include "engine/synthesis/picked_photo.h"
#include "os/graphics/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// Zero-filled, and null for an empty size or a failed allocation; the sides are widened before
// multiplying so the product is not formed in 32 bits.
PixelBytes allocatePixels(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return PixelBytes(static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4)));
}

// The detection input sampled from rows of `height` and `width` pixels
// (`rowBytes` apart) whose words `convert` turns into the input's pixels.
template<typename Convert>
engine::RgbaPhoto sampleForDetection(
    const uint8_t* photo, size_t rowBytes, int32_t width, int32_t height, Convert convert)
{
    engine::RgbaPhoto out(kDetectionSide, kDetectionSide);
    const float scale = float(height) / float(kDetectionSide);
    const float halfWidth = float(width) / 2;
    const float halfHeight = float(height) / 2;
    // Column j reads the same source column on every row.
    int32_t sourceColumn[kDetectionSide];
    for (int32_t j = 0; j < kDetectionSide; ++j)
        sourceColumn[j] = std::clamp(int32_t(halfWidth + (scale * float(j) - halfHeight)), 0, width - 1);
    for (int32_t i = 0; i < kDetectionSide; ++i) {
        const int32_t y = std::clamp(int32_t(scale * float(i)), 0, height - 1);
        const uint8_t* row = photo + size_t(y) * rowBytes;
        uint8_t* target = out.data() + size_t(i) * kDetectionSide * 4;
        for (int32_t j = 0; j < kDetectionSide; ++j) {
            uint32_t word;
            // Copied through memcpy because a byte buffer need not be aligned for a 32-bit read.
            std::memcpy(&word, row + size_t(sourceColumn[j]) * 4, 4);
            word = convert(word);
            std::memcpy(target + j * 4, &word, 4);
        }
    }
    return out;
}

} // namespace

PixelSize cappedPickedPhotoSize(PixelSize photo)
{
    if (photo.height <= kPickedPhotoMaxHeight)
        return photo;
    // A 4096 x 2048 photo gets scale 0.5 and becomes 2048 x 1024.
    const float scale = float(kPickedPhotoMaxHeight) / float(photo.height);
    return {int32_t(float(photo.width) * scale), int32_t(float(photo.height) * scale)};
}

engine::RgbaPhoto resampleForDetection(const uint8_t* photo, int32_t width, int32_t height)
{
    return sampleForDetection(photo, size_t(width) * 4, width, height, [](uint32_t word) { return word; });
}

engine::RgbaPhoto pickedPhotoDetectionInput(const os::Image& photo)
{
    PixelSize size = cappedPickedPhotoSize({photo.pixelWidth(), photo.pixelHeight()});
    // Truncation can empty a very narrow photo: 1 x 4096 scales by 0.25 to a width of 0.
    if (size.width == 0 || size.height == 0)
        size = {int32_t(photo.size().width), int32_t(photo.size().height)};
    if (size.width == photo.pixelWidth() && size.height == photo.pixelHeight()) {
        // The bitmap's premultiplied B, G, R, A words as the drawing's R, G,
        // B, A bytes.
        cairo_surface_t* surface = photo.surface();
        // Cairo requires a flush before the surface's memory is read directly.
        cairo_surface_flush(surface);
        return sampleForDetection(cairo_image_surface_get_data(surface),
            size_t(cairo_image_surface_get_stride(surface)), size.width, size.height,
            [](uint32_t word) { return (word & 0xff00ff00u) | ((word >> 16) & 0xffu) | ((word & 0xffu) << 16); });
    }
    const engine::RgbaPhoto drawn = engine::renderImage(photo, {double(size.width), double(size.height)});
    if (drawn.empty())
        return {};
    return resampleForDetection(drawn.data(), size.width, size.height);
}

PixelBytes shiftedImage(const uint8_t* bytes, int32_t width, int32_t height, int32_t dx, int32_t dy)
{
    PixelBytes out = allocatePixels(width, height);
    if (!out)
        return nullptr;
    for (int32_t i = 0; i < height; ++i) {
        // Added in 64 bits so that a large shift cannot overflow before it is clamped. With height
        // 4 and dy 1, rows 0 to 3 read rows 1, 2, 3 and 3.
        const int64_t y = std::clamp<int64_t>(int64_t(i) + dy, 0, height - 1);
        const uint8_t* row = bytes + size_t(y) * size_t(width) * 4;
        uint8_t* target = out.get() + size_t(i) * size_t(width) * 4;
        for (int32_t j = 0; j < width; ++j) {
            const int64_t x = std::clamp<int64_t>(int64_t(j) + dx, 0, width - 1);
            std::memcpy(target + size_t(j) * 4, row + size_t(x) * 4, 4);
        }
    }
    return out;
}

void invertImageHorizontal(uint8_t* bytes, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < height; ++i) {
        uint8_t* row = bytes + size_t(i) * size_t(width) * 4;
        // Whole pixels are swapped, so the channel order stays; in a row of 5, column 2 is left in
        // place.
        for (int32_t left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + size_t(left) * 4, row + size_t(left) * 4 + 4, row + size_t(right) * 4);
    }
}

}
