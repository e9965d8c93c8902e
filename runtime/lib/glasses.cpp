#include "runtime/lib/glasses.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/detect/image_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/gl_backend.h"

// Layer texts, the face's anchors and the glasses' lenses. The hair and the
// beard layers are in hair_layers.cpp and beard_layers.cpp.

namespace runtime {

namespace {

// The jaw line is sampled this many times a segment (s = 0, 0.01, ..., 0.99).
constexpr int kJawSamplesPerSegment = 100;
// The chin is the mean of these two jaw points.
constexpr int kChinPoints[2] = {6, 7};
constexpr int kMouthAnchorPoints = 5;
constexpr float kAnchorYExtension = 1.1f;
// How far the face reaches beyond its features, whatever the jaw line says:
// its sides at the mouth's height at least kLeastSideBeyondMouth of the eye
// distance beyond the mouth's corner on their side, its chin below the
// mouth at most kMostChinDrop of the way from the eyes to the mouth (faces
// of the face set reach 0.66 on the median, 0.9 at most). A jaw line fitted
// into the mouth's corner or far below the chin squeezed a layer's mouth
// or stretched its chin over the neck.
constexpr float kLeastSideBeyondMouth = 0.3f;
constexpr float kMostChinDrop = 0.9f;

const char* skipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return p;
}

// Reads one number in the C format after optional white space; the text
// ends at its terminating zero.
template<typename T>
bool readNumber(const char*& p, T* value)
{
    p = skipSpace(p);
    const auto [end, error] = std::from_chars(p, p + std::strlen(p), *value);
    if (error != std::errc())
        return false;
    p = end;
    return true;
}

} // namespace

bool parseLayerText(const char* source, LayerText* text)
{
    if (!source)
        return false;
    const char* p = source;
    int32_t count = 0;
    if (!readNumber(p, &count) || count < kLayerControlPoints || count > kMaxLayerTextPoints)
        return false;
    Point2 points[kMaxLayerTextPoints];
    for (int32_t k = 0; k < count; ++k) {
        if (!readNumber(p, &points[k].x) || !readNumber(p, &points[k].y))
            return false;
    }
    text->count = count;
    std::copy(points, points + count, text->points);
    std::fill(text->points + count, text->points + kMaxLayerTextPoints, Point2{0.0f, 0.0f});
    return true;
}

void deriveLayerControl(const LayerText& text, LayerControl* control)
{
    const Point2* p = text.points;
    for (int k = 0; k < kLayerControlPoints; ++k) {
        control->x[k] = p[k].x;
        control->y[k] = p[k].y;
    }
    control->chinY = p[3].y;
    control->mouthY = (p[2].y + p[4].y) / 2.0f;
    control->eyeY = (p[1].y + p[5].y) / 2.0f;
    control->topY = p[0].y;
    control->centreX = (p[0].x + p[3].x) / 2.0f;
    control->leftMouthX = p[4].x;
    control->leftEyeX = p[5].x;
    control->rightMouthX = p[2].x;
    control->rightEyeX = p[1].x;
    control->hasFeatures = text.count >= kLayerControlPoints + 3;
    const Point2 none = {0.0f, 0.0f};
    control->rightEye = control->hasFeatures ? p[6] : none;
    control->leftEye = control->hasFeatures ? p[7] : none;
    control->mouth = control->hasFeatures ? p[8] : none;
}

Point2 levelledPoint(const FaceAnchors& a, Point2 p)
{
    // A level face's points stay exactly where they are.
    if (a.tiltSin == 0.0f)
        return p;
    const float dx = p.x - a.centreX, dy = p.y - a.eyeY;
    return {a.centreX + a.tiltCos * dx + a.tiltSin * dy, a.eyeY - a.tiltSin * dx + a.tiltCos * dy};
}

Point2 unlevelledPoint(const FaceAnchors& a, Point2 q)
{
    if (a.tiltSin == 0.0f)
        return q;
    const float dx = q.x - a.centreX, dy = q.y - a.eyeY;
    return {a.centreX + a.tiltCos * dx - a.tiltSin * dy, a.eyeY + a.tiltSin * dx + a.tiltCos * dy};
}

