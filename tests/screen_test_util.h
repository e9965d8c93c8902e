#pragma once

// Screens the application saved (`screenshot` in a script) as RGBA bytes,
// for the end-to-end tests that look at them.

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// The mean difference of the colour channels of two screens inside a
// rectangle, 0 to 255.
inline double meanDifference(const Screen& a, const Screen& b, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
    return sum / (double(x1 - x0) * (y1 - y0) * 3);
}

// The face's place on the display, between its bars, and the part of it
// below the point editor's markers.
inline constexpr int kFaceTop = 60, kBelowMarkers = 280, kFaceBottom = 420;

} // namespace e2e
