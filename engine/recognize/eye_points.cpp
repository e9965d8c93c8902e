#include "engine/recognize/eye_points.h"

#include "engine/detect/image_filter.h"
#include "engine/detect/image_helpers.h"
#include "engine/recognize/candidate_scores.h"
#include "engine/recognize/eye_geometry.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {

static_assert(kEyeHeightFactorCount <= kMaxShapeFactors && kEyeWidthFactorCount <= kMaxShapeFactors);

// Shape-ring stretches of height fit and width fit: the first best factor and offset.
struct ShapeFit {
    float score = kEyeShapeSearchStart;
    int32_t offset = 0;
    float factor = 1.0f;
};

// Net 0 on the rings with frame, for every offset (outer loop) and factor
// (inner loop) from the factor numbered firstScored on; `place` sets the
// frame's translation for an offset, and `along` says whether the factor
// stretches along the corner line (width fit, offsets in x) or across it
// (height fit, offsets in y). Offsets are sampled two at a time, each
// factor's inputs at the second waiting until the first's are scored; an
// odd range's last pair samples one offset past it and scores none there.
template<typename Place>
ShapeFit searchShapeRings(EyeFitRecord& fit, EyeFitScratch& scratch, float frame[6], int32_t offsetRange,
    float firstFactor, int32_t factorCount, int32_t firstScored, bool along, Place place)
{
    struct Candidate {
        int32_t offset;
        float factor;
    };
    NeuralNet* net = &fit.eyeOrgNets[kEyeShapeNet];
    const int32_t axis = along ? 0 : 1;
    if (axis == 0)
        padEyeWorkImage(scratch.work, scratch.padded);
    else
        padTransposedEyeWorkImage(scratch.work, scratch.padded);
    ShapeFit best;
    const auto take = [&best](Candidate c, const float* outputs) {
        if (outputs[0] > best.score)
            best = {outputs[0], c.offset, c.factor};
    };
    CandidateScores<Candidate> scores(&net, 1);
    for (int32_t offset = -offsetRange; offset <= offsetRange; offset += 2) {
        place(offset + 1);
        const float nextTranslation = frame[4 + axis];
        place(offset);
        float g = firstFactor;
        for (int32_t i = 0; i < factorCount; ++i) {
            if (i >= firstScored) {
                samplePaddedShapeRingsPair(scratch.padded, frame, scratch.shapeRings, along ? g : 1.0f,
                    along ? 1.0f : g, axis, nextTranslation, scores.inputs(0), scratch.nextShapeInputs[i]);
                scores.add({offset, g}, take);
            }
            g += kEyeFactorStep;
        }
        if (offset + 1 > offsetRange)
            break;
        g = firstFactor;
        for (int32_t i = 0; i < factorCount; ++i) {
            if (i >= firstScored) {
                std::copy(
                    scratch.nextShapeInputs[i], scratch.nextShapeInputs[i] + kEyeShapeRingInputs, scores.inputs(0));
                scores.add({offset + 1, g}, take);
            }
            g += kEyeFactorStep;
        }
    }
    scores.finish(take);
    return best;
}

// The first best shift of a point-ring search and its score.
struct PointShift {
    float score = kEyePointSearchStart;
    EyeVec shift = {0.0f, 0.0f}; // pixels
};

// The shift whose outputs of `count` nets have the largest product: a later
// one replaces best only with a strictly greater product.
void takeProduct(PointShift& best, EyeVec shift, const float* outputs, int32_t count)
{
    float score = 1.0f;
    for (int32_t i = 0; i < count; ++i)
        score *= outputs[i];
    if (score > best.score)
        best = {score, shift};
}

void buildRings(EyeFitScratch& scratch, int32_t table, EyeVec p, EyeVec axis, float along, float across)
{
    const float point[2] = {p.x, p.y}, u[2] = {axis.x, axis.y};
    buildPointRings(point, u, along, across, scratch.pointRings[table]);
}

// Stretches of a corner's two ring patterns along and across its axis.
struct CornerRings {
    int32_t point;
    const int32_t* nets;
    float stretch[2][2];
};

constexpr CornerRings kInnerCornerRings = {0, kInnerCornerNets, {{3.0f, 1.5f}, {1.5f, 3.5f}}};
constexpr CornerRings kOuterCornerRings = {3, kOuterCornerNets, {{3.0f, 3.0f}, {3.0f, 1.5f}}};

