/*
 * Turns item pictures into RGBA bytes with the bottom row first. Both converters draw through one
 * helper, which yields the top row first, and turn the rows over while copying. A result without
 * pixels means that nothing could be drawn.
 */
#include "display/item_pictures.h"

#include "os/graphics/BitmapContext.h"

#include <cstring>

namespace display {

namespace {

// The picture drawn into width x height R, G, B, A bytes, top row first.
std::vector<uint8_t> drawnRgba(const os::Image& image, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // The context draws straight into the vector, which therefore has its full size beforehand.
    auto context = os::BitmapContext::create(pixels.data(), width, height, os::PixelFormat::RGBA);
    if (!context)
        return {};
    context->drawImage(image, {0, 0, double(width), double(height)});
    return pixels;
}

}

ItemTexturePixels eyeItemTexture(const os::Image& picture)
{
    ItemTexturePixels texture{picture.pixelWidth(), picture.pixelHeight(), {}};
    const std::vector<uint8_t> drawn = drawnRgba(picture, texture.width, texture.height);
    if (drawn.empty())
        return {};
    texture.pixels.resize(drawn.size());
    const size_t stride = size_t(texture.width) * 4;
    // With a height of 4, row 0 goes to row 3 and row 3 to row 0.
    for (int row = 0; row < texture.height; ++row)
        std::memcpy(&texture.pixels[stride * (texture.height - 1 - row)], &drawn[stride * row], stride);
    return texture;
}

ItemTexturePixels teethItemTexture(const os::Image& colour, const os::Image& key)
{
    ItemTexturePixels texture{colour.pixelWidth(), colour.pixelHeight(), {}};
    const std::vector<uint8_t> colourPixels = drawnRgba(colour, texture.width, texture.height);
    // Drawn at the colour picture's size, so one offset finds the same spot in both.
    const std::vector<uint8_t> keyPixels = drawnRgba(key, texture.width, texture.height);
    if (colourPixels.empty() || keyPixels.empty())
        return {};
    // A JPEG key has no alpha of its own: its grey level is the coverage.
    texture.pixels.resize(colourPixels.size());
    const size_t stride = size_t(texture.width) * 4;
    for (int row = 0; row < texture.height; ++row) {
        const uint8_t* c = &colourPixels[stride * row];
        const uint8_t* k = &keyPixels[stride * row];
        uint8_t* out = &texture.pixels[stride * (texture.height - 1 - row)];
        for (int x = 0; x < texture.width; ++x) {
            std::memcpy(out + 4 * x, c + 4 * x, 3);
            // One key byte is enough, as red, green and blue are equal in a grey.
            out[4 * x + 3] = k[4 * x];
        }
    }
    return texture;
}

}
