#include "runtime/lib/expression_deform.h"

#include <algorithm>
#include <cmath>

#include "runtime/lib/eye_contour.h"
#include "runtime/lib/eye_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"

namespace runtime {

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr int kKeysPerExpression = 16;
// Spread of a control point's Gaussian, in its normalised radii.
constexpr float kGaussianSpread = 0.0032f;
// The eye's grid follows 0.3 of the look target, at most 0.4 of that at the
// eye's centre, out to a tenth of the pupil point's radii (26 eye sizes).
constexpr float kPupilFollow = 0.3f;
constexpr float kPupilRadiusPerEyeSize = 26.0f;
constexpr float kPupilWeight = 0.4f;
constexpr float kPupilReach = 10.0f;
constexpr float kPupilReachSquaredMargin = 1.01f / (kPupilReach * kPupilReach);
constexpr int32_t kPupilKind = 1; // moves buffer 0

struct KeyOffset {
    float across, along;
};

// A used control point carried onto the face once, for the whole grid.
struct PlacedKey {
    int32_t kind;
    float ux, uy;     // centre on this face
    float sx, sy;     // scale of this face's rectangle against the table's
    float cosA, sinA; // axis
    float dx, dy;
    float fx, fy;

    // A grid position in the point's own frame: across its axis and along it.
    KeyOffset offset(float px, float py) const
    {
        const float ex = px - ux;
        const float ey = py - uy;
        return {ex * cosA + ey * sinA, ey * cosA - ex * sinA};
    }
    // The point's Gaussian at `o`, and its two factors: across at `across`
    // and along at `along`.
    float weight(KeyOffset o) const
    {
        const float u = o.across / fx / sx;
        const float v = o.along / fy / sy;
        return std::exp(-(u * u + v * v) / kGaussianSpread);
    }
    float acrossFactor(float across) const
    {
        const float u = across / fx / sx;
        return std::exp(-u * u / kGaussianSpread);
    }
    float alongFactor(float along) const
    {
        const float v = along / fy / sy;
        return std::exp(-v * v / kGaussianSpread);
    }
};

PlacedKey placeKey(const ExpressionKey& key, const EyeMouthRect* animRect, const EyeMouthRect* faceRect)
{
    const ExpressionKey* ctrlPoint = &key;
    ZU_ASSERT(ctrlPoint->fx > 0.0f);
    ZU_ASSERT(ctrlPoint->fy > 0.0f);
    const Point2 centre = {key.x, key.y};
    Point2 onFace, scale;
    convPoint(animRect, faceRect, &centre, &onFace, &scale);
    const float angle = key.angle * kDegreesToRadians;
    // The displacement follows the face's size as the reach does: a face
    // twice the table's opens its mouth twice as far, in proportion, and
    // so holds teeth items, which are scaled with the face. Unscaled, a
    // face filling the photo barely parted its lips over large teeth.
    return {key.kind, onFace.x, onFace.y, scale.x, scale.y, std::cos(angle), std::sin(angle), key.dx * scale.x,
        key.dy * scale.y, key.fx, key.fy};
}

// A lens in front of an eye moves as one piece within kLensCore eye widths
// of the eye's middle, blending into the face's own movement out to
// kLensReach.
constexpr float kLensCore = 0.75f;
constexpr float kLensReach = 1.1f;

bool onGridBorder(int32_t row, int32_t column)
{
    return row == 0 || row == faceGrid.rows || column == 0 || column == faceGrid.columns;
}

// A drop of the chin swings the jaw about the ears: a point of the jaw drops
// with the chin by how far it lies in front of the hinge, all of it at the
// chin, less toward the jaw's corners, none at the ears. kJawSamples
// positions across each side of the chin hold the jaw line.
constexpr int kJawSamples = 32;
constexpr int32_t kOutlineCapacity = static_cast<int32_t>(sizeof(CharaSegment::points) / sizeof(Point2));
// A drop point takes the jaw along when its bell still holds this share at
// the chin below it (a point on the lower lip alone does not).
constexpr float kChinReach = 0.5f;
constexpr float kChinBelowMouth = 0.55f;

// The face outline's lower edge as a drop point sees it, in a frame level
// with the eyes: how high the jaw line rises above the chin below the
// point's centre, at positions across each side out to the face's sides at
// the mouth's height, where the jaw meets the ears.
class JawLine {
public:
    // False when the outline does not reach the mouth's height on both
    // sides of the point.
    bool build(const CharaSegment& outline, const PlacedKey& key, float mouthAlong)
    {
        m_count = std::min(outline.num, kOutlineCapacity);
        if (m_count < 3)
            return false;
        for (int32_t k = 0; k < m_count; ++k)
            m_points[k] = key.offset(outline.points[k].x, outline.points[k].y);
        // The sides: the outermost crossings of the mouth's height.
        m_side[0] = m_side[1] = 0.0f;
        forEachCrossing(&KeyOffset::along, mouthAlong, [&](float across) {
            m_side[0] = std::min(m_side[0], across);
            m_side[1] = std::max(m_side[1], across);
        });
        if (!(m_side[0] < 0.0f && m_side[1] > 0.0f))
            return false;
        if (!lowest(0.0f, &m_chin) || !(m_chin < mouthAlong))
            return false;
        for (int side = 0; side < 2; ++side) {
            float rise = 0.0f;
            for (int i = 0; i <= kJawSamples; ++i) {
                float along = 0.0f;
                if (lowest(m_side[side] * static_cast<float>(i) / kJawSamples, &along))
                    rise = std::clamp(along - m_chin, rise, mouthAlong - m_chin);
                m_rise[side][i] = rise;
            }
        }
        return true;
    }

