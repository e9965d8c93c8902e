/*
 * Turns platform images into RGBA photos no larger than the synthesis needs. The public functions
 * choose a size and leave the drawing to renderImage; the picker's original is then also cut to
 * its crop rectangle. Failures are logged and come back as an empty photo, so callers test
 * empty().
 */
#include "engine/synthesis/picked_photo.h"

#include "engine/detect/image_sample.h"
#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The size scaled by f = textureSize / shorter when the shorter side is
// longer than the texture side, sides truncated.
float textureScale(int32_t shorter, int32_t textureSize)
{
    return textureSize < shorter ? static_cast<float>(textureSize) / static_cast<float>(shorter) : 1.0f;
}

// Truncates, so 601 at 0.5 gives 300.
int32_t scaled(int32_t value, float f)
{
    return static_cast<int32_t>(static_cast<float>(value) * f);
}

} // namespace

RgbaPhoto renderImage(const os::Image& image, os::Size size)
{
    const os::Size points = image.size();
    const double width = std::trunc(size.width != 0 ? size.width : points.width);
    const double height = std::trunc(size.height != 0 ? size.height : points.height);
    // Written as a negation so that NaN is refused too. The product is taken in double, before the
    // casts to int32, where it could overflow.
    if (!(width >= 1 && height >= 1 && width * height <= RgbaPhoto::kMaxBytes / 4)) {
        os::log("LocalSynthesis: an image cannot be rendered at %g x %g pixels", width, height);
        return {};
    }
    RgbaPhoto photo(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // The context draws straight into the photo's own buffer, so no pixels are copied back
    // afterwards.
    auto context = photo.empty()
        ? nullptr
        : os::BitmapContext::create(photo.data(), photo.width(), photo.height(), os::PixelFormat::RGBA);
    if (!context) {
        os::log("LocalSynthesis: an image cannot be rendered at %g x %g pixels", width, height);
        return {};
    }
    context->drawImage(image, os::Rect(0, 0, photo.width(), photo.height()));
    return photo;
}

RgbaPhoto photoFromImage(const os::Image& image, int32_t textureSize)
{
    const int32_t width = image.pixelWidth();
    const int32_t height = image.pixelHeight();
    // The pixel size is passed explicitly, because the default would be the size in points.
    if (textureSize >= std::min(width, height))
        return renderImage(image, os::Size{double(width), double(height)});
    const float f = textureScale(std::min(width, height), textureSize);
    return renderImage(image, os::Size{double(scaled(width, f)), double(scaled(height, f))});
}

RgbaPhoto photoFromPickerInfo(const os::ImagePickerInfo& info, int32_t textureSize)
{
    if (!info.originalImage) {
        os::log("LocalSynthesis: the picker's result has no original image");
        return {};
    }
    const os::Image& image = *info.originalImage;
    int32_t width = image.pixelWidth();
    int32_t height = image.pixelHeight();
    const os::Rect crop = info.cropRect.value_or(os::Rect(0, 0, width, height));
    // The rectangle is given for the image as displayed; a bitmap stored
    // turned by a quarter has its x and y the other way round.
    const bool asStored = width == static_cast<int32_t>(image.size().width);
    float x = static_cast<float>(asStored ? crop.x() : crop.y());
    float y = static_cast<float>(asStored ? crop.y() : crop.x());
    int32_t w = static_cast<int32_t>(crop.width());
    int32_t h = static_cast<int32_t>(crop.height());
    const int32_t shorter = std::min(w, h);
    // Bitmap and rectangle shrink by one factor to stay aligned. A 1024 x 2048 crop of a 3000 x
    // 4000 bitmap at 512 gives 0.5: a 512 x 1024 window in a 1500 x 2000 rendering.
    if (textureSize < shorter) {
        const float f = textureScale(shorter, textureSize);
        width = scaled(width, f);
        height = scaled(height, f);
        x *= f;
        y *= f;
        w = scaled(w, f);
        h = scaled(h, f);
    }
    // Made before the rendering, so an empty rectangle is refused without drawing the image.
    RgbaPhoto window(w, h);
    if (window.empty()) {
        os::log("LocalSynthesis: the picker's crop rectangle (%g, %g, %g, %g) holds no pixels", crop.x(), crop.y(),
            crop.width(), crop.height());
        return {};
    }
    const RgbaPhoto rendering = renderImage(image, os::Size{double(width), double(height)});
    if (rendering.empty())
        return {};
    // x and y stay fractional through the scaling and are truncated only here.
    cropRgba(rendering.data(), window.data(), width, height, static_cast<int32_t>(x), static_cast<int32_t>(y), w, h);
    return window;
}

RgbaPhoto editedPhotoFromPickerInfo(const os::ImagePickerInfo& info)
{
    if (!info.editedImage) {
        os::log("LocalSynthesis: the picker's result has no edited image");
        return {};
    }
    return renderImage(*info.editedImage);
}

} // namespace engine
