#include "display/shuffle_draws.h"

#include "engine/detect/random.h"

#include <algorithm>

namespace display {

namespace {

// Offsets of the draws that may give none: a special is none for 24 of its
// draws, a skin for one.
constexpr int32_t kSpecialNoneDraws = 24;
constexpr int32_t kSkinNoneDraws = 1;

// Draws t in 0 .. n - 1 until valueOf(t) ends the draw: it differs from
// `current`, or it is none and `noneEnds`. When no t would end it, keeps
// `current` without drawing.
template<typename ValueOf>
int32_t drawOtherThan(int32_t n, int32_t current, bool noneEnds, ValueOf valueOf)
{
    const auto ends = [&](int32_t value) { return value != current || (noneEnds && value < 0); };
    bool possible = false;
    for (int32_t t = 0; t < n && !possible; ++t)
        possible = ends(valueOf(t));
    if (!possible)
        return current;
    for (;;) {
        const int32_t value = valueOf(drawIndex(n));
        if (ends(value))
            return value;
    }
}

} // namespace

int32_t drawIndex(int32_t n)
{
    const int32_t r = engine::animationRand() & 0xFFFF;
    const auto t = int32_t(double(r) * double(n) / 65535.0 - 0.001);
    return std::clamp(t, 0, std::max(n - 1, 0));
}

int32_t drawFreeSpecial(std::span<const int> freeSp, std::span<const int> freeSsp, int32_t spCount, int32_t current)
{
    const auto a = int32_t(freeSp.size());
    const auto b = int32_t(freeSsp.size());
    return drawOtherThan(a + b + kSpecialNoneDraws, current, true, [&](int32_t t) {
        const int32_t k = t - kSpecialNoneDraws;
        if (k < 0)
            return -1;
        return k < a ? freeSp[size_t(k)] : spCount + freeSsp[size_t(k - a)];
    });
}

int32_t drawFreeItem(std::span<const int> freeItems, int32_t current)
{
    return drawOtherThan(int32_t(freeItems.size()), current, false, [&](int32_t t) { return freeItems[size_t(t)]; });
}

int32_t drawFreeSkin(std::span<const int> freeSkins, int32_t current)
{
    return drawOtherThan(int32_t(freeSkins.size()) + kSkinNoneDraws, current, false, [&](int32_t t) {
        const int32_t k = t - kSkinNoneDraws;
        return k < 0 ? -1 : freeSkins[size_t(k)];
    });
}

int32_t drawWheelItem(int32_t count, bool hasNone, int32_t current)
{
    const int32_t none = hasNone ? 1 : 0;
    return drawOtherThan(std::max(count, 0) + none, current, false, [&](int32_t t) { return t - none; });
}

}