    // The share of the chin's drop that the swing gives at `across`: how far
    // in front of the hinge the jaw lies there, on a jaw curved as a parabola
    // seen from above.
    float swing(float across) const
    {
        const float t = across / m_side[across < 0.0f ? 0 : 1];
        return t < 1.0f ? 1.0f - t * t : 0.0f;
    }

    // How far the jaw line lies above the chin, at `across`.
    float rise(float across) const
    {
        const int side = across < 0.0f ? 0 : 1;
        const float at = std::min(across / m_side[side], 1.0f) * kJawSamples;
        const int i = std::min(static_cast<int>(at), kJawSamples - 1);
        const float f = at - static_cast<float>(i);
        return m_rise[side][i] + f * (m_rise[side][i + 1] - m_rise[side][i]);
    }

private:
    // The lowest crossing of the outline at `across`; false without one.
    bool lowest(float across, float* along) const
    {
        bool found = false;
        forEachCrossing(&KeyOffset::across, across, [&](float crossing) {
            if (!found || crossing < *along)
                *along = crossing;
            found = true;
        });
        return found;
    }

    // Hands `take` the other coordinate of every place where the outline
    // crosses `line` (one of the two coordinates) = `at`.
    template<typename Take>
    void forEachCrossing(float KeyOffset::*line, float at, Take take) const
    {
        float KeyOffset::*other = line == &KeyOffset::across ? &KeyOffset::along : &KeyOffset::across;
        for (int32_t k = 0; k < m_count; ++k) {
            const KeyOffset a = m_points[k], b = m_points[(k + 1) % m_count];
            if ((a.*line - at) * (b.*line - at) > 0.0f || a.*line == b.*line)
                continue;
            const float t = (at - a.*line) / (b.*line - a.*line);
            take(a.*other + t * (b.*other - a.*other));
        }
    }

