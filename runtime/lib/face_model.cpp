#include "runtime/lib/face_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/lib/rendeng.h"

namespace runtime {

// Faces come zero-filled from zuCalloc and are never constructed.
static_assert(std::is_trivial_v<FaceModel>);

FaceLandmarkCache faceLandmarkCache = {1.0f, 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
uint8_t* faceAlphaMask = nullptr;
int32_t faceAlphaMaskSide = 512;
FaceModel* loadingFace = nullptr;

namespace {

constexpr int kDefaultMaskSide = 512;
constexpr int kMaxSegmentPoints = 32;
constexpr int kMinFineContourPoints = 4;
// Eye distance over face width of the synthesis's layout, and the share of it
// the face's depth spans.
constexpr double kEyeDistanceRatio = 0.19;
constexpr double kFaceDepthRatio = 0.7;
// Records before version 2 carry no eye parameter groups and old key kinds.
constexpr int32_t kLayeredVersion = 2;

int failWith(int32_t code)
{
    runtimeErrorCode = code;
    return 0;
}

bool inUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

bool segmentCountIn(const CharaSegment& segment, int32_t least)
{
    return segment.num >= least && segment.num <= kMaxSegmentPoints;
}

// Old records: the default eye parameter groups, and key kinds of the old
// numbering turned into buffer masks.
void upgradeOldRecord(FaceModel* face)
{
    for (CharaSegment* fine : {&face->chara.rEyeFine, &face->chara.lEyeFine}) {
        setEyeParameter(*fine, 0, 0.2f);
        setEyeParameter(*fine, 1, 0.4f);
        setEyeParameter(*fine, 3, 80.0f / 255.0f);
        setEyeParameter(*fine, 4, 40.0f / 255.0f);
        setEyeParameter(*fine, 5, 10.0f / 255.0f);
    }
    for (int32_t i = 0; i < face->expressions.count; ++i) {
        for (ExpressionKey& key : face->expressions.records[i].keys) {
            switch (key.kind) {
            case 0:
                break;
            case 2:
                key.kind = 1;
                break;
            case 1:
                key.kind = 3;
                break;
            default:
                key.kind = 2;
                break;
            }
        }
    }
}

// The drawing takes the record's points as they are and guards them with
// assertions; data that would break one of them is refused here instead, so a
// damaged package fails its load rather than stopping the program.
bool isUsableFaceData(const FaceModel& face)
{
    const FaceChara& chara = face.chara;
    const CharaSegment* segment = chara.segment;

    // Pupil shift and photo eyes need eye sizes; eyelids need both fine contours.
    if (!(chara.rEyeSize > 0.0f) || !(chara.lEyeSize > 0.0f))
        return false;
    if (!segmentCountIn(chara.rEyeFine, kMinFineContourPoints) ||
        !segmentCountIn(chara.lEyeFine, kMinFineContourPoints))
        return false;
    // The face scale is the eye distance.
    if (!(chara.rEyeCentre.x > chara.lEyeCentre.x))
        return false;

    EyeMouthRect faceRect;
    if (face.modelFlags & 1) {
        if (!segmentCountIn(segment[CHARA_EYE_RIGHT], 1) || !segmentCountIn(segment[CHARA_EYE_LEFT], 1) ||
            !segmentCountIn(segment[CHARA_MOUTH], 1))
            return false;
        initThisRectPhoto(&chara, &faceRect);
    } else {
        initThisRectDrawn(&chara, &faceRect);
    }
    const Point2 headPivotPoint = {0.5f, 0.25f};
    const Point2 eyeLineMiddle = {
        (kReferenceRect.rTop.x + kReferenceRect.lTop.x) * 0.5f, (kReferenceRect.rTop.y + kReferenceRect.lTop.y) * 0.5f};
    if (!canConvPoint(kReferenceRect, faceRect, headPivotPoint) ||
        !canConvPoint(kReferenceRect, faceRect, eyeLineMiddle))
        return false;

    // Grid cells looked up for the mouth sub-grid and the face mesh's split;
    // the mouth rectangle runs from its top left to its bottom right.
    for (float v : chara.mouthRect)
        if (!inUnitRange(v))
            return false;
    if (!(chara.mouthRect[0] <= chara.mouthRect[2]) || !(chara.mouthRect[1] >= chara.mouthRect[3]))
        return false;
    const float eyeLineY = (segment[CHARA_EYE_RIGHT].points[0].y + segment[CHARA_EYE_LEFT].points[0].y) * 0.5f;
    if (!inUnitRange(segment[CHARA_MOUTH].points[2].x) || !inUnitRange(eyeLineY))
        return false;

    for (int32_t i = 0; i < face.expressions.count; ++i) {
        const ExpressionRecord& expression = face.expressions.records[i];
        if (expression.interpolation != INTERPOLATE_OFF && expression.interpolation != INTERPOLATE_NORMAL)
            return false;
        for (const ExpressionKey& key : expression.keys) {
            if (key.kind == 0)
                continue;
            if (!(key.fx > 0.0f) || !(key.fy > 0.0f))
                return false;
            if (!canConvPoint(face.animRect, faceRect, Point2{key.x, key.y}))
                return false;
        }
    }
    return true;
}

} // namespace

int loadFaceModel(FaceModel* face, const uint8_t* record, size_t recordSize, const ExpressionTable* table)
{
    ZU_ASSERT(face != NULL && record != NULL && table != NULL);
    if (recordSize < kRecordExpressionCountOffset + sizeof(int32_t))
        return failWith(ZU_ERROR_BAD_MODEL);
    if (readRecordU32(record + kRecordMagicOffset) != kFaceModelMagic)
        return failWith(ZU_ERROR_BAD_MODEL);
    const int32_t version = readRecordI32(record + kRecordVersionOffset);
    if (version >= kFaceModelVersionLimit)
        return failWith(ZU_ERROR_BAD_MODEL);

    face->modelFlags = readRecordI32(record + kRecordFlagsOffset);
    std::memcpy(&face->chara, record + kRecordCharaOffset, sizeof face->chara);

    // The record's own expressions are skipped; only the layer table behind
    // them is read.
    const int32_t recordExpressions = readRecordI32(record + kRecordExpressionCountOffset);
    if (recordExpressions > kExpressionTableCapacity)
        return failWith(ZU_ERROR_BAD_MODEL);
    const size_t layerTable = recordLayerTableOffset(std::max(recordExpressions, 0));

    // An empty table is what the expression reader leaves when it could not
    // read its text; a face without expressions cannot show any.
    const int32_t count = table->count;
    if (count < 1 || count > kMaxFaceExpressions)
        return failWith(ZU_ERROR_BAD_MODEL);
    face->expressions.count = count;
    std::printf("EXPR NUM = %d at loadFaceModel\xB4n", count);
    face->animRect = table->animRect;
    if (!face->expressions.copyRecords(*table, count))
        return failWith(ZU_ERROR_NO_MEMORY);

    if (version < kLayeredVersion)
        upgradeOldRecord(face);
    else if (!face->layers.read(record, recordSize, layerTable))
        return failWith(ZU_ERROR_BAD_MODEL);

    if (!isUsableFaceData(*face))
        return failWith(ZU_ERROR_BAD_MODEL);
    return 1;
}

int allocFaceBuffers(FaceModel* face)
{
    ZU_ASSERT(face != NULL);
    ZU_ASSERT(faceGrid.columns > 0);
    const size_t vertices = static_cast<size_t>(gridVertexCount());
    if (!face->vertices.allocate(vertices, face->layers.entries, face->layers.count) ||
        !face->expressions.allocateDeltas(vertices))
        return failWith(ZU_ERROR_NO_MEMORY);
    return 1;
}

void freeFaceBuffers(FaceModel* face)
{
    ZU_ASSERT(face != NULL);
    face->vertices.release();
    face->expressions.release();
}

FaceModel* zuCreateFace(const uint8_t* record, size_t recordSize, const ExpressionTable* table)
{
    ZU_ASSERT(record != NULL && table != NULL);
    auto* face = static_cast<FaceModel*>(zuCalloc(1, sizeof(FaceModel)));
    if (!face) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    face->motion.reset();
    face->expressions.blend = 1.0f;
    face->closedLidTexture = kNoTexture;
    face->skinMaskTexture = kNoTexture;
    face->socketTexture = kNoTexture;
    face->openMouthFaceTexture = kNoTexture;
    face->openMouthLipTexture = kNoTexture;

    if (loadFaceModel(face, record, recordSize, table)) {
        const Point2 left = face->chara.lEyeCentre;
        const Point2 right = face->chara.rEyeCentre;
        const float scale =
            static_cast<float>(static_cast<double>(right.x - left.x) / kEyeDistanceRatio * kFaceDepthRatio);
        face->faceScale = scale;
        face->halfFaceScale = scale * 0.5f;
        face->headPivot[2] = -scale;
        if (allocFaceBuffers(face)) {
            faceLandmarkCache = {scale, std::fabs(right.x - left.x), left, face->chara.mouthCentre, right};
            return face;
        }
    }
    freeFaceBuffers(face);
    zuFree(face);
    return nullptr;
}

void releaseFaceAlphaMask()
{
    zuFree(faceAlphaMask);
    faceAlphaMask = nullptr;
    faceAlphaMaskSide = kDefaultMaskSide;
}

int zuPrepareFace(FaceModel* face)
{
    ZU_ASSERT(face != NULL);
    if (initFace(face, face->modelFlags) != 1)
        return 0;
    return initMovementState(&face->motion.movement) == 1 ? 1 : 0;
}

void zuFreeFaceData(FaceModel* face)
{
    if (!face)
        return;
    closeFace(face);
    freeFaceBuffers(face);
    if (loadingFace == face)
        loadingFace = nullptr;
    zuFree(face);
}

int32_t zuGetFaceInfo(const FaceModel* face, int32_t key)
{
    ZU_ASSERT(face != NULL);
    switch (key) {
    case kFaceInfoModelFlags:
        return face->modelFlags;
    case kFaceInfoExpressionCount:
        return face->expressions.count;
    default:
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return -1;
    }
}

void zuGetHeadRotation(const FaceModel* face, float rotation[3])
{
    ZU_ASSERT(face != NULL);
    std::copy_n(face->motion.headRotation, 3, rotation);
}

void zuSetHeadRotation(FaceModel* face, const float rotation[3])
{
    ZU_ASSERT(face != NULL);
    std::copy_n(rotation, 3, face->motion.headRotation);
}

void zuSetHeadPosition(FaceModel* face, const float position[3])
{
    ZU_ASSERT(face != NULL);
    std::copy_n(position, 3, face->motion.headPosition);
}

void zuGetExpressionWeights(const FaceModel* face, float* weights)
{
    ZU_ASSERT(face != NULL);
    std::copy_n(face->expressions.weights, face->expressions.count, weights);
}

void zuSetExpressionWeights(FaceModel* face, const float* weights)
{
    ZU_ASSERT(face != NULL);
    for (int32_t i = 0; i < face->expressions.count; ++i) {
        const float w = weights[i];
        face->expressions.weights[i] = w > 1.0f ? 1.0f : (w >= 0.0f ? w : 0.0f);
    }
}

void zuSetIdleHeadBlend(FaceModel* face, float blend)
{
    ZU_ASSERT(face != NULL);
    face->motion.idleHeadBlend = blend;
}

void zuSetExpressionBlend(FaceModel* face, float blend)
{
    ZU_ASSERT(face != NULL);
    face->expressions.blend = blend;
}

void zuSetEyeLookPoint(FaceModel* face, float t, const float point[2])
{
    ZU_ASSERT(face != NULL);
    EyeLookTarget& right = face->motion.eyeLook[ZU_SIDE_RIGHT];
    // A point far outside the range would pull the face around the eyes apart.
    const auto limit = [](float v) {
        return v > kEyeLookRange ? kEyeLookRange : (v >= -kEyeLookRange ? v : (v < 0.0f ? -kEyeLookRange : 0.0f));
    };
    const double keep = 1.0 - static_cast<double>(t);
    right.x = static_cast<float>(keep * right.x + static_cast<double>(t) * limit(point[0]));
    right.y = static_cast<float>(keep * right.y + static_cast<double>(t) * limit(point[1]));
    face->motion.eyeLook[ZU_SIDE_LEFT].x = right.x;
    face->motion.eyeLook[ZU_SIDE_LEFT].y = right.y;
}

void zuGetMouthPosition(const FaceModel* face, float mouth[2])
{
    ZU_ASSERT(face != NULL);
    mouth[0] = face->chara.mouthCentre.x;
    mouth[1] = face->chara.mouthCentre.y;
}

void zuGetEyePositions(const FaceModel* face, float left[2], float right[2])
{
    ZU_ASSERT(face != NULL);
    left[0] = face->chara.lEyeCentre.x;
    left[1] = face->chara.lEyeCentre.y;
    right[0] = face->chara.rEyeCentre.x;
    right[1] = face->chara.rEyeCentre.y;
}

int zuSetFaceTexture(FaceModel* face, int32_t slot, TextureId* holder)
{
    ZU_ASSERT(face != NULL);
    if (slot < 0 || slot >= kFaceTextureSlots)
        return failWith(ZU_ERROR_BAD_ARGUMENT);
    face->textures[slot] = holder;
    return 1;
}

int zuSetFaceImages(FaceModel* face, int32_t count, const int32_t* ids, int32_t width, int32_t height,
    uint8_t* const* images, float scale, float pivotZ)
{
    ZU_ASSERT(face != NULL);
    if (width < 1 || height < 1 || count < 0 || count > kGrayImageSlots)
        return failWith(ZU_ERROR_BAD_ARGUMENT);
    // All ids are checked first so that a bad one changes nothing.
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] < 0 || ids[i] >= kGrayImageSlots)
            return failWith(ZU_ERROR_BAD_ARGUMENT);
    for (int32_t i = 0; i < count; ++i)
        face->grayImages[ids[i]] = images[i];
    face->imageWidth = width;
    face->imageHeight = height;
    face->faceScale = scale;
    face->halfFaceScale = scale * 0.5f;
    face->headPivot[2] = pivotZ;
    return 1;
}

