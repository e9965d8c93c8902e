#pragma once

// Screens the application saved (`screenshot` in a script) as RGBA bytes,
// for the end-to-end tests that look at them.

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace e2e {

// A screen as RGBA bytes, 320 x 480, top row first.
struct Screen {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(320 * 480 * 4);
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * 320 + size_t(x)) * 4]; }
};

// A picture file drawn at the screen's size.
inline std::optional<Screen> screenOf(const std::filesystem::path& path)
{
    auto image = os::Image::fromFile(path.string());
    if (!image)
        return std::nullopt;
    auto context = os::BitmapContext::create(320, 480, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->drawImageUpright(*image, {0, 0, 320, 480});
    Screen screen;
    std::copy(context->data(), context->data() + screen.rgba.size(), screen.rgba.begin());
    return screen;
}

} // namespace e2e