    KeyOffset m_points[kOutlineCapacity];
    int32_t m_count = 0;
    float m_chin = 0.0f;
    float m_side[2] = {};
    float m_rise[2][kJawSamples + 1] = {};
};

// Whether the table's point drops the chin: it moves the face or the mouth
// down (more down than sideways), from below the mouth's corners near the
// face's middle, and its bell still holds kChinReach at the table's chin
// (kChinBelowMouth eye distances below the mouth). Decided on the table
// alone, so that on every face the points that move the face and the mouth
// patch over the chin swing together.
bool dropsChin(const ExpressionKey& key, const EyeMouthRect& animRect)
{
    const float mouthY = 0.5f * (animRect.rBtm.y + animRect.lBtm.y);
    const float middleX = 0.25f * (animRect.rTop.x + animRect.lTop.x + animRect.rBtm.x + animRect.lBtm.x);
    const float eyeDistance = std::abs(animRect.rTop.x - animRect.lTop.x);
    const float toChin = (key.y - (mouthY - kChinBelowMouth * eyeDistance)) / key.fy;
    return (key.kind & 3) != 0 && key.y < mouthY && std::abs(key.x - middleX) <= 0.25f * eyeDistance && key.dy < 0.0f &&
        std::abs(key.dx) <= 0.5f * -key.dy && std::exp(-toChin * toChin / kGaussianSpread) >= kChinReach;
}

// Writes the rest grid plus the gain-weighted pairs of the listed expressions
// into the first `bufferCount` vertex buffers.
template<int bufferCount>
void addExpressionFields(FaceModel* face, const float* gains, const int32_t* active, int32_t activeCount)
{
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    float* const* fields = face->expressions.deltas;
    float* const* buffers = face->vertices.buffers;
    int32_t v = 0;
    for (int32_t i = 0; i <= rows; ++i) {
        const float py = faceGrid.rowPositions[i];
        for (int32_t j = 0; j <= columns; ++j, ++v) {
            const float px = faceGrid.columnPositions[j];
            float sum[2 * bufferCount];
            for (int b = 0; b < bufferCount; ++b) {
                sum[2 * b] = px;
                sum[2 * b + 1] = py;
            }
            for (int32_t a = 0; a < activeCount; ++a) {
                const int32_t e = active[a];
                const float gain = gains[e];
                const float* pairs = fields[e] + static_cast<size_t>(v) * kDeltaFloatsPerVertex;
                for (int k = 0; k < 2 * bufferCount; ++k)
                    sum[k] += gain * pairs[k];
            }
            for (int b = 0; b < bufferCount; ++b) {
                float* vertex = buffers[b] + 3 * static_cast<size_t>(v);
                vertex[0] = sum[2 * b];
                vertex[1] = sum[2 * b + 1];
            }
        }
    }
}

// Pushes buffer 0's interior vertices toward where each eye looks; the
// weights are taken at the rest positions.
void applyPupilShift(FaceModel* face)
{
    // Photo eyes look as far as they are drawn looking.
    EyeLookTarget looks[2] = {face->motion.eyeLook[ZU_SIDE_RIGHT], face->motion.eyeLook[ZU_SIDE_LEFT]};
    if (face->modelFlags & 1) {
        for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT})
            looks[side] = photoEyeLook(face, side, &face->motion.eyeLook[side].x);
    }
    ExpressionKey right, left;
    calcPupEffectParam(&face->chara.segment[CHARA_EYE_RIGHT], &looks[ZU_SIDE_RIGHT], &right, face->chara.rEyeSize);
    calcPupEffectParam(&face->chara.segment[CHARA_EYE_LEFT], &looks[ZU_SIDE_LEFT], &left, face->chara.lEyeSize);
    // Behind glasses the lens and its rim stay put while the eye looks
    // round: only the iris moves, in its opening.
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        if (face->lidUnderLens[side]) {
            ExpressionKey& key = side == ZU_SIDE_RIGHT ? right : left;
            key.dx = 0.0f;
            key.dy = 0.0f;
        }
    }
    const int32_t columns = faceGrid.columns;
    float* buffer = face->vertices.buffers[0];
    for (int32_t i = 1; i < faceGrid.rows; ++i) {
        const float py = faceGrid.rowPositions[i];
        for (int32_t j = 1; j < columns; ++j) {
            const float px = faceGrid.columnPositions[j];
            float* vertex = buffer + 3 * static_cast<size_t>(i * (columns + 1) + j);
            for (const ExpressionKey* eye : {&right, &left}) {
                const float weight = calcPupEffectFactor(eye, px, py);
                vertex[0] += weight * eye->dx;
                vertex[1] += weight * eye->dy;
            }
        }
    }
}

} // namespace

void calcExprGain(const float* weights, const ExpressionRecord* records, int32_t count, float* gains, float* jawDrop)
{
    float drop = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t iType = records[i].interpolation;
        ZU_ASSERT(iType >= INTERPOLATE_OFF && iType <= INTERPOLATE_NORMAL);
        const float gain = iType == INTERPOLATE_OFF ? weights[i] : easeInOut(weights[i]);
        gains[i] = gain;
        drop += gain * records[i].gainScale;
    }
    *jawDrop = drop;
}