namespace {

// How far (in grid cells) the head's weights reach out into what surrounds
// the head, and over how many cells they fall to 0 towards the picture's
// edges.
constexpr int kHeadWeightReachPasses = 3;
constexpr float kBorderRampCells = 3.0f;
constexpr size_t kMaxGridVertices = size_t(kMaxGridCells + 1) * size_t(kMaxGridCells + 1);

// One pass of a [1 2 1] / 4 smoothing of the weights grid along rows and
// columns; border vertices read as 0.
void smoothWeights(float* weights, int32_t columns, int32_t rows, float* scratch)
{
    const int32_t stride = columns + 1;
    const auto at = [&](const float* grid, int32_t i, int32_t j) {
        return i < 0 || i > rows || j < 0 || j > columns ? 0.0f : grid[i * stride + j];
    };
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j)
            scratch[i * stride + j] =
                0.25f * (at(weights, i, j - 1) + 2.0f * at(weights, i, j) + at(weights, i, j + 1));
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j)
            weights[i * stride + j] =
                0.25f * (at(scratch, i - 1, j) + 2.0f * at(scratch, i, j) + at(scratch, i + 1, j));
}

// A head that turns or tilts carries what lies around it part of the way
// instead of tearing away from it: each weight becomes at least its
// surroundings' smoothed weight, so the head and whatever the mask gives
// fully to it keep 1 while the background beside it follows for a few cells.
// Towards the picture's edges, which never move, the weights fall off over
// kBorderRampCells cells, so a head that reaches the edge bends there rather
// than stretching one row of cells into streaks.
void spreadHeadWeights(float* weights, int32_t columns, int32_t rows)
{
    const size_t count = size_t(columns + 1) * size_t(rows + 1);
    float spread[kMaxGridVertices];
    float scratch[kMaxGridVertices];
    ZU_ASSERT(count <= kMaxGridVertices);
    std::copy_n(weights, count, spread);
    for (int pass = 0; pass < kHeadWeightReachPasses; ++pass)
        smoothWeights(spread, columns, rows, scratch);
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const int32_t edge = std::min(std::min(i, rows - i), std::min(j, columns - j));
            float& w = weights[i * (columns + 1) + j];
            w = std::max(w, spread[i * (columns + 1) + j]) * std::min(1.0f, float(edge) / kBorderRampCells);
        }
    }
}

