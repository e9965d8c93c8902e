/*
 * Turns raw bytes, platform images and the image picker's result into the one picked image the
 * controller holds, as RGBA with four bytes per pixel. A picker result goes to the edited or the
 * original path, is rendered into a fresh C heap buffer, and ends in adoptRendering, which
 * installs the buffer or, if there is none, drops the previous picture. The picked image owns its
 * buffer, so whatever is handed over must come from malloc or calloc. Before such a buffer is
 * freed, the engine is made to forget its address.
 */
#include "engine/synthesis/LocalSynthesis_steps.h"

#include "engine/detect/image_sample.h"
#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Photo intake: the picked image from bytes, platform images and the image
// picker's result, and its rotations.

using local_synthesis::forgetEngineInputAt;
using local_synthesis::pixelCount;

// Takes ownership of `bytes`. Passing the buffer already held only updates its length and size;
// without the pointer test it would be freed and then used again. A 512 x 512 image has a length
// of 512 * 512 * 4 = 1048576.
void LocalSynthesis::initPickedImageWithData(char* bytes, int32_t width, int32_t height)
{
    if (m_pickedImage.bytes != bytes)
        releasePickedImage();
    m_pickedImage.bytes = bytes;
    m_pickedImage.length = static_cast<int32_t>(pixelCount(width, height) * 4);
    m_pickedImage.size = {static_cast<float>(width), static_cast<float>(height)};
}

// Returns a turned copy in a new buffer that the caller must free; the source is left as it is.
// `angle` counts quarter turns: 1 and 3 swap the sides, 2 keeps them, and a value other than these
// three gives a plain copy. Without source length or memory only the size is filled in.
PickedImage LocalSynthesis::rotatePickedImage(const PickedImage& image, int32_t angle)
{
    const bool quarterTurn = angle == 1 || angle == 3;
    PickedImage result;
    result.size = quarterTurn ? PickedImage::Size{image.size.height, image.size.width} : image.size;
    if (image.length <= 0)
        return result;
    result.bytes = static_cast<char*>(std::calloc(static_cast<size_t>(image.length), 1));
    if (!result.bytes)
        return result;
    result.length = image.length;

    const int64_t width = static_cast<int64_t>(image.size.width);
    const int64_t height = static_cast<int64_t>(image.size.height);
    const int64_t count = pixelCount(width, height);
    // A source that is missing, or shorter than its size demands, is not read at all; the result
    // then stays zero-filled from calloc.
    if (!image.bytes || count == 0 || count * 4 > image.length)
        return result;

    if (angle != 1 && angle != 2 && angle != 3) {
        std::memcpy(result.bytes, image.bytes, static_cast<size_t>(count) * 4);
        return result;
    }
    // Result row by result row: the first source pixel of the row and the
    // step to the next one, in pixels.
    const int64_t rows = quarterTurn ? width : height;
    const int64_t columns = quarterTurn ? height : width;
    const char* source = image.bytes;
    char* target = result.bytes;
    for (int64_t y = 0; y < rows; ++y) {
        int64_t from = 0;
        int64_t step = 0;
        // Take a source 3 wide and 2 high with pixels 0 1 2 over 3 4 5. Angle 1 starts row 0 at (2
        // - 1) * 3 + 0 = 3 and steps by -3, giving the rows 3 0, 4 1 and 5 2, a clockwise turn.
        // Angle 3 starts at 3 - 1 - 0 = 2 and steps by 3, giving 2 5, 1 4 and 0 3. Angle 2 starts
        // at 5 and steps by -1, giving 5 4 3 and 2 1 0.
        if (angle == 1) { // (x, y) <- (y, H - 1 - x)
            from = (height - 1) * width + y;
            step = -width;
        } else if (angle == 3) { // (x, y) <- (W - 1 - y, x)
            from = width - 1 - y;
            step = width;
        } else { // (x, y) <- (W - 1 - x, H - 1 - y)
            from = (height - 1 - y) * width + width - 1;
            step = -1;
        }
        for (int64_t x = 0; x < columns; ++x, from += step, target += 4)
            std::memcpy(target, source + from * 4, 4);
    }
    return result;
}

void LocalSynthesis::releasePickedImage()
{
    if (m_pickedImage.bytes) {
        // Must come before the free, while the address still belongs to this image; afterwards the
        // allocator may give it to another buffer.
        forgetEngineInputAt(m_pickedImage.bytes);
        std::free(m_pickedImage.bytes);
    }
    m_pickedImage = {};
}

void LocalSynthesis::Steps::releaseReenterImageData()
{
    if (!s.m_reenterImageData)
        return;
    forgetEngineInputAt(s.m_reenterImageData);
    std::free(s.m_reenterImageData);
    // Cleared so that a second release returns at the top instead of freeing the buffer twice.
    s.m_reenterImageData = nullptr;
}

void LocalSynthesis::Steps::initPickedImageWithPickerInfo(const os::ImagePickerInfo& info)
{
    if (s.m_useEditedPickedImage)
        s.initEditedPickedImageWithInfo(info);
    else
        s.initPickedImageWithInfo(info);
}