void calcFactor(
    const ExpressionRecord* record, const EyeMouthRect* animRect, const EyeMouthRect* faceRect, float* field)
{
    ZU_ASSERT(record != NULL && field != NULL);
    // The mapping onto this face does not depend on the vertex.
    PlacedKey placed[kKeysPerExpression];
    int placedCount = 0;
    for (const ExpressionKey& key : record->keys) {
        if (key.kind != 0)
            placed[placedCount++] = placeKey(key, animRect, faceRect);
    }

    float* pairs = field;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        const float py = faceGrid.rowPositions[i];
        for (int32_t j = 0; j <= faceGrid.columns; ++j, pairs += kDeltaFloatsPerVertex) {
            const float px = faceGrid.columnPositions[j];
            std::fill(pairs, pairs + 4, 0.0f);
            for (int k = 0; k < placedCount; ++k) {
                const PlacedKey& p = placed[k];
                const float w = p.weight(p.offset(px, py));
                for (int b = 0; b < kVertexBufferCount; ++b) {
                    if (p.kind & (1 << b)) {
                        pairs[2 * b] += w * p.dx;
                        pairs[2 * b + 1] += w * p.dy;
                    }
                }
            }
            // The frame of the grid stays put for the face and the mouth.
            if (onGridBorder(i, j))
                std::fill(pairs, pairs + 4, 0.0f);
        }
    }
}

void keepLensesWhole(const FaceModel* face, float* field)
{
    ZU_ASSERT(face != NULL && field != NULL);
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT}) {
        if (!face->lidUnderLens[side])
            continue;
        const EyeContour eye = eyeContourOf(face->chara, side);
        const Point2 first = eye.upper[0], last = eye.upper[eye.n - 1];
        const float width = std::max(std::hypot(last.x - first.x, last.y - first.y), 1e-6f);
        const Point2 middle = eye.between(eye.n / 2, 0.5f);
        // How much of the lens's one movement a vertex takes: all of it
        // within kLensCore eye widths of the eye's middle, none beyond
        // kLensReach.
        const auto share = [&](int32_t i, int32_t j) {
            const float d = std::hypot(faceGrid.columnPositions[j] - middle.x, faceGrid.rowPositions[i] - middle.y);
            const float t = std::clamp((d / width - kLensCore) / (kLensReach - kLensCore), 0.0f, 1.0f);
            return 1.0f - t * t * (3.0f - 2.0f * t);
        };
        float sum[2] = {0.0f, 0.0f}, weight = 0.0f;
        for (int32_t i = 0; i <= faceGrid.rows; ++i)
            for (int32_t j = 0; j <= faceGrid.columns; ++j) {
                const float w = share(i, j);
                const float* pair = field + static_cast<size_t>(i * (faceGrid.columns + 1) + j) * kDeltaFloatsPerVertex;
                sum[0] += w * pair[0];
                sum[1] += w * pair[1];
                weight += w;
            }
        if (weight <= 0.0f)
            continue;
        const float mean[2] = {sum[0] / weight, sum[1] / weight};
        for (int32_t i = 0; i <= faceGrid.rows; ++i)
            for (int32_t j = 0; j <= faceGrid.columns; ++j) {
                const float w = share(i, j);
                float* pair = field + static_cast<size_t>(i * (faceGrid.columns + 1) + j) * kDeltaFloatsPerVertex;
                pair[0] += w * (mean[0] - pair[0]);
                pair[1] += w * (mean[1] - pair[1]);
            }
    }
}