// A vertex's pose moves it sideways by about its lever, weight x (depth -
// pivot depth), times sin(turn): the face's relief turns while the picture
// around it stays. Where the lever fell from the cheek's to nothing within a
// cell, at the head's outline, a strong turn folded the cheek over what lay
// beside it into a hard cut-out edge on one side and tore the outline away
// from it into streaks on the other. So the lever may rise from the still
// picture (levers up to kStillLever faceScale) at most kLeverSlope times as
// fast as the distance from it grows: the weights near the outline are
// lowered until it does, and a turn stretches or squeezes the picture there
// by at most kLeverSlope x sin(turn). The face's relief away from the
// outline keeps its weights, and so do the eyes, whose items, lids and
// lashes the head carries fully, and the face around them as far as the
// same slope lets their levers fall off (else a lowered socket slides off
// its eye and shows what lies behind the face).
constexpr float kLeverSlope = 1.5f;
constexpr float kStillLever = 0.02f;
// The eyes' areas, about each eye's centre, in eye distances.
constexpr float kEyeAreaHalfWidth = 0.3f;
constexpr float kEyeAreaHalfHeight = 0.15f;

bool inEyeArea(const FaceChara& chara, float x, float y)
{
    const float d = std::hypot(chara.rEyeCentre.x - chara.lEyeCentre.x, chara.rEyeCentre.y - chara.lEyeCentre.y);
    for (const Point2 eye : {chara.rEyeCentre, chara.lEyeCentre}) {
        if (std::abs(x - eye.x) <= kEyeAreaHalfWidth * d && std::abs(y - eye.y) <= kEyeAreaHalfHeight * d)
            return true;
    }
    return false;
}

