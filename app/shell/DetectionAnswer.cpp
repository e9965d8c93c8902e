/*
 * Keeps the outcome of one detection run and derives from it what the editor opens with; m_found
 * decides both which points are given and how the image is turned.
 */
#include "app/shell/DetectionAnswer.h"

#include "app/state/ImageUtil.h"
#include "app/state/photo_intake.h"

#include <cstring>

void DetectionAnswer::setFound(
    std::vector<uint32_t> workImage, int32_t width, int32_t height, const app::FacePoints& points)
{
    m_image = std::move(workImage);
    m_width = width;
    m_height = height;
    m_found = true;
    m_points = points;
}

// m_points is left alone, so points() still gives the last found face while editorPoints() turns
// to the likely one.
void DetectionAnswer::setNotFound(
    std::vector<uint32_t> workImage, int32_t width, int32_t height, std::optional<app::FacePoints> likely)
{
    m_likely = likely;
    m_image = std::move(workImage);
    m_width = width;
    m_height = height;
    m_found = false;
}

std::optional<std::array<float, 6>> DetectionAnswer::editorPoints() const
{
    if (!m_found)
        return m_likely ? std::optional(m_likely->values()) : std::nullopt;
    return m_points.values();
}

engine::RgbaPhoto DetectionAnswer::editorImage() const
{
    // The copy below reads width x height pixels, so a kept image of any other count is refused: 4
    // pixels given as 4 x 4 would need 16.
    if (m_image.empty() || m_image.size() != size_t(m_width) * size_t(m_height))
        return {};
    engine::RgbaPhoto copy(m_width, m_height);
    if (copy.empty())
        return {};
    std::memcpy(copy.data(), m_image.data(), copy.byteCount());
    if (m_found)
        ImageUtil::invertImageDataUpsideDown4(copy.data(), m_width, m_height);
    else
        app::invertImageHorizontal(copy.data(), m_width, m_height);
    return copy;
}
