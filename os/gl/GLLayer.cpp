#include "os/gl/GLLayer.h"

#include <cmath>

namespace os {

GLLayer::GLLayer(float width, float height)
    : m_width(width)
    , m_height(height)
{
}

void GLLayer::setSize(float width, float height)
{
    m_width = width;
    m_height = height;
}

// Negative, non-finite and absurdly large sizes give 0 pixels, which no
// storage accepts.
static int roundedPixels(float points)
{
    constexpr float largest = 1 << 20;
    if (!(points >= 0 && points <= largest))
        return 0;
    return static_cast<int>(std::lround(points));
}

int GLLayer::pixelWidth() const
{
    return roundedPixels(m_width);
}

int GLLayer::pixelHeight() const
{
    return roundedPixels(m_height);
}

} // namespace os