// Spreads `levers` over the grid so that none falls more than kLeverSlope
// per drawing unit towards its neighbours: with `rising`, each becomes the
// least of its own and every vertex's plus the slope times their distance;
// else the largest of its own and every vertex's less it. Two sweeps over
// the grid's eight neighbours.
void spreadLevers(float* levers, bool rising)
{
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    const int32_t stride = columns + 1;
    const auto relax = [&](int32_t i, int32_t j, int32_t di, int32_t dj) {
        const int32_t k = i + di;
        const int32_t l = j + dj;
        if (k < 0 || k > rows || l < 0 || l > columns)
            return;
        const float dx = 4.0f * (faceGrid.columnPositions[l] - faceGrid.columnPositions[j]);
        const float dy = 4.0f * (faceGrid.rowPositions[k] - faceGrid.rowPositions[i]);
        const float step = kLeverSlope * std::hypot(dx, dy);
        float& own = levers[i * stride + j];
        own = rising ? std::min(own, levers[k * stride + l] + step) : std::max(own, levers[k * stride + l] - step);
    };
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j)
            for (const auto& [di, dj] : {std::pair{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}})
                relax(i, j, di, dj);
    for (int32_t i = rows; i >= 0; --i)
        for (int32_t j = columns; j >= 0; --j)
            for (const auto& [di, dj] : {std::pair{1, 1}, {1, 0}, {1, -1}, {0, 1}})
                relax(i, j, di, dj);
}