// Inner corner and outer corner: every shift of the corner's two patterns on
// the pixel grid, the first best in the order of rows (dy) and of shifts
// along a row (dx). The first kNetColumns shifts of each row are scored
// together, their cells side by side; the last shift of every row is scored
// with the other rows' last, and the scores are taken in order afterwards.
void fitCorner(EyeFitRecord& fit, EyeFitScratch& scratch, const CornerRings& corner)
{
    float* shape = fit.eyeShape;
    const EyeVec p = pointAt(shape, corner.point);
    const EyeVec axis = unitOr(p - lidCentre(shape), {1.0f, 0.0f});
    for (int32_t t = 0; t < 2; ++t)
        buildRings(scratch, t, p, axis, corner.stretch[t][0], corner.stretch[t][1]);
    padEyeWorkImage(scratch.work, scratch.padded);

    constexpr int32_t kSide = 2 * kEyeCornerShiftRange + 1;
    static_assert(kSide == kNetColumns + 1);
    constexpr float kFirst = -static_cast<float>(kEyeCornerShiftRange);
    float* columns[2];
    for (int32_t t = 0; t < 2; ++t)
        columns[t] = scratch.columns + static_cast<size_t>(t) * kPointRingInputs * kNetColumns;
    // outputs[t][row][shift along the row]; a row's last shift in the last
    // column.
    float outputs[2][kSide][kSide];
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t t = 0; t < 2; ++t) {
            samplePaddedPatternRowColumns(
                scratch.padded, scratch.pointRings[t], kPointRingInputs, kFirst, kFirst + row, columns[t]);
            forwardNetColumns(&fit.eyeOrgNets[corner.nets[t]], columns[t], outputs[t][row]);
        }
    }
    for (int32_t first = 0; first < kSide; first += kNetColumns) {
        float shifts[2][kNetColumns];
        for (int32_t c = 0; c < kNetColumns; ++c) {
            shifts[0][c] = static_cast<float>(kEyeCornerShiftRange);
            shifts[1][c] = kFirst + static_cast<float>(std::min(first + c, kSide - 1));
        }
        for (int32_t t = 0; t < 2; ++t) {
            samplePaddedPatternColumns(scratch.padded, scratch.pointRings[t], kPointRingInputs, shifts, columns[t]);
            float last[kNetColumns];
            forwardNetColumns(&fit.eyeOrgNets[corner.nets[t]], columns[t], last);
            for (int32_t c = 0; c < kNetColumns && first + c < kSide; ++c)
                outputs[t][first + c][kSide - 1] = last[c];
        }
    }
    PointShift best;
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t k = 0; k < kSide; ++k) {
            const float both[2] = {outputs[0][row][k], outputs[1][row][k]};
            takeProduct(best, {kFirst + static_cast<float>(k), kFirst + static_cast<float>(row)}, both, 2);
        }
    }
    storePoint(shape, corner.point, p + best.shift / kEyePatchUnit);
}

// A lid point's search: its chord's ends, the side it may move to (+1 up,
// -1 down) and its range along the lid.
struct LidPoint {
    int32_t point;
    int32_t chordFrom;
    int32_t chordTo;
    float outward;
    int32_t alongRange;
};

constexpr LidPoint kLidPoints[4] = {
    {1, 0, 2, 1.0f, kLidAlongRange},
    {2, 1, 3, 1.0f, kLidAlongRangePoint2},
    {4, 5, 3, -1.0f, kLidAlongRange},
    {5, 0, 4, -1.0f, kLidAlongRange},
};

// The stretches of the three patterns of every lid point.
constexpr float kLidStretch[kPointRingPatterns][2] = {{2.0f, 2.0f}, {2.0f, 1.0f}, {1.0f, 2.0f}};

void fitLidPoint(EyeFitRecord& fit, EyeFitScratch& scratch, const LidPoint& lid, const int32_t nets[3])
{
    float* shape = fit.eyeShape;
    const EyeVec p = pointAt(shape, lid.point);
    const EyeVec axis = unitOr(pointAt(shape, lid.chordFrom) - pointAt(shape, lid.chordTo), {1.0f, 0.0f});
    for (int32_t t = 0; t < kPointRingPatterns; ++t)
        buildRings(scratch, t, p, axis, kLidStretch[t][0], kLidStretch[t][1]);
    padEyeWorkImage(scratch.work, scratch.padded);

    const EyeVec up = {fit.eyeUpDir[0], fit.eyeUpDir[1]};
    const EyeVec outward = lid.outward * up;
    const EyeVec alongLid = perpendicular(up);
    // Sixteen shifts at a time, one a lane; the lanes past a last, smaller
    // group keep earlier shifts, whose outputs are not taken.
    const NeuralNet* lidNets[kPointRingPatterns];
    float* columns[kPointRingPatterns];
    for (int32_t t = 0; t < kPointRingPatterns; ++t) {
        lidNets[t] = &fit.eyeOrgNets[nets[t]];
        columns[t] = scratch.columns + static_cast<size_t>(t) * kPointRingInputs * kNetColumns;
    }
    CandidateColumns<EyeVec> scores(lidNets, columns, kPointRingPatterns);
    float shifts[2][kNetColumns] = {};
    const auto sample = [&](int32_t) {
        for (int32_t t = 0; t < kPointRingPatterns; ++t)
            samplePaddedPatternColumns(scratch.padded, scratch.pointRings[t], kPointRingInputs, shifts, columns[t]);
    };
    PointShift best;
    const auto take = [&best](EyeVec shift, const float* outputs) {
        takeProduct(best, shift, outputs, kPointRingPatterns);
    };
    for (int32_t k = -kLidOutwardRange; k <= kLidOutwardRange; ++k) {
        for (int32_t l = -lid.alongRange; l <= lid.alongRange; ++l) {
            const EyeVec shift = static_cast<float>(k) * outward + static_cast<float>(l) * alongLid;
            shifts[0][scores.lane()] = shift.x;
            shifts[1][scores.lane()] = shift.y;
            scores.add(shift, sample, take);
        }
    }
    scores.finish(sample, take);
    storePoint(shape, lid.point, p + best.shift / kEyePatchUnit);
}

} // namespace

