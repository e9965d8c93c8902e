#pragma once

// Helpers shared by the tests of this folder: images from and to plain byte
// vectors.

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <cstdint>
#include <vector>

namespace os::test {

using Bytes = std::vector<uint8_t>;

// The image's bitmap in `format`, rows top first.
inline Bytes pixelsOf(const Image& image, PixelFormat format = PixelFormat::RGBA)
{
    Bytes out(4 * static_cast<size_t>(image.pixelWidth()) * image.pixelHeight());
    cairo_surface_flush(image.surface());
    exportPixels(cairo_image_surface_get_data(image.surface()),
        static_cast<size_t>(cairo_image_surface_get_stride(image.surface())), format, out.data(), image.pixelWidth(),
        image.pixelHeight());
    return out;
}

// An image of premultiplied pixels given in `format`, rows top first.
inline std::shared_ptr<Image> imageOf(Bytes pixels, int width, int height, PixelFormat format = PixelFormat::RGBA)
{
    auto context = BitmapContext::create(pixels.data(), width, height, format);
    return context ? context->makeImage() : nullptr;
}

// Each pixel marked by its index in red so that placements can be read off.
inline Bytes indexPicture(int width, int height)
{
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {uint8_t(i + 1), 0, 0, 255});
    return pixels;
}

} // namespace os::test
