#include "engine/detect/image_mask.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr uint8_t kMaskOn = 255;

// Runs one step of a 4-neighbour operation over the interior pixels. Rows
// y - 1 and y of the image as it was before the step are kept in two row
// buffers, row y + 1 is still untouched in the image.
// newValue(centre, up, down, left, right) returns the pixel's new value.
template<typename Rule>
void neighbourStep(uint8_t* image, int32_t width, int32_t height, Rule newValue)
{
    if (width < 3 || height < 3)
        return;
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> saved(2 * w);
    uint8_t* above = saved.data();
    uint8_t* current = saved.data() + w;
    std::memcpy(above, image, w);
    for (int32_t y = 1; y < height - 1; ++y) {
        uint8_t* row = image + y * w;
        const uint8_t* below = row + w;
        std::memcpy(current, row, w);
        for (int32_t x = 1; x < width - 1; ++x)
            row[x] = newValue(current[x], above[x], below[x], current[x - 1], current[x + 1]);
        std::swap(above, current);
    }
}

struct FloodEntry {
    int32_t x;
    int32_t y;
};

} // namespace

void growLabels(uint8_t* image, int32_t width, int32_t height)
{
    neighbourStep(image, width, height, [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) {
        if (c != 0)
            return c;
        if (up != 0)
            return up;
        if (down != 0)
            return down;
        return left != 0 ? left : right;
    });
}

void dilateMask(uint8_t* image, int32_t width, int32_t height)
{
    neighbourStep(image, width, height, [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) {
        bool spread = up == kMaskOn || down == kMaskOn || left == kMaskOn || right == kMaskOn;
        return spread ? kMaskOn : c;
    });
}

void erodeMask(uint8_t* image, int32_t width, int32_t height)
{
    neighbourStep(image, width, height, [](uint8_t c, uint8_t up, uint8_t down, uint8_t left, uint8_t right) {
        bool cleared = up == 0 || down == 0 || left == 0 || right == 0;
        return cleared ? uint8_t{0} : c;
    });
}

void floodFillZero(int32_t x, int32_t y, uint8_t value, uint8_t* image, int32_t lastRow, int32_t width, int32_t height)
{
    if (x < 0 || y < 0 || x >= width || y >= height || value == 0)
        return;
    lastRow = std::min(lastRow, height - 1);
    auto at = [image, width](int32_t px, int32_t py) -> uint8_t& {
        return image[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
    };

    // A seed on the region's outline is moved into the region below-left.
    if (at(x, y) != 0 && y >= 1) {
        --y;
        if (at(x, y) != 0 && x >= 1)
            --x;
    }
    if (at(x, y) != 0)
        return;

    FloodEntry stack[kFloodStackCapacity];
    int32_t depth = 0;
    int32_t filled = 0;
    stack[depth++] = {x, y};
    while (depth > 0) {
        if (depth >= kFloodStackGiveUp)
            return;
        const FloodEntry e = stack[--depth];
        if (at(e.x, e.y) != 0)
            continue;

        int32_t left = e.x;
        while (left > 1 && at(left - 1, e.y) == 0)
            --left;
        int32_t right = e.x;
        while (right < width - 1 && at(right + 1, e.y) == 0)
            ++right;

        for (int32_t c = left; c <= right; ++c) {
            at(c, e.y) = value;
            // Each run of 0 pixels next to the span is pushed once, at its
            // rightmost pixel inside the span.
            const bool rowAbove = e.y >= 1;
            const bool rowBelow = e.y < lastRow;
            for (int32_t ny : {e.y - 1, e.y + 1}) {
                if (!(ny < e.y ? rowAbove : rowBelow) || at(c, ny) != 0)
                    continue;
                if (c < width - 1 && at(c + 1, ny) == 0 && c != right)
                    continue;
                if (depth == kFloodStackCapacity)
                    return;
                stack[depth++] = {c, ny};
            }
            if (++filled > kFloodMaxPixels)
                return;
        }
    }
}

} // namespace engine
