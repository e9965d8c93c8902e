#include "app/shell/DetectionAnswer.h"

#include "app/state/photo_intake.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void DetectionAnswer::setFound(const uint32_t* image, int32_t width, int32_t height, const float* points)
{
    m_image = image;
    m_width = width;
    m_height = height;
    m_found = true;
    std::copy(points, points + 6, m_points.begin());
}

void DetectionAnswer::setNotFound(const uint32_t* image, int32_t width, int32_t height)
{
    m_image = image;
    m_width = width;
    m_height = height;
    m_found = false;
}

std::optional<std::array<float, 6>> DetectionAnswer::editorPoints() const
{
    if (!m_found)
        return std::nullopt;
    return std::array<float, 6>{m_points[0], m_points[1], m_points[2], m_points[3], m_points[4], m_points[5]};
}

PixelBytes DetectionAnswer::editorImage() const
{
    if (!m_image || m_width <= 0 || m_height <= 0)
        return nullptr;
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    PixelBytes copy(static_cast<uint8_t*>(std::malloc(bytes)));
    if (!copy)
        return nullptr;
    std::memcpy(copy.get(), m_image, bytes);
    if (m_found)
        ImageUtil::invertImageDataUpsideDown4(copy.get(), m_width, m_height);
    else
        app::invertImageHorizontal(copy.get(), m_width, m_height);
    return copy;
}