bool computeFaceAnchors(const FaceModel* face, FaceAnchors* anchors)
{
    const FaceChara& chara = face->chara;
    const CharaSegment& jaw = chara.segment[CHARA_FACE_OUTLINE];
    const CharaSegment& mouth = chara.segment[CHARA_MOUTH];
    const int32_t n = jaw.num;
    if (n <= kChinPoints[1] || n > kMaxLayerTextPoints || mouth.num < kMouthAnchorPoints ||
        mouth.num > kMaxLayerTextPoints)
        return false;

    FaceAnchors a{};
    a.eyeY = (chara.rEyeCentre.y + chara.lEyeCentre.y) / 2.0f;
    a.centreX = (chara.rEyeCentre.x + chara.lEyeCentre.x) / 2.0f;
    const float lineX = chara.rEyeCentre.x - chara.lEyeCentre.x, lineY = chara.rEyeCentre.y - chara.lEyeCentre.y;
    const float line = std::hypot(lineX, lineY);
    a.tiltCos = line > 0.0f ? lineX / line : 1.0f;
    a.tiltSin = line > 0.0f ? lineY / line : 0.0f;
    Point2 levelledJaw[kMaxLayerTextPoints];
    for (int32_t k = 0; k < n; ++k)
        levelledJaw[k] = levelledPoint(a, jaw.points[k]);
    a.chinY = (levelledJaw[kChinPoints[0]].y + levelledJaw[kChinPoints[1]].y) / 2.0f;
    float mouthSum = 0.0f;
    for (int k = 0; k < kMouthAnchorPoints; ++k)
        mouthSum += levelledPoint(a, mouth.points[k]).y;
    a.mouthY = mouthSum / static_cast<float>(kMouthAnchorPoints);
    a.rightEye = levelledPoint(a, chara.rEyeCentre);
    a.leftEye = levelledPoint(a, chara.lEyeCentre);
    a.mouth = levelledPoint(a, chara.mouthCentre);
    a.leftMouth = levelledPoint(a, mouth.points[0]);
    a.rightMouth = levelledPoint(a, mouth.points[mouth.num - 1]);
    a.xScale = 1.0f;
    a.yExtension = kAnchorYExtension;

    // The crossings in walking order: down through the eye height, down through
    // the mouth height, up through the mouth height, up through the eye height.
    float* crossings[4] = {&a.x1, &a.x2, &a.x3, &a.x4};
    const float heights[4] = {a.eyeY, a.mouthY, a.mouthY, a.eyeY};
    int found = 0;
    const float* points = &levelledJaw[0].x;
    for (int32_t i = 0; i < n && found < 4; ++i) {
        for (int k = 0; k < kJawSamplesPerSegment && found < 4; ++k) {
            float p[2];
            engine::catmullRomClosedPoint(n, 2, points, i, 0.01f * static_cast<float>(k), p);
            const bool crossed = found < 2 ? p[1] < heights[found] : p[1] > heights[found];
            if (crossed)
                *crossings[found++] = p[0];
        }
    }
    if (found < 4)
        return false;
    // The first two crossings lie on the side of the mouth corner whose x is
    // nearer (outward: away from the middle of the eyes).
    const float eyeDistance = std::hypot(a.rightEye.x - a.leftEye.x, a.rightEye.y - a.leftEye.y);
    const bool firstOnRight = std::abs(a.x1 - a.rightMouth.x) < std::abs(a.x1 - a.leftMouth.x);
    const auto beyond = [&a, eyeDistance](float x, float cornerX) {
        const float least = cornerX + std::copysign(kLeastSideBeyondMouth * eyeDistance, cornerX - a.centreX);
        return cornerX > a.centreX ? std::max(x, least) : std::min(x, least);
    };
    a.x2 = beyond(a.x2, (firstOnRight ? a.rightMouth : a.leftMouth).x);
    a.x3 = beyond(a.x3, (firstOnRight ? a.leftMouth : a.rightMouth).x);
    if (a.chinY < a.mouthY)
        a.chinY = std::max(a.chinY, a.mouthY - kMostChinDrop * (a.eyeY - a.mouthY));
    *anchors = a;
    return true;
}

// --- Glasses ---

void getLensVertPos(const Point2 outline[kLensOutlinePoints], int32_t side, float out[2 * kLensOutlinePoints])
{
    ZU_ASSERT(side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT);
    constexpr int kHalf = kLensOutlinePoints / 2;
    for (int k = 0; k < kLensOutlinePoints; ++k) {
        const bool top = k < kHalf;
        const int along = top ? k : k - kHalf;
        // The right lens keeps the top in order, the left one the bottom.
        const bool inOrder = top == (side == ZU_SIDE_RIGHT);
        const int source = (top ? 0 : kHalf) + (inOrder ? along : kHalf - 1 - along);
        out[2 * k] = outline[source].x;
        out[2 * k + 1] = outline[source].y;
    }
}

} // namespace runtime