void limitLeverSlope(FaceModel* face)
{
    const float* depth = face->vertices.maps[0];
    if (!depth)
        return;
    const int32_t stride = faceGrid.columns + 1;
    const int32_t count = gridVertexCount();
    ZU_ASSERT(count <= static_cast<int32_t>(kMaxGridVertices));
    float* weights = face->vertices.maskWeights;
    const float pivotDepth = face->headPivot[2];
    const float still = kStillLever * face->faceScale;
    // The largest lever each vertex may have, rising from the still
    // vertices' own; and the least it must keep, falling off from the eyes'.
    float limit[kMaxGridVertices];
    float kept[kMaxGridVertices];
    for (int32_t v = 0; v < count; ++v) {
        const float lever = weights[v] * std::max(depth[v] - pivotDepth, 0.0f);
        limit[v] = lever <= still ? lever : INFINITY;
        const float x = faceGrid.columnPositions[v % stride];
        const float y = faceGrid.rowPositions[v / stride];
        kept[v] = inEyeArea(face->chara, x, y) ? lever : -INFINITY;
    }
    spreadLevers(limit, true);
    spreadLevers(kept, false);
    for (int32_t v = 0; v < count; ++v) {
        const float height = depth[v] - pivotDepth;
        if (height > 0.0f)
            weights[v] = std::min(weights[v], std::max(limit[v], kept[v]) / height);
    }
}

} // namespace

void zuApplyFaceMask(FaceModel* face)
{
    ZU_ASSERT(face != NULL && face->vertices.maskWeights != NULL);
    const int32_t side = faceAlphaMaskSide;
    if (!faceAlphaMask || side < 2)
        return;
    const uint8_t* mask = faceAlphaMask;
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    const float last = static_cast<float>(side - 1);
    float* weights = face->vertices.maskWeights;

    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j, ++weights) {
            if (i == 0 || i == rows || j == 0 || j == columns) {
                *weights = 0.0f;
                continue;
            }
            const float fx = faceGrid.columnPositions[j] * last;
            const float fy = faceGrid.rowPositions[i] * last;
            const float tx = std::trunc(fx);
            const float ty = std::trunc(fy);
            const float a = fx - tx;
            const float c = fy - ty;
            const int32_t x0 = std::min(side - 2, static_cast<int32_t>(tx));
            const int32_t y0 = std::min(side - 2, static_cast<int32_t>(ty));
            const uint8_t* p = mask + y0 * side + x0;
            const float sample = ((1.0f - a) * (1.0f - c) * p[0] + a * (1.0f - c) * p[1] + (1.0f - a) * c * p[side] +
                                     a * c * p[side + 1]) /
                255.0f;
            *weights = std::min(*weights, sample);
        }
    }
    spreadHeadWeights(face->vertices.maskWeights, columns, rows);
    limitLeverSlope(face);
}

} // namespace runtime