void prepareEyeWorkImage(const uint8_t* patch, uint8_t* work)
{
    copyBytes(patch, work, kEyePatchPixels);
    stretchContrast(work, kEyePatchPixels);
}

void fitEyeHeight(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    const float* model = fit.eyeShapeTemplate;
    float* frame = fit.eyeRingFrame;
    buildEyeShapeRings(model, frame, scratch.shapeRings);
    const EyeVec centre = lidCentre(model);
    const ShapeFit best = searchShapeRings(fit, scratch, frame, kEyeHeightOffsetRange, kEyeHeightFirstFactor,
        kEyeHeightFactorCount, 0, false, [&](int32_t dy) {
            frame[4] = kEyePatchUnit * centre.x;
            frame[5] = kEyePatchUnit * (centre.y + static_cast<float>(dy) / kEyePatchUnit);
        });

    float moved[2 * kEyeShapePoints];
    const EyeVec shift = {0.0f, static_cast<float>(best.offset) / kEyePatchUnit};
    for (int32_t i = 0; i < kEyeShapePoints; ++i)
        storePoint(moved, i, pointAt(model, i) + shift);
    const EyeVec inner = pointAt(moved, 0), outer = pointAt(moved, 3);
    for (int32_t i = 0; i < kEyeShapePoints; ++i)
        storePoint(fit.eyeShape, i, scaleFromLine(pointAt(moved, i), outer, inner, best.factor));
}

void fitEyeWidth(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    float* shape = fit.eyeShape;
    float* frame = fit.eyeRingFrame;
    buildEyeShapeRings(shape, frame, scratch.shapeRings);
    const EyeVec centre = lidCentre(shape);
    const ShapeFit best = searchShapeRings(fit, scratch, frame, kEyeWidthOffsetRange, kEyeWidthFirstFactor,
        kEyeWidthFactorCount, kEyeWidthFirstScored, true, [&](int32_t dx) {
            frame[4] = kEyePatchUnit * (centre.x + static_cast<float>(dx) / kEyePatchUnit);
            frame[5] = kEyePatchUnit * centre.y;
        });

    const EyeVec shift = {static_cast<float>(best.offset) / kEyePatchUnit, 0.0f};
    for (int32_t i = 0; i < kEyeShapePoints; ++i)
        storePoint(shape, i, pointAt(shape, i) + shift);
    const EyeVec upperMid = midpoint(pointAt(shape, 1), pointAt(shape, 2));
    const EyeVec lowerMid = midpoint(pointAt(shape, 4), pointAt(shape, 5));
    for (int32_t i = 0; i < kEyeShapePoints; ++i)
        storePoint(shape, i, scaleFromLine(pointAt(shape, i), upperMid, lowerMid, best.factor));
}

void fitInnerCorner(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    fitCorner(fit, scratch, kInnerCornerRings);
}

void fitOuterCorner(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    fitCorner(fit, scratch, kOuterCornerRings);
}

void fitLidPoints(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    for (int32_t i = 0; i < 4; ++i)
        fitLidPoint(fit, scratch, kLidPoints[i], kLidPointNets[i]);
}

void orderEyeShape(float shape[12])
{
    constexpr float d = kEyeOrderGap;
    const auto x = [shape](int32_t i) -> float& { return shape[2 * i]; };
    const auto y = [shape](int32_t i) -> float& { return shape[2 * i + 1]; };
    y(0) = std::max(y(0), y(5) + d);
    y(0) = std::min(y(0), y(1) - d);
    y(3) = std::max(y(3), y(4) + d);
    y(3) = std::min(y(3), y(2) - d);
    x(0) = std::max(x(0), x(1) + d);
    x(0) = std::max(x(0), x(5) + d);
    x(3) = std::min(x(3), x(2) - d);
    x(3) = std::min(x(3), x(4) - d);
}

} // namespace engine
