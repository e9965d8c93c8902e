#include "engine/recognize/jaw_background_edge.h"

#include "engine/detect/image_sample.h"
#include "engine/recognize/head_contour_band.h"
#include "engine/recognize/stage2_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The jaw points looked at: the sides from the top pair down past the mouth.
constexpr int32_t kSidePointsChecked[] = {0, 1, 2, 3, 4, 9, 10, 11};

// The picture the colours are read from: packed RGBA pixels, side x side,
// and where a point lands on it: pixel = origin + scale point. A step of the
// walks is one of its pixels.
struct EdgePicture {
    const uint32_t* pixels;
    int32_t side;
    float originX;
    float originY;
    float scale;
    // Transparent pixels lie off the picture (the crop marks them so).
    bool transparentIsOff;

    float step() const { return 1.0f / scale; }
};

struct Rgb {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
};

int32_t colourStep(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The mean of n colours (n > 0).
Rgb meanColour(const Rgb* colours, int32_t n)
{
    int64_t sum[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        sum[0] += colours[i].r;
        sum[1] += colours[i].g;
        sum[2] += colours[i].b;
    }
    return {static_cast<int32_t>(sum[0] / n), static_cast<int32_t>(sum[1] / n), static_cast<int32_t>(sum[2] / n)};
}

// Rec. 601 luma times 1000.
int32_t luma(const Rgb& c)
{
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

// The colour of the picture at a point; false off the picture.
bool pictureColour(const EdgePicture& picture, float x, float y, Rgb* colour)
{
    const float last = static_cast<float>(picture.side - 1);
    const float px = picture.originX + picture.scale * x;
    const float py = picture.originY + picture.scale * y;
    if (!(px >= 0.0f && px <= last && py >= 0.0f && py <= last))
        return false;
    const uint32_t p = sampleRgbaBilinear(picture.pixels, px, py, picture.side, picture.side);
    if (picture.transparentIsOff && (p >> 24) == 0)
        return false;
    *colour = {
        static_cast<int32_t>(p & 0xFF), static_cast<int32_t>((p >> 8) & 0xFF), static_cast<int32_t>((p >> 16) & 0xFF)};
    return true;
}

// The face's frame: eye line direction u (eye 1 to eye 0), the eyes'
// midpoint, the mouth and the eye distance, in the points' coordinates.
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

bool skinColour(const EdgePicture& pic, const FaceFrame& f, Rgb* skin)
{
    const float step = pic.step();
    const float cx = 0.5f * (f.midX + f.mouthX);
    const float cy = 0.5f * (f.midY + f.mouthY);
    const int32_t radius = static_cast<int32_t>(kEdgeSkinRadius * f.eyeDistance / step);
    int64_t sum[3] = {0, 0, 0};
    int32_t count = 0;
    for (int32_t j = -radius; j <= radius; ++j) {
        for (int32_t i = -radius; i <= radius; ++i) {
            Rgb c;
            if (i * i + j * j > radius * radius ||
                !pictureColour(pic, cx + step * static_cast<float>(i), cy + step * static_cast<float>(j), &c))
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

// The distance (in steps) from the point p in to the face edge along -d,
// or 0 when the point does not lie on a plain background.
int32_t stepsToEdge(const EdgePicture& pic, const FaceFrame& f, const Rgb& skin, const float p[2], float dx, float dy)
{
    const float step = pic.step();
    // The background beyond the point: flat, and not the skin.
    const int32_t outside = static_cast<int32_t>(kEdgeBackgroundReach * f.eyeDistance / step);
    if (outside < 2)
        return 0;
    Rgb samples[kCropSide512];
    const int32_t n = std::min(outside, kCropSide512);
    for (int32_t i = 0; i < n; ++i) {
        const float t = step * static_cast<float>(i);
        if (!pictureColour(pic, p[0] + t * dx, p[1] + t * dy, &samples[i]))
            return 0;
    }
    const Rgb background = meanColour(samples, n);
    for (int32_t i = 0; i < n; ++i)
        if (colourStep(samples[i], background) > kEdgeFlatStep)
            return 0;
    if (colourStep(background, skin) < kEdgeSkinContrast || luma(background) <= luma(skin))
        return 0;

    // In from the point: the flat run, then a strong step.
    const float gap = axisGap(f, p[0], p[1]) - kEdgeAxisGap * f.eyeDistance;
    const int32_t reach = static_cast<int32_t>(std::min(kEdgeWalkReach * f.eyeDistance, gap) / step);
    const int32_t soft = static_cast<int32_t>(kEdgeSoftWidth * f.eyeDistance / step);
    for (int32_t i = 1; i <= reach; ++i) {
        Rgb c;
        const float t = step * static_cast<float>(i);
        if (!pictureColour(pic, p[0] - t * dx, p[1] - t * dy, &c))
            return 0;
        if (colourStep(c, background) <= kEdgeFlatStep)
            continue;
        for (int32_t j = i; j <= i + soft; ++j) {
            const float tj = step * static_cast<float>(j);
            if (!pictureColour(pic, p[0] - tj * dx, p[1] - tj * dy, &c))
                return 0;
            if (colourStep(c, background) >= kEdgeStrongStep)
                return i;
        }
        return 0;
    }
    return 0;
}

// How a colour may differ from the skin's and still count as skin: its hue,
// as the shares of red and green in the colour, within `hue` of the skin's,
// and its light from `shade` to `glare` times the skin's.
struct SkinRange {
    float hue;
    float shade;
    float glare;
};

// No light is too much.
constexpr float kNoGlare = 1e9f;

bool likeSkin(const Rgb& c, const Rgb& skin, const SkinRange& range)
{
    const float skinSum = static_cast<float>(std::max(skin.r + skin.g + skin.b, 1));
    const float sum = static_cast<float>(std::max(c.r + c.g + c.b, 1));
    const float light = static_cast<float>(luma(c));
    return std::fabs(static_cast<float>(c.r) / sum - static_cast<float>(skin.r) / skinSum) <= range.hue &&
        std::fabs(static_cast<float>(c.g) / sum - static_cast<float>(skin.g) / skinSum) <= range.hue &&
        light >= range.shade * static_cast<float>(luma(skin)) && light <= range.glare * static_cast<float>(luma(skin));
}

// Whether a colour beside a turned head's profile is the face's: the skin's
// (within the profile's tolerances) or, lit otherwise than the patch the
// skin was read from, a warm colour of the skin's light (red over green over
// blue, red's share kProfileWarmth over blue's).
bool likeFace(const Rgb& c, const Rgb& skin)
{
    if (likeSkin(c, skin, {kProfileHueTolerance, kProfileShade, kProfileGlare}))
        return true;
    const float light = static_cast<float>(luma(c));
    const float skinLight = static_cast<float>(luma(skin));
    return c.r >= c.g && c.g >= c.b &&
        static_cast<float>(c.r - c.b) >= kProfileWarmth * static_cast<float>(std::max(c.r + c.g + c.b, 1)) &&
        light >= kProfileShade * skinLight && light <= kProfileGlare * skinLight;
}

// Whether the n colours are the skin's: at least kHeadPushSkinShare of them
// like it (its hue, as the shares of red and green in the colour, within
// kHeadPushHueTolerance, and at least kHeadPushShade of its light: skin in
// shadow, not hair), and no run of others longer than gap (an ear's fold).
bool skinAllTheWay(const Rgb* colours, int32_t n, const Rgb& skin, int32_t gap)
{
    if (n < 1 || skin.r + skin.g + skin.b <= 0)
        return false;
    int32_t like = 0;
    int32_t others = 0;
    for (int32_t i = 0; i < n; ++i) {
        const bool skinLike = likeSkin(colours[i], skin, {kHeadPushHueTolerance, kHeadPushShade, kNoGlare});
        others = skinLike ? 0 : others + 1;
        if (others > gap)
            return false;
        like += skinLike ? 1 : 0;
    }
    return static_cast<float>(like) >= kHeadPushSkinShare * static_cast<float>(n);
}

// The distance (in steps) from the point p out to the head's edge along d,
// or 0 when the point does not cut through the head short of a plain
// background: the colour just beyond it must carry on the colour just
// inside it (no visible edge there), a flat stretch of background (as
// stepsToEdge judges it) must begin within kHeadPushReach, behind a strong
// step, and what lies between must be skin (the ear, the cheek behind the
// fit): hair beside a face stays outside, as the fit left it.
int32_t stepsOutToEdge(
    const EdgePicture& pic, const FaceFrame& f, const Rgb& skin, const float p[2], float dx, float dy)
{
    const float step = pic.step();
    const int32_t flat = static_cast<int32_t>(kEdgeBackgroundReach * f.eyeDistance / step);
    const int32_t reach = static_cast<int32_t>(kHeadPushReach * f.eyeDistance / step);
    const int32_t local = static_cast<int32_t>(kHeadPushLocal * f.eyeDistance / step);
    const int32_t least = static_cast<int32_t>(std::ceil(kEdgeMinPull * f.eyeDistance / step));
    if (flat < 2 || local < 1 || reach <= least)
        return 0;
    // Out from the point as far as the picture goes.
    std::vector<Rgb> samples;
    samples.reserve(static_cast<size_t>(reach + flat));
    for (Rgb c; static_cast<int32_t>(samples.size()) < reach + flat;) {
        const float t = step * static_cast<float>(samples.size());
        if (!pictureColour(pic, p[0] + t * dx, p[1] + t * dy, &c))
            break;
        samples.push_back(c);
    }
    const int32_t taken = static_cast<int32_t>(samples.size());
    if (taken < local + flat)
        return 0;
    std::vector<Rgb> inside(static_cast<size_t>(local));
    for (int32_t i = 0; i < local; ++i) {
        const float t = step * static_cast<float>(i + 1);
        if (!pictureColour(pic, p[0] - t * dx, p[1] - t * dy, &inside[i]))
            return 0;
    }
    if (colourStep(meanColour(inside.data(), local), meanColour(samples.data(), local)) >= kEdgeSkinContrast)
        return 0;

    const int32_t soft = std::max(static_cast<int32_t>(kEdgeSoftWidth * f.eyeDistance / step), 1);
    for (int32_t i = 0; i < reach && i + flat <= taken; ++i) {
        const Rgb background = meanColour(&samples[i], flat);
        const bool plain = std::all_of(
            &samples[i], &samples[i] + flat, [&](const Rgb& c) { return colourStep(c, background) <= kEdgeFlatStep; });
        if (!plain || colourStep(background, skin) < kEdgeSkinContrast || luma(background) <= luma(skin))
            continue;
        if (i < least ||
            !skinAllTheWay(samples.data(), i, skin, static_cast<int32_t>(kHeadPushGap * f.eyeDistance / step)))
            return 0;
        for (int32_t j = std::max(i - soft, 0); j < i; ++j)
            if (colourStep(samples[j], background) >= kEdgeStrongStep)
                return i - 1;
        return 0;
    }
    return 0;
}

// The distance (in steps) from the point p in along -d to a turned head's
// profile, walking at most `reach` steps, or 0 when p lies on the face or
// no profile lies within the walk: the first sample of the face's colour
// (likeFace) with kProfileFaceShare of kProfileFaceRun behind it alike, and
// at most kProfileStrayShare of the way out to p so.
int32_t stepsToProfile(
    const EdgePicture& pic, const FaceFrame& f, const Rgb& skin, const float p[2], float dx, float dy, int32_t reach)
{
    const float step = pic.step();
    const int32_t run = std::max(static_cast<int32_t>(kProfileFaceRun * f.eyeDistance / step), 2);
    if (reach < 1)
        return 0;
    std::vector<uint8_t> face;
    face.reserve(static_cast<size_t>(reach + run));
    for (Rgb c; static_cast<int32_t>(face.size()) < reach + run;) {
        const float t = step * static_cast<float>(face.size());
        if (!pictureColour(pic, p[0] - t * dx, p[1] - t * dy, &c))
            break;
        face.push_back(likeFace(c, skin) ? 1 : 0);
    }
    const int32_t taken = static_cast<int32_t>(face.size());
    if (taken < run + 1 || face[0] != 0)
        return 0;
    int32_t strays = 0;
    for (int32_t i = 1; i <= reach && i + run <= taken; ++i) {
        if (face[i] != 0 && static_cast<float>(strays) <= kProfileStrayShare * static_cast<float>(i)) {
            int32_t alike = 0;
            for (int32_t j = i; j < i + run; ++j)
                alike += face[j];
            if (static_cast<float>(alike) >= kProfileFaceShare * static_cast<float>(run))
                return i;
        }
        strays += face[i];
    }
    return 0;
}

// Which way a point moves to the edge along the eye line: in, off a plain
// background beside the face, or out, to the end of the head it cuts.
enum class Way { In, Out };

// Moves p along the eye line, on its side of the face, to the face's or the
// head's edge, when stepsToEdge (in) or stepsOutToEdge (out) finds one;
// returns whether it moved.
bool moveToEdge(const EdgePicture& pic, const FaceFrame& f, const Rgb& skin, float p[2], Way way)
{
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
        return false;
    const float along = (p[0] - f.midX) * f.ux + (p[1] - f.midY) * f.uy;
    const float dx = along >= 0.0f ? f.ux : -f.ux;
    const float dy = along >= 0.0f ? f.uy : -f.uy;
    const int32_t steps =
        way == Way::In ? stepsToEdge(pic, f, skin, p, dx, dy) : stepsOutToEdge(pic, f, skin, p, dx, dy);
    const float move = pic.step() * static_cast<float>(steps);
    if (steps == 0 || move < kEdgeMinPull * f.eyeDistance)
        return false;
    const float sign = way == Way::In ? -1.0f : 1.0f;
    p[0] += sign * move * dx;
    p[1] += sign * move * dy;
    return true;
}

// The frame of eye 0 (ex0, ey0), eye 1 and the mouth; false when the eyes
// coincide or a value is not finite.
bool faceFrameOf(float ex0, float ey0, float ex1, float ey1, float mouthX, float mouthY, FaceFrame* f)
{
    const float ex = ex0 - ex1;
    const float ey = ey0 - ey1;
    const float eyeDistance = std::sqrt(ex * ex + ey * ey);
    if (!(eyeDistance > 0.0f) || !std::isfinite(eyeDistance) || !std::isfinite(mouthX) || !std::isfinite(mouthY))
        return false;
    *f = {ex / eyeDistance, ey / eyeDistance, 0.5f * (ex0 + ex1), 0.5f * (ey0 + ey1), mouthX, mouthY, eyeDistance};
    return true;
}

// How far down the face a point lies: 0 on the eye line, 1 at the mouth.
float shareDown(const FaceFrame& f, float x, float y)
{
    float wx = -f.uy;
    float wy = f.ux;
    const float mouthDown = (f.mouthX - f.midX) * wx + (f.mouthY - f.midY) * wy;
    if (mouthDown < 0.0f) {
        wx = -wx;
        wy = -wy;
    }
    const float down = (x - f.midX) * wx + (y - f.midY) * wy;
    return mouthDown != 0.0f ? down / std::fabs(mouthDown) : 0.0f;
}

// Limits the moves of the head contour's points (shift, along the eye line)
// so that none comes nearer than kEyeClearance beyond the farther corner of
// the eyes on its side, in the rows of the eyes: the drawn eyes lie behind
// the face, and where its soft edge crossed them they would show beside the
// head. The clearance narrows over the rows above and below as an ellipse.
void keepClearOfTheEyes(const Stage2Values& stage2, const FaceFrame& f, int32_t n, const float* points, float* shift)
{
    // The farthest eye point along the eye line on either side of the midpoint.
    float reach[2] = {0.0f, 0.0f}; // the side of -u, the side of +u
    for (const int32_t block : {kHeadEye0Block, kHeadEye1Block}) {
        for (int32_t k = 0; k < kEyeShapePoints; ++k) {
            const float* q = stage2.blocks[block][k];
            const float along = (q[0] - f.midX) * f.ux + (q[1] - f.midY) * f.uy;
            reach[0] = std::max(reach[0], -along);
            reach[1] = std::max(reach[1], along);
        }
    }
    const float height = kEyeClearanceHeight * f.eyeDistance;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = points + 2 * i;
        float* d = shift + 2 * i;
        const float across = (p[0] - f.midX) * -f.uy + (p[1] - f.midY) * f.ux;
        if (std::fabs(across) >= height || (d[0] == 0.0f && d[1] == 0.0f))
            continue;
        const float along = (p[0] - f.midX) * f.ux + (p[1] - f.midY) * f.uy;
        const float sign = along >= 0.0f ? 1.0f : -1.0f;
        const float rise = across / height;
        const float clear =
            reach[along >= 0.0f ? 1 : 0] + kEyeClearance * f.eyeDistance * std::sqrt(1.0f - rise * rise);
        const float moved = sign * (along + d[0] * f.ux + d[1] * f.uy);
        const float least = std::min(clear, sign * along);
        if (moved < least) {
            d[0] += sign * (least - moved) * f.ux;
            d[1] += sign * (least - moved) * f.uy;
        }
    }
}

// The eye and mouth points: the eyes' two blocks and the mouth's, with the
// number of points each holds.
struct FeaturePoints {
    const float (*blocks)[kPrmBlockPoints][2];
    int32_t counts[3];
};

// How far the eye and mouth points beside a point reach along the eye line
// on its side (sign +1: the side of +u): the farthest of those within
// kProfileFeatureRows of its row, 0 when none is.
float featureReach(const FeaturePoints& features, const FaceFrame& f, const float p[2], float sign)
{
    const float rows = kProfileFeatureRows * f.eyeDistance;
    const float row = (p[0] - f.midX) * -f.uy + (p[1] - f.midY) * f.ux;
    float farthest = 0.0f;
    for (int32_t b = 0; b < 3; ++b) {
        const int32_t count = std::clamp(features.counts[b], 0, kPrmBlockPoints);
        for (int32_t k = 0; k < count; ++k) {
            const float* q = features.blocks[kHeadEye0Block + b][k];
            if (!std::isfinite(q[0]) || !std::isfinite(q[1]) ||
                std::fabs((q[0] - f.midX) * -f.uy + (q[1] - f.midY) * f.ux - row) > rows)
                continue;
            farthest = std::max(farthest, sign * ((q[0] - f.midX) * f.ux + (q[1] - f.midY) * f.uy));
        }
    }
    return farthest;
}

// The side of the face a turned head's far side lies on (+1: the side of
// +u, -1 the other), or 0 when the mouth lies less than kProfileTurn off the
// eyes' midpoint.
float farSideOf(const FaceFrame& f)
{
    const float turn = (f.mouthX - f.midX) * f.ux + (f.mouthY - f.midY) * f.uy;
    if (!(std::fabs(turn) >= kProfileTurn * f.eyeDistance))
        return 0.0f;
    return turn > 0.0f ? 1.0f : -1.0f;
}

// How far p, on the far side `sign` of a turned head, lies out beyond the
// profile along the eye line (stepsToProfile, in steps), walking never
// nearer the eye-mouth axis than kProfileAxisGap nor nearer than
// kProfileFeatureGap beyond the eyes and the mouth beside it; 0 when the
// walk finds no profile or it lies less than kEdgeMinPull in.
int32_t stepsInToProfile(const EdgePicture& pic, const FaceFrame& f, const Rgb& skin, const FeaturePoints& features,
    float sign, const float p[2])
{
    const float along = sign * ((p[0] - f.midX) * f.ux + (p[1] - f.midY) * f.uy);
    if (sign == 0.0f || !std::isfinite(along) || along <= 0.0f)
        return 0;
    const float step = pic.step();
    const float room =
        std::min({kEdgeWalkReach * f.eyeDistance, axisGap(f, p[0], p[1]) - kProfileAxisGap * f.eyeDistance,
            along - featureReach(features, f, p, sign) - kProfileFeatureGap * f.eyeDistance});
    const int32_t steps = stepsToProfile(pic, f, skin, p, sign * f.ux, sign * f.uy, static_cast<int32_t>(room / step));
    return step * static_cast<float>(steps) < kEdgeMinPull * f.eyeDistance ? 0 : steps;
}

// The far side of a turned head: each jaw point there, not yet moved, where
// the jaw runs within 45 degrees of across the eye line, moves in to the
// profile (stepsInToProfile), when at least kProfileAgreeing points find it
// and their moves differ by at most kProfileAgreement (eye distances): a
// lone find, or finds that disagree, is the walk passing a nose or hair of
// the skin's colour, and the side stays as fitted.
// returns: how many points moved.
int32_t pullFarSideToProfile(const PrmBlocks& prm, const EdgePicture& pic, const FaceFrame& f, const Rgb& skin,
    float jaw[kJawPointCount][2], const bool pulled[kJawPointCount])
{
    const float sign = farSideOf(f);
    if (sign == 0.0f)
        return 0;
    const FeaturePoints features{prm.blocks,
        {static_cast<int32_t>(prm.blockCounts[kHeadEye0Block]), static_cast<int32_t>(prm.blockCounts[kHeadEye1Block]),
            static_cast<int32_t>(prm.blockCounts[kHeadMouthBlock])}};
    int32_t steps[kJawPointCount] = {};
    int32_t found = 0;
    int32_t least = 0;
    int32_t most = 0;
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const float* a = jaw[(k + kJawPointCount - 1) % kJawPointCount];
        const float* b = jaw[(k + 1) % kJawPointCount];
        const float tx = b[0] - a[0];
        const float ty = b[1] - a[1];
        if (pulled[k] || std::fabs(tx * f.ux + ty * f.uy) > kHeadSideSlope * std::hypot(tx, ty))
            continue;
        steps[k] = stepsInToProfile(pic, f, skin, features, sign, jaw[k]);
        if (steps[k] == 0)
            continue;
        least = found == 0 ? steps[k] : std::min(least, steps[k]);
        most = std::max(most, steps[k]);
        ++found;
    }
    const float step = pic.step();
    if (found < kProfileAgreeing || step * static_cast<float>(most - least) > kProfileAgreement * f.eyeDistance)
        return 0;
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const float move = step * static_cast<float>(steps[k]);
        jaw[k][0] -= move * sign * f.ux;
        jaw[k][1] -= move * sign * f.uy;
    }
    return found;
}

} // namespace

int32_t pullJawSidesOffBackground(const JawInputs& s, float jaw[kJawPointCount][2])
{
    if (!s.crop.packed512)
        return 0;
    const EdgePicture pic = {s.crop.packed512.get(), kCropSide512, 0.0f, 0.0f, static_cast<float>(kCropSide512), true};
    const std::array<float, 4> e = coordinates(s.face.cropEyes);
    const float* mouth = s.prm.blocks[3][2];
    FaceFrame f;
    Rgb skin;
    if (!faceFrameOf(e[0], e[1], e[2], e[3], mouth[0], mouth[1], &f) || !skinColour(pic, f, &skin))
        return 0;
    int32_t moved = 0;
    bool pulled[kJawPointCount] = {};
    for (const int32_t k : kSidePointsChecked) {
        pulled[k] = moveToEdge(pic, f, skin, jaw[k], Way::In);
        moved += pulled[k] ? 1 : 0;
    }
    return moved + pullFarSideToProfile(s.prm, pic, f, skin, jaw, pulled);
}

int32_t pullHeadSidesOffBackground(const HeadContourInputs& in, const HeadOutline& head, int32_t n, float* points)
{
    if (!in.work.pixels)
        return 0;
    // The stage-2 image's sampling of the work image: a stage-2 point lands
    // on work pixel origin + (side step) point.
    const Stage2Sampling sampling = stage2Sampling(in.prm.contourBottom, in.prm.contourTop);
    if (!(sampling.step > 0.0f))
        return 0;
    const EdgePicture pic = {in.work.pixels.get(), kWorkSide, static_cast<float>(sampling.originX),
        static_cast<float>(sampling.originY), static_cast<float>(kWorkSide) * sampling.step, false};
    const float* a = head.anchorPoints;
    FaceFrame f;
    Rgb skin;
    if (!faceFrameOf(a[0], a[2], a[1], a[3], a[4], a[5], &f) || !skinColour(pic, f, &skin))
        return 0;
    // Each point's own move: where the contour runs down the side of the
    // head (within 45 degrees of across the eye line), so that the walk along
    // the eye line crosses it.
    std::vector<float> shift(2 * static_cast<size_t>(n), 0.0f);
    std::vector<float> arc(static_cast<size_t>(n), 0.0f);
    std::vector<int32_t> own;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = points + 2 * i;
        if (i > 0)
            arc[i] = arc[i - 1] + std::hypot(p[0] - p[-2], p[1] - p[-1]);
        const float* a = points + 2 * std::max(i - 1, 0);
        const float* b = points + 2 * std::min(i + 1, n - 1);
        const float tx = b[0] - a[0];
        const float ty = b[1] - a[1];
        const bool acrossEyeLine = std::fabs(tx * f.ux + ty * f.uy) <= kHeadSideSlope * std::hypot(tx, ty);
        const float down = shareDown(f, p[0], p[1]);
        float q[2] = {p[0], p[1]};
        if (acrossEyeLine && down >= kHeadSideTop && down <= kHeadSideBottom &&
            (moveToEdge(pic, f, skin, q, Way::In) || moveToEdge(pic, f, skin, q, Way::Out))) {
            shift[2 * i] = q[0] - p[0];
            shift[2 * i + 1] = q[1] - p[1];
            own.push_back(i);
        }
    }

    // Runs: moved points at most kHeadShiftBridge apart along the contour
    // make one run, and the points between them follow (a sample on a wisp
    // of hair or on the picture's noise). A run shorter than kHeadRunLength
    // is a patch of flat colour, not a side of the head: it stays.
    const float bridge = kHeadShiftBridge * f.eyeDistance;
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (size_t k = 0; k < own.size();) {
        size_t last = k;
        while (last + 1 < own.size() && arc[own[last + 1]] - arc[own[last]] <= bridge)
            ++last;
        const int32_t first = own[k];
        const int32_t end = own[last];
        if (arc[end] - arc[first] >= kHeadRunLength * f.eyeDistance) {
            runs.emplace_back(first, end);
            for (size_t j = k; j < last; ++j) {
                const int32_t from = own[j];
                const int32_t to = own[j + 1];
                for (int32_t i = from + 1; i < to; ++i) {
                    const float t = (arc[i] - arc[from]) / (arc[to] - arc[from]);
                    for (int32_t c = 0; c < 2; ++c)
                        shift[2 * i + c] = (1.0f - t) * shift[2 * from + c] + t * shift[2 * to + c];
                }
            }
        } else {
            for (size_t j = k; j <= last; ++j)
                shift[2 * own[j]] = shift[2 * own[j] + 1] = 0.0f;
        }
        k = last + 1;
    }
    if (runs.empty())
        return 0;

    // Beyond a run's ends the move fades out over kHeadShiftFade, then every
    // move is averaged with its neighbours', so that the contour stays one
    // smooth line.
    const float fade = kHeadShiftFade * f.eyeDistance;
    for (size_t r = 0; r < runs.size(); ++r) {
        const int32_t lower = r > 0 ? runs[r - 1].second : -1;
        const int32_t upper = r + 1 < runs.size() ? runs[r + 1].first : n;
        for (int32_t i = runs[r].first - 1; i > lower && arc[runs[r].first] - arc[i] < fade; --i) {
            const float weight = 1.0f - (arc[runs[r].first] - arc[i]) / fade;
            for (int32_t c = 0; c < 2; ++c) {
                float& v = shift[2 * i + c];
                const float faded = weight * shift[2 * runs[r].first + c];
                v = std::fabs(faded) > std::fabs(v) ? faded : v;
            }
        }
        for (int32_t i = runs[r].second + 1; i < upper && arc[i] - arc[runs[r].second] < fade; ++i) {
            const float weight = 1.0f - (arc[i] - arc[runs[r].second]) / fade;
            for (int32_t c = 0; c < 2; ++c) {
                float& v = shift[2 * i + c];
                const float faded = weight * shift[2 * runs[r].second + c];
                v = std::fabs(faded) > std::fabs(v) ? faded : v;
            }
        }
    }
    keepClearOfTheEyes(in.stage2, f, n, points, shift.data());
    for (int32_t i = 0; i < n; ++i) {
        const int32_t from = std::max(i - kHeadShiftSmoothing, 0);
        const int32_t to = std::min(i + kHeadShiftSmoothing, n - 1);
        for (int32_t c = 0; c < 2; ++c) {
            float sum = 0.0f;
            for (int32_t j = from; j <= to; ++j)
                sum += shift[2 * j + c];
            points[2 * i + c] += sum / static_cast<float>(to - from + 1);
        }
    }
    int32_t moved = 0;
    for (const auto& run : runs)
        moved += run.second - run.first + 1;
    return moved;
}

} // namespace engine