// Renders the image into a new buffer that the caller must free. A side given as 0 is taken from
// the image's own size, separately for width and height. On failure the outputs stay null and 0.
void LocalSynthesis::newBytesNewByteLengthFromUIImageBySize(
    char** bytes, int32_t* length, const os::Image& image, os::Size size)
{
    *bytes = nullptr;
    *length = 0;
    const os::Size points = image.size();
    const double width = std::trunc(size.width != 0 ? size.width : points.width);
    const double height = std::trunc(size.height != 0 ? size.height : points.height);
    // Written as a negated condition so that a NaN side fails as well. The limit of 536870911
    // pixels keeps the byte count, at most 2147483644, within int32_t.
    if (!(width >= 1 && height >= 1 && width * height <= INT32_MAX / 4)) {
        os::log("LocalSynthesis: an image cannot be rendered at %g x %g pixels", width, height);
        return;
    }
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    const auto count = static_cast<size_t>(pixelCount(w, h)) * 4;
    // Zeroed, so that pixels the drawing leaves uncovered are transparent black and not leftover
    // memory.
    auto* buffer = static_cast<char*>(std::calloc(count, 1));
    if (!buffer) {
        os::log("LocalSynthesis: no memory to render an image at %d x %d pixels", w, h);
        return;
    }
    auto context = os::BitmapContext::create(reinterpret_cast<uint8_t*>(buffer), w, h, os::PixelFormat::RGBA);
    if (!context) {
        std::free(buffer);
        os::log("LocalSynthesis: an image cannot be rendered at %d x %d pixels", w, h);
        return;
    }
    context->drawImage(image, os::Rect(0, 0, w, h));
    *bytes = buffer;
    *length = static_cast<int32_t>(count);
}

void LocalSynthesis::newBytesNewByteLengthFromUIImage(char** bytes, int32_t* length, const os::Image& image)
{
    newBytesNewByteLengthFromUIImageBySize(bytes, length, image, os::Size{});
}

void LocalSynthesis::initPickedImageWithUIImage(const os::Image& image)
{
    int32_t width = image.pixelWidth();
    int32_t height = image.pixelHeight();
    const int32_t textureSize = faceParameter()->textureSize();
    const int32_t shorter = std::min(width, height);
    // Only ever shrinks, and measures the shorter side: with a texture size of 512, a 2048 x 1024
    // image gets f = 0.5 and becomes 1024 x 512, so the longer side may stay above the limit.
    if (textureSize < shorter) {
        const float f = static_cast<float>(textureSize) / static_cast<float>(shorter);
        width = static_cast<int32_t>(static_cast<float>(width) * f);
        height = static_cast<int32_t>(static_cast<float>(height) * f);
    }
    char* bytes = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImageBySize(&bytes, &length, image, os::Size{double(width), double(height)});
    steps().adoptRendering(bytes, width, height);
}

void LocalSynthesis::initPickedImageWithInfo(const os::ImagePickerInfo& info)
{
    if (!info.originalImage) {
        os::log("LocalSynthesis: the picker's result has no original image");
        steps().adoptRendering(nullptr, 0, 0);
        return;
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
    const int32_t textureSize = faceParameter()->textureSize();
    const int32_t shorter = std::min(w, h);
    // Scales the whole image so that the crop comes out at the texture size, and cuts afterwards.
    // For a 4000 x 3000 image, a 2048 x 2048 crop at (1000, 500) and a texture size of 512, f is
    // 0.25: the image is rendered at 1000 x 750 and the window is 512 x 512 at (250, 125).
    if (textureSize < shorter) {
        const float f = static_cast<float>(textureSize) / static_cast<float>(shorter);
        width = static_cast<int32_t>(static_cast<float>(width) * f);
        height = static_cast<int32_t>(static_cast<float>(height) * f);
        x *= f;
        y *= f;
        w = static_cast<int32_t>(static_cast<float>(w) * f);
        h = static_cast<int32_t>(static_cast<float>(h) * f);
    }
    // A crop narrower than one pixel, such as 0.8, has already become 0 in the cast to int32_t.
    if (pixelCount(w, h) == 0) {
        os::log("LocalSynthesis: the picker's crop rectangle (%g, %g, %g, %g) holds no pixels", crop.x(), crop.y(),
            crop.width(), crop.height());
        steps().adoptRendering(nullptr, 0, 0);
        return;
    }
    char* rendering = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImageBySize(&rendering, &length, image, os::Size{double(width), double(height)});
    char* window = rendering ? static_cast<char*>(std::malloc(static_cast<size_t>(pixelCount(w, h)) * 4)) : nullptr;
    if (window)
        engine::cropRgba(reinterpret_cast<const uint8_t*>(rendering), reinterpret_cast<uint8_t*>(window), width, height,
            static_cast<int32_t>(x), static_cast<int32_t>(y), w, h);
    // free accepts null, so a failed rendering and a failed window allocation both come through
    // here, and adoptRendering then receives null.
    std::free(rendering);
    steps().adoptRendering(window, w, h);
}

// Renders the edited image at its own size; the texture size plays no part here. The casts below
// cut off fractions just as std::trunc does in the rendering, so the stored size matches the
// buffer.
void LocalSynthesis::initEditedPickedImageWithInfo(const os::ImagePickerInfo& info)
{
    if (!info.editedImage) {
        os::log("LocalSynthesis: the picker's result has no edited image");
        steps().adoptRendering(nullptr, 0, 0);
        return;
    }
    char* bytes = nullptr;
    int32_t length = 0;
    newBytesNewByteLengthFromUIImage(&bytes, &length, *info.editedImage);
    const os::Size size = info.editedImage->size();
    steps().adoptRendering(bytes, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
}

// Takes ownership of `bytes`. Null stands for a failed intake and releases the earlier picture, so
// that it cannot pass for the new one.
void LocalSynthesis::Steps::adoptRendering(char* bytes, int32_t width, int32_t height)
{
    if (bytes)
        s.initPickedImageWithData(bytes, width, height);
    else
        s.releasePickedImage();
}
