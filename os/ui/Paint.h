#pragma once

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"

#include <memory>

namespace os {

// What fills a view's background: a colour (translucent or clear ones
// included) or an image tiled from the view's top-left corner.
class Paint {
public:
    Paint() = default; // clear
    Paint(Color color)
        : m_color(color)
    {
    }

    static Paint clear() { return {}; }
    static Paint rgba(double red, double green, double blue, double alpha = 1)
    {
        return Color{red, green, blue, alpha};
    }
    static Paint white(double level = 1, double alpha = 1) { return Color{level, level, level, alpha}; }
    static Paint black(double alpha = 1) { return Color{0, 0, 0, alpha}; }
    // The image tiled; a null image paints nothing.
    static Paint pattern(std::shared_ptr<Image> image)
    {
        Paint paint;
        paint.m_color = {1, 1, 1, 1};
        paint.m_pattern = std::move(image);
        return paint;
    }

    const Color& color() const { return m_color; }
    const std::shared_ptr<Image>& patternImage() const { return m_pattern; }
    bool isClear() const { return m_pattern ? false : m_color.alpha <= 0; }

    bool operator==(const Paint& other) const { return m_color == other.m_color && m_pattern == other.m_pattern; }

private:
    Color m_color{0, 0, 0, 0};
    std::shared_ptr<Image> m_pattern;
};

} // namespace os