void swingJawAboutEars(const FaceModel* face, const ExpressionRecord* record, float* field)
{
    ZU_ASSERT(face != NULL && record != NULL && field != NULL);
    const CharaSegment& outline = face->chara.segment[CHARA_FACE_OUTLINE];
    const Point2 mouth = face->chara.mouthCentre;
    // The jaw swings in the face's own frame: across along the eye line.
    const float eyeX = face->chara.rEyeCentre.x - face->chara.lEyeCentre.x;
    const float eyeY = face->chara.rEyeCentre.y - face->chara.lEyeCentre.y;
    const float eyeDistance = std::hypot(eyeX, eyeY);
    if (!(eyeDistance > 0.0f))
        return;
    for (const ExpressionKey& key : record->keys) {
        if (key.kind == 0 || !dropsChin(key, face->animRect))
            continue;
        const PlacedKey p = placeKey(key, &face->animRect, &face->faceRect);
        PlacedKey level = p;
        level.cosA = eyeX / eyeDistance;
        level.sinA = eyeY / eyeDistance;
        JawLine jaw;
        if (!jaw.build(outline, level, level.offset(mouth.x, mouth.y).along))
            continue;
        float* pairs = field;
        for (int32_t i = 0; i <= faceGrid.rows; ++i) {
            const float py = faceGrid.rowPositions[i];
            for (int32_t j = 0; j <= faceGrid.columns; ++j, pairs += kDeltaFloatsPerVertex) {
                const float px = faceGrid.columnPositions[j];
                const KeyOffset o = level.offset(px, py);
                // The bell bends up along the jaw line, and across it the
                // drop fades as the swing does rather than as the bell alone.
                const float across = 1.0f - (1.0f - p.acrossFactor(o.across)) * (1.0f - jaw.swing(o.across));
                const float change = across * p.alongFactor(o.along - jaw.rise(o.across)) - p.weight(p.offset(px, py));
                for (int b = 0; b < kVertexBufferCount; ++b) {
                    if ((p.kind & (1 << b)) && !(b < 2 && onGridBorder(i, j))) {
                        pairs[2 * b] += change * p.dx;
                        pairs[2 * b + 1] += change * p.dy;
                    }
                }
            }
        }
    }
}

void calcPupEffectParam(const CharaSegment* segment, const EyeLookTarget* look, ExpressionKey* effect, float eyeSize)
{
    ZU_ASSERT(segment != NULL && look != NULL && effect != NULL);
    const Point2* p = segment->points;
    effect->kind = kPupilKind;
    effect->x = (p[0].x + p[3].x) * 0.5f;
    effect->y = (p[1].y + p[2].y + p[4].y + p[5].y) * 0.25f;
    effect->dx = kPupilFollow * look->x;
    effect->dy = kPupilFollow * look->y;
    effect->fx = kPupilRadiusPerEyeSize * eyeSize;
    effect->fy = effect->fx;
    effect->angle = 0.0f;
    ZU_ASSERT(effect->fx > 0.0f);
}

float calcPupEffectFactor(const ExpressionKey* ctrlPoint, float x, float y)
{
    ZU_ASSERT(ctrlPoint->fx > 0.0f);
    ZU_ASSERT(ctrlPoint->fy > 0.0f);
    const float nx = (x - ctrlPoint->x) / ctrlPoint->fx;
    const float ny = (y - ctrlPoint->y) / ctrlPoint->fy;
    const float q = nx * nx + ny * ny;
    // Beyond the reach (m >= 1) the weight below is exactly 0, and most of the
    // grid is; the margin keeps the square root off those vertices without
    // moving the edge.
    if (!(q < kPupilReachSquaredMargin))
        return 0.0f;
    const float m = kPupilReach * std::sqrt(q);
    if (!(m < 1.0f))
        return 0.0f;
    return kPupilWeight * (0.5f * easeInOut(1.0f - m) + 0.5f * std::sqrt(1.0f - m * m));
}

void deformGrid(FaceModel* face, const float* gains)
{
    ZU_ASSERT(face != NULL && gains != NULL);
    ZU_ASSERT(face->expressions.count <= kMaxFaceExpressions);
    int32_t active[kMaxFaceExpressions];
    int32_t activeCount = 0;
    for (int32_t e = 0; e < face->expressions.count; ++e)
        if (gains[e] >= kActiveGain)
            active[activeCount++] = e;
    addExpressionFields<2>(face, gains, active, activeCount);
    applyPupilShift(face);
}

void deformGridWithLayers(FaceModel* face, const float* gains)
{
    ZU_ASSERT(face != NULL && gains != NULL);
    ZU_ASSERT(face->expressions.count <= kMaxFaceExpressions);
    int32_t all[kMaxFaceExpressions];
    for (int32_t e = 0; e < face->expressions.count; ++e)
        all[e] = e;
    addExpressionFields<kVertexBufferCount>(face, gains, all, face->expressions.count);
    applyPupilShift(face);
}

} // namespace runtime
