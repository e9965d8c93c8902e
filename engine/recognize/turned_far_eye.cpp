#include "engine/recognize/turned_far_eye.h"

#include "engine/recognize/stage2_eyes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr int32_t kCropSide = 512;
// The search window around the fitted eye, in its fitted widths: this far
// along the eye line either side of its centre, and across it.
constexpr float kWindowAlong = 0.9f;
constexpr float kWindowAcross = 0.6f;
// The skin's light: this percentile of the window (the eye, brow and hair
// are darker); the eye's pixels are darker than this share of it.
constexpr float kSkinPercentile = 0.8f;
constexpr float kEyeDarkness = 0.18f;
// The eye's width and height from its dark blob's: the blob's 5th to 95th
// percentile along and across the eye line, widened to reach the corners
// and lids; never more than the fitted eye's, nor less than this share.
constexpr float kBlobToSize = 1.15f;
constexpr float kLeastSizeShare = 0.4f;

struct Vec {
    float x, y;
};

float percentileOf(std::vector<float>& values, float share)
{
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<float>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[static_cast<size_t>(k)];
}

} // namespace

int32_t refitFarEye(const CropPyramid& crop, const FaceLocation& face, PrmBlocks& prm)
{
    if (!crop.gray512)
        return -1;
    const Vec e0{face.cropEyes.eye0.x, face.cropEyes.eye0.y}, e1{face.cropEyes.eye1.x, face.cropEyes.eye1.y};
    const float d = std::hypot(e0.x - e1.x, e0.y - e1.y);
    if (!(d > 0.0f) || !std::isfinite(d) || !std::isfinite(face.mouth.x) || !std::isfinite(face.mouth.y))
        return -1;
    const Vec u{(e0.x - e1.x) / d, (e0.y - e1.y) / d}, n{-u.y, u.x};
    const Vec mid{0.5f * (e0.x + e1.x), 0.5f * (e0.y + e1.y)};
    const float turn = ((face.mouth.x - mid.x) * u.x + (face.mouth.y - mid.y) * u.y) / d;
    if (!(std::fabs(turn) >= kTurnedMouthOffset))
        return -1;
    const int32_t eye = turn > 0.0f ? 0 : 1;
    float(*points)[2] = prm.blocks[kEyePointBlocks[eye]];
    Vec c{0.0f, 0.0f};
    for (int32_t i = 0; i < kEyeShapePoints; ++i) {
        c.x += points[i][0] / kEyeShapePoints;
        c.y += points[i][1] / kEyeShapePoints;
    }
    const float width = std::hypot(points[3][0] - points[0][0], points[3][1] - points[0][1]);
    if (!(width > 0.0f) || !std::isfinite(c.x) || !std::isfinite(c.y))
        return -1;

    // The window's pixels, with their places along and across the eye line.
    const float reach = (kWindowAlong + kWindowAcross) * width * kCropSide;
    const int32_t x0 = std::max(0, static_cast<int32_t>(c.x * kCropSide - reach));
    const int32_t x1 = std::min(kCropSide - 1, static_cast<int32_t>(c.x * kCropSide + reach));
    const int32_t y0 = std::max(0, static_cast<int32_t>(c.y * kCropSide - reach));
    const int32_t y1 = std::min(kCropSide - 1, static_cast<int32_t>(c.y * kCropSide + reach));
    const int32_t columns = x1 - x0 + 1, rows = y1 - y0 + 1;
    if (columns < 3 || rows < 3)
        return -1;
    const auto placeOf = [&](int32_t x, int32_t y) {
        const float px = (static_cast<float>(x) + 0.5f) / kCropSide - c.x;
        const float py = (static_cast<float>(y) + 0.5f) / kCropSide - c.y;
        return Vec{(px * u.x + py * u.y) / width, (px * n.x + py * n.y) / width};
    };
    std::vector<uint8_t> inWindow(static_cast<size_t>(columns) * rows, 0);
    std::vector<float> grays;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const Vec p = placeOf(x, y);
            if (std::fabs(p.x) <= kWindowAlong && std::fabs(p.y) <= kWindowAcross) {
                inWindow[static_cast<size_t>(y - y0) * columns + (x - x0)] = 1;
                grays.push_back(static_cast<float>(crop.gray512[y * kCropSide + x]));
            }
        }
    }
    if (grays.empty())
        return -1;
    const size_t windowPixels = grays.size();
    const float dark = kEyeDarkness * percentileOf(grays, kSkinPercentile);
    const auto isDark = [&](int32_t x, int32_t y) {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && inWindow[static_cast<size_t>(y - y0) * columns + (x - x0)] &&
            static_cast<float>(crop.gray512[y * kCropSide + x]) < dark;
    };
    // The eye: the dark pixels joined to the one nearest the fitted centre
    // (the hair beside a profile and the brow are lighter than the eye's
    // lashes and opening, and part from it).
    int32_t seedX = -1, seedY = -1;
    float nearest = 1e30f;
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const Vec p = placeOf(x, y);
            const float distance = p.x * p.x + p.y * p.y;
            if (isDark(x, y) && distance < nearest) {
                nearest = distance;
                seedX = x;
                seedY = y;
            }
        }
    }
    if (seedX < 0)
        return -1;
    std::vector<uint8_t> seen(inWindow.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> stack = {{seedX, seedY}};
    seen[static_cast<size_t>(seedY - y0) * columns + (seedX - x0)] = 1;
    std::vector<float> along, across;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const Vec p = placeOf(x, y);
        along.push_back(p.x);
        across.push_back(p.y);
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if (!isDark(nx, ny))
                    continue;
                uint8_t& mark = seen[static_cast<size_t>(ny - y0) * columns + (nx - x0)];
                if (!mark) {
                    mark = 1;
                    stack.push_back({nx, ny});
                }
            }
        }
    }
    const float share = static_cast<float>(along.size()) / static_cast<float>(windowPixels);
    if (share < kFarEyeLeastDark || share > kFarEyeMostDark)
        return -1;

    // The blob's middle, width and height, in fitted widths.
    const float first = percentileOf(along, 0.05f), last = percentileOf(along, 0.95f);
    const float low = percentileOf(across, 0.05f), high = percentileOf(across, 0.95f);
    const float fittedHeight = 0.5f *
        (std::hypot(points[1][0] - points[5][0], points[1][1] - points[5][1]) +
            std::hypot(points[2][0] - points[4][0], points[2][1] - points[4][1])) /
        width;
    const float scaleAlong = std::clamp(kBlobToSize * (last - first), kLeastSizeShare, 1.0f);
    const float scaleAcross =
        fittedHeight > 0.0f ? std::clamp(kBlobToSize * (high - low) / fittedHeight, kLeastSizeShare, 1.0f) : 1.0f;
    const Vec moved{c.x + width * (0.5f * (first + last) * u.x + 0.5f * (low + high) * n.x),
        c.y + width * (0.5f * (first + last) * u.y + 0.5f * (low + high) * n.y)};
    std::fprintf(stderr, "far eye %d: moved onto the photo's eye, %g of its width, %g of its height\n", eye,
        static_cast<double>(scaleAlong), static_cast<double>(scaleAcross));
    for (int32_t block : {kEyePointBlocks[eye], kEyeOutlineBlocks[eye]}) {
        const int32_t count = static_cast<int32_t>(prm.blockCounts[block]);
        for (int32_t i = 0; i < count; ++i) {
            float* p = prm.blocks[block][i];
            const float a = (p[0] - c.x) * u.x + (p[1] - c.y) * u.y;
            const float b = (p[0] - c.x) * n.x + (p[1] - c.y) * n.y;
            p[0] = moved.x + scaleAlong * a * u.x + scaleAcross * b * n.x;
            p[1] = moved.y + scaleAlong * a * u.y + scaleAcross * b * n.y;
        }
    }
    return eye;
}

} // namespace engine
