/*
 * Allocates, copies, turns and makes opaque RGBA pixel buffers. The copying and turning functions
 * build their result through the sizing constructor, so one size check decides whether there are
 * pixels to write. A refused size leaves the buffer empty and both sides 0, which is why they test
 * empty() before touching data.
 */
#include "engine/detect/rgba_photo.h"

#include <cstring>

namespace engine {

namespace {

constexpr int64_t kBytesPerPixel = 4;

bool fits(int32_t width, int32_t height)
{
    // The product is taken in 64 bits because two int32 sides can overflow 32. Dividing the limit
    // allows at most 536870911 pixels, so 16384 x 32768 = 536870912 is refused by one.
    return width > 0 && height > 0 && static_cast<int64_t>(width) * height <= RgbaPhoto::kMaxBytes / kBytesPerPixel;
}

} // namespace

RgbaPhoto::RgbaPhoto(int32_t width, int32_t height)
{
    if (!fits(width, height))
        return;
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel);
    m_width = width;
    m_height = height;
}

RgbaPhoto RgbaPhoto::copyOf(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels)
        return {};
    RgbaPhoto photo(width, height);
    if (!photo.empty())
        std::memcpy(photo.data(), pixels, photo.byteCount());
    return photo;
}

RgbaPhoto RgbaPhoto::rotated(int32_t quarterTurns) const
{
    const bool quarter = quarterTurns == 1 || quarterTurns == 3;
    if (quarterTurns != 1 && quarterTurns != 2 && quarterTurns != 3)
        return *this;
    RgbaPhoto result(quarter ? m_height : m_width, quarter ? m_width : m_height);
    if (result.empty())
        return result;
    // Result row by result row: the first source pixel of the row and the
    // step to the next one, in pixels.
    const int64_t width = m_width;
    const int64_t height = m_height;
    const int64_t rows = result.m_height;
    const int64_t columns = result.m_width;
    const uint8_t* source = data();
    uint8_t* target = result.data();
    for (int64_t y = 0; y < rows; ++y) {
        int64_t from = 0;
        int64_t step = 0;
        // With a 3 x 2 source, value 1 starts row 0 at pixel 3 and steps by -3, reading 3, 0; row
        // 1 reads 4, 1.
        if (quarterTurns == 1) {
            from = (height - 1) * width + y;
            step = -width;
        } else if (quarterTurns == 3) {
            from = width - 1 - y;
            step = width;
        } else {
            from = (height - 1 - y) * width + width - 1;
            step = -1;
        }
        for (int64_t x = 0; x < columns; ++x, from += step, target += kBytesPerPixel)
            std::memcpy(target, source + from * kBytesPerPixel, kBytesPerPixel);
    }
    return result;
}

void RgbaPhoto::makeOpaque()
{
    // Alpha is the fourth byte of each pixel, hence the start at 3.
    for (size_t i = 3; i < m_pixels.size(); i += kBytesPerPixel)
        m_pixels[i] = 255;
}

} // namespace engine
