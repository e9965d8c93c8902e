#include "engine/recognize/jaw_background_edge.h"

#include "engine/detect/image_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

constexpr float kCropScale = static_cast<float>(kCropSide512);
constexpr float kCropLast = static_cast<float>(kCropSide512 - 1);
// One step of the walks: a pixel of the 512 crop.
constexpr float kStep = 1.0f / kCropScale;

// The jaw points looked at: the sides from the top pair down past the mouth.
constexpr int32_t kSidePointsChecked[] = {0, 1, 2, 3, 4, 9, 10, 11};

struct Rgb {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
};

int32_t colourStep(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Rec. 601 luma times 1000.
int32_t luma(const Rgb& c)
{
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

// The colour of the crop at a crop-normalised point; false off the picture.
bool cropColour(const RecognitionState& s, float x, float y, Rgb* colour)
{
    const float px = kCropScale * x;
    const float py = kCropScale * y;
    if (!(px >= 0.0f && px <= kCropLast && py >= 0.0f && py <= kCropLast))
        return false;
    const uint32_t p = sampleRgbaBilinear(s.cropPacked512, px, py, kCropSide512, kCropSide512);
    if ((p >> 24) == 0)
        return false;
    *colour = {
        static_cast<int32_t>(p & 0xFF), static_cast<int32_t>((p >> 8) & 0xFF), static_cast<int32_t>((p >> 16) & 0xFF)};
    return true;
}

// The face's frame: eye line direction u (eye 1 to eye 0), the eyes'
// midpoint, the mouth and the eye distance, crop-normalised.
struct FaceFrame {
    float ux, uy;
    float midX, midY;
    float mouthX, mouthY;
    float eyeDistance;
};

// How far a point lies from the eye-mouth axis along the eye line.
float axisGap(const FaceFrame& f, float x, float y)
{
    // Down the face: perpendicular to the eye line, toward the mouth.
    float wx = -f.uy;
    float wy = f.ux;
    if ((f.mouthX - f.midX) * wx + (f.mouthY - f.midY) * wy < 0.0f) {
        wx = -wx;
        wy = -wy;
    }
    const float mouthDown = (f.mouthX - f.midX) * wx + (f.mouthY - f.midY) * wy;
    const float down = (x - f.midX) * wx + (y - f.midY) * wy;
    const float share = mouthDown > 0.0f ? down / mouthDown : 0.0f;
    const float ax = f.midX + share * (f.mouthX - f.midX);
    const float ay = f.midY + share * (f.mouthY - f.midY);
    return std::fabs((x - ax) * f.ux + (y - ay) * f.uy);
}

bool skinColour(const RecognitionState& s, const FaceFrame& f, Rgb* skin)
{
    const float cx = 0.5f * (f.midX + f.mouthX);
    const float cy = 0.5f * (f.midY + f.mouthY);
    const int32_t radius = static_cast<int32_t>(kEdgeSkinRadius * f.eyeDistance / kStep);
    int64_t sum[3] = {0, 0, 0};
    int32_t count = 0;
    for (int32_t j = -radius; j <= radius; ++j) {
        for (int32_t i = -radius; i <= radius; ++i) {
            Rgb c;
            if (i * i + j * j > radius * radius ||
                !cropColour(s, cx + kStep * static_cast<float>(i), cy + kStep * static_cast<float>(j), &c))
                continue;
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            ++count;
        }
    }
    if (count == 0)
        return false;
    *skin = {static_cast<int32_t>(sum[0] / count), static_cast<int32_t>(sum[1] / count),
        static_cast<int32_t>(sum[2] / count)};
    return true;
}

// The distance (in steps) from the jaw point p in to the face edge along
// -d, or 0 when the point does not lie on a plain background.
int32_t stepsToEdge(
    const RecognitionState& s, const FaceFrame& f, const Rgb& skin, const float p[2], float dx, float dy)
{
    // The background beyond the point: flat, and not the skin.
    const int32_t outside = static_cast<int32_t>(kEdgeBackgroundReach * f.eyeDistance / kStep);
    if (outside < 2)
        return 0;
    Rgb samples[kCropSide512];
    const int32_t n = std::min(outside, kCropSide512);
    int64_t sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const float t = kStep * static_cast<float>(i);
        if (!cropColour(s, p[0] + t * dx, p[1] + t * dy, &samples[i]))
            return 0;
        sum[0] += samples[i].r;
        sum[1] += samples[i].g;
        sum[2] += samples[i].b;
    }
    const Rgb background = {
        static_cast<int32_t>(sum[0] / n), static_cast<int32_t>(sum[1] / n), static_cast<int32_t>(sum[2] / n)};
    for (int32_t i = 0; i < n; ++i)
        if (colourStep(samples[i], background) > kEdgeFlatStep)
            return 0;
    if (colourStep(background, skin) < kEdgeSkinContrast || luma(background) <= luma(skin))
        return 0;

    // In from the point: the flat run, then a strong step.
    const float gap = axisGap(f, p[0], p[1]) - kEdgeAxisGap * f.eyeDistance;
    const int32_t reach = static_cast<int32_t>(std::min(kEdgeWalkReach * f.eyeDistance, gap) / kStep);
    const int32_t soft = static_cast<int32_t>(kEdgeSoftWidth * f.eyeDistance / kStep);
    for (int32_t i = 1; i <= reach; ++i) {
        Rgb c;
        const float t = kStep * static_cast<float>(i);
        if (!cropColour(s, p[0] - t * dx, p[1] - t * dy, &c))
            return 0;
        if (colourStep(c, background) <= kEdgeFlatStep)
            continue;
        for (int32_t j = i; j <= i + soft; ++j) {
            const float tj = kStep * static_cast<float>(j);
            if (!cropColour(s, p[0] - tj * dx, p[1] - tj * dy, &c))
                return 0;
            if (colourStep(c, background) >= kEdgeStrongStep)
                return i;
        }
        return 0;
    }
    return 0;
}

} // namespace

int32_t pullJawSidesOffBackground(const RecognitionState& s, float jaw[kJawPointCount][2])
{
    if (!s.cropPacked512)
        return 0;
    const float* e = s.cropEyePoints;
    const float ex = e[0] - e[2];
    const float ey = e[1] - e[3];
    const float eyeDistance = std::sqrt(ex * ex + ey * ey);
    if (!(eyeDistance > 0.0f) || !std::isfinite(eyeDistance))
        return 0;
    const float* mouth = s.prmBlocks[3][2];
    const FaceFrame f = {ex / eyeDistance, ey / eyeDistance, 0.5f * (e[0] + e[2]), 0.5f * (e[1] + e[3]), mouth[0],
        mouth[1], eyeDistance};
    if (!std::isfinite(f.mouthX) || !std::isfinite(f.mouthY))
        return 0;
    Rgb skin;
    if (!skinColour(s, f, &skin))
        return 0;

    int32_t moved = 0;
    for (const int32_t k : kSidePointsChecked) {
        float* p = jaw[k];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            continue;
        // Outward along the eye line, on the point's side of the face.
        const float along = (p[0] - f.midX) * f.ux + (p[1] - f.midY) * f.uy;
        const float dx = along >= 0.0f ? f.ux : -f.ux;
        const float dy = along >= 0.0f ? f.uy : -f.uy;
        const int32_t steps = stepsToEdge(s, f, skin, p, dx, dy);
        const float pull = kStep * static_cast<float>(steps);
        if (steps == 0 || pull < kEdgeMinPull * f.eyeDistance)
            continue;
        p[0] -= pull * dx;
        p[1] -= pull * dy;
        ++moved;
    }
    return moved;
}

} // namespace engine
