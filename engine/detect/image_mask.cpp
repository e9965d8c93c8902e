#include "engine/detect/image_mask.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace engine {

namespace {

constexpr uint8_t kMaskOn = 255;

// Sixteen bytes in one register. The rules below are written once for a
// byte and for sixteen lanes of bytes: comparisons give all-ones or zero
// per lane, and choose() picks lane by lane.
using Bytes16 = uint8_t __attribute__((vector_size(16)));
static_assert(kMaskOn == 0xFF, "a lane's all-ones mask is the mask's on value");

inline uint8_t laneIs(bool b)
{
    return b ? 0xFF : 0;
}
inline uint8_t isZero(uint8_t v)
{
    return laneIs(v == 0);
}
inline Bytes16 isZero(Bytes16 v)
{
    return std::bit_cast<Bytes16>(v == 0);
}
inline uint8_t isOn(uint8_t v)
{
    return laneIs(v == kMaskOn);
}
inline Bytes16 isOn(Bytes16 v)
{
    return std::bit_cast<Bytes16>(v == kMaskOn);
}
// a where mask is all ones, else b.
template<typename T>
T choose(T mask, T a, T b)
{
    return static_cast<T>((a & mask) | (b & static_cast<T>(~mask)));
}

inline Bytes16 load16(const uint8_t* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Runs one step of a 4-neighbour operation over the interior pixels. Rows
// y - 1 and y of the image as it was before the step are kept in two row
// buffers, row y + 1 is still untouched in the image.
// newValue(centre, up, down, left, right) returns the pixel's new value,
// for single bytes and for sixteen lanes of them alike.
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
    constexpr int32_t kLanes = sizeof(Bytes16);
    for (int32_t y = 1; y < height - 1; ++y) {
        uint8_t* row = image + y * w;
        const uint8_t* below = row + w;
        std::memcpy(current, row, w);
        int32_t x = 1;
        for (; x + kLanes <= width - 1; x += kLanes) {
            const Bytes16 v = newValue(load16(current + x), load16(above + x), load16(below + x),
                load16(current + x - 1), load16(current + x + 1));
            std::memcpy(row + x, &v, sizeof v);
        }
        for (; x < width - 1; ++x)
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
    neighbourStep(image, width, height, [](auto c, auto up, auto down, auto left, auto right) {
        return choose(
            isZero(c), choose(isZero(up), choose(isZero(down), choose(isZero(left), right, left), down), up), c);
    });
}

void dilateMask(uint8_t* image, int32_t width, int32_t height)
{
    neighbourStep(image, width, height, [](auto c, auto up, auto down, auto left, auto right) {
        // A lane that spreads holds all ones: kMaskOn.
        const auto spread = static_cast<decltype(c)>(isOn(up) | isOn(down) | isOn(left) | isOn(right));
        return choose(spread, spread, c);
    });
}

void erodeMask(uint8_t* image, int32_t width, int32_t height)
{
    neighbourStep(image, width, height, [](auto c, auto up, auto down, auto left, auto right) {
        const auto cleared = static_cast<decltype(c)>(isZero(up) | isZero(down) | isZero(left) | isZero(right));
        return choose(cleared, decltype(c){}, c);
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
