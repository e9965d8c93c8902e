#include "engine/recognize/eye_outline.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_helpers.h"
#include "engine/detect/image_mask.h"
#include "engine/recognize/candidate_scores.h"
#include "engine/recognize/eye_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr EyeVec kPatchCentre = {0.5f, 0.5f};
constexpr EyeVec kNoDirection = {0.0f, 0.0f};
constexpr int32_t kOuterEnd = 5;

// Mask values of the lid containment: the outline and its inside.
constexpr uint8_t kMaskMarked = 128;
constexpr int32_t kMaskCentre = kEyePatchSide / 2;
constexpr int32_t kMaskErosions = 2;
// Safety bound of the upper-lid walk: far more steps than any curve inside
// the patch takes (its diagonal is about 272).
constexpr float kLidMaxSteps = 65536.0f;

// (a.x / 2 + b.x / 2, a.y w + b.y (1 - w)): a point between two scaled
// shape points, halfway along x and weighted along y.
EyeVec between(EyeVec a, EyeVec b, float weightA)
{
    return {a.x / 2.0f + b.x / 2.0f, weightA * a.y + (1.0f - weightA) * b.y};
}

// 3/4 a + 1/4 b.
EyeVec quarterTo(EyeVec a, EyeVec b)
{
    return 0.75f * a + 0.25f * b;
}

// y of the line through a and b at x; false for a vertical line.
bool lineYAt(EyeVec a, EyeVec b, float x, float* y)
{
    if (a.x == b.x)
        return false;
    *y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    return true;
}

// Outline inner end and outline outer end: the two outline points an end moves, the eye corner it
// must stay clear of (on the side `side`: +1 beyond it in x, -1 short of
// it), the candidate ranges and the net.
struct OutlineEnd {
    int32_t end;
    int32_t below;
    int32_t corner;
    float side;
    int32_t aFirst, aLast;
    int32_t bFirst, bLast;
    int32_t net;
};

constexpr OutlineEnd kInnerEndSearch = {0, 11, 0, 1.0f, 0, 5, 0, 10, kInnerEndNet};
constexpr OutlineEnd kOuterEndSearch = {5, 6, 3, -1.0f, -10, 10, -2, 20, kOuterEndNet};

void fitOutlineEnd(EyeFitRecord& fit, EyeFitScratch& scratch, const OutlineEnd& search)
{
    const float* shape = fit.eyeShape;
    float* outline = fit.eyeOutline;
    const EyeVec centre = lidCentre(shape);
    const EyeVec end = pointAt(outline, search.end);
    const EyeVec below = pointAt(outline, search.below);
    const EyeVec target = midpoint(end, below);
    const float c[2] = {centre.x, centre.y}, m[2] = {target.x, target.y};
    buildFan(c, m, scratch.fan);

    const EyeVec v = unitOr(target - centre, {1.0f, 0.0f});
    const EyeVec across = perpendicular(v);
    const float limit = pointAt(shape, search.corner).x + search.side * kOutlineEndClearance;
    const auto clear = [&](float x) { return search.side > 0.0f ? x > limit : x < limit; };
    const NeuralNet* net = &fit.eyeOrgNets[search.net];
    padEyeWorkImage(scratch.work, scratch.padded);
    float bestScore = kOutlineSearchStart;
    EyeVec best = kNoDirection;
    const auto take = [&](EyeVec d, const float* outputs) {
        if (outputs[0] > bestScore) {
            bestScore = outputs[0];
            best = d;
        }
    };
    // Sixteen shifts at a time, one a lane; the lanes past a last, smaller
    // group keep earlier shifts, whose outputs are not taken.
    float* columns = scratch.columns;
    CandidateColumns<EyeVec> scores(&net, &columns, 1);
    float shifts[2][kNetColumns] = {};
    const auto sample = [&](int32_t) {
        samplePaddedPatternColumns(scratch.padded, scratch.fan, kFanInputs, shifts, columns);
    };
    for (int32_t a = search.aFirst; a <= search.aLast; ++a) {
        for (int32_t b = search.bFirst; b <= search.bLast; ++b) {
            const EyeVec d = (static_cast<float>(b) * v + static_cast<float>(a) * across) / kOutlineEndStepDivisor;
            if (!clear(end.x + d.x) || !clear(below.x + d.x))
                continue;
            shifts[0][scores.lane()] = kEyePatchUnit * d.x;
            shifts[1][scores.lane()] = kEyePatchUnit * d.y;
            scores.add(d, sample, take);
        }
    }
    scores.finish(sample, take);
    storePoint(outline, search.end, end + best);
    storePoint(outline, search.below, below + best);
}

// The upper side of an outline over its end-to-end axis: point k =
// origin + U_k e + V_k n for k = 0..5, T_k the position along the axis
// from -0.5 (outer end) to 0.5 (inner end).
struct UpperSide {
    EyeVec origin;
    EyeVec e;
    EyeVec n;
    float t[kEyeShapePoints];
    float u[kEyeShapePoints];
    float v[kEyeShapePoints];
};

// The axis of the outline and its upper side with points 1 to 4 on the
// arch; false when the ends coincide.
bool archUpperSide(const float* outline, UpperSide* side)
{
    const EyeVec inner = pointAt(outline, 0);
    const EyeVec outer = pointAt(outline, kOuterEnd);
    const float span = length(inner - outer);
    if (!(span > 0.0f))
        return false;
    side->origin = outer;
    side->e = (inner - outer) / span;
    side->n = perpendicular(side->e);
    const EyeVec middle = midpoint(inner, outer);
    for (int32_t k = 0; k < kEyeShapePoints; ++k) {
        const EyeVec p = pointAt(outline, k);
        side->t[k] = dot(p - middle, side->e) / span;
        side->u[k] = dot(p - outer, side->e);
        side->v[k] = dot(p - outer, side->n);
    }
    const float highest = *std::max_element(side->v + 1, side->v + kOuterEnd);
    for (int32_t k = 1; k < kOuterEnd; ++k)
        side->v[k] = highest * std::cos(kArchAngle * side->t[k]);
    return true;
}

// Points 0 to 5 of candidate (p, q, r) over the arch.
void placeUpperSide(const UpperSide& side, int32_t p, int32_t q, int32_t r, float* outline)
{
    const float stretch = 1.0f + static_cast<float>(q) * kArchStretchUnit;
    for (int32_t k = 0; k < kEyeShapePoints; ++k) {
        const float raised = side.v[k] + static_cast<float>(p) * kArchRaiseUnit;
        float tilt = 1.0f + kArchTiltUnit * static_cast<float>(r) * side.t[k] / stretch;
        if (tilt > 1.0f)
            tilt = 1.0f + std::sin(std::numbers::pi_v<float> * (tilt - 1.0f));
        float height = stretch * tilt * raised;
        if (k == 0 || k == kOuterEnd)
            height = std::min(height, raised);
        storePoint(outline, k, side.origin + side.u[k] * side.e + height * side.n);
    }
}

bool candidateSkipped(int32_t p, int32_t q, int32_t r)
{
    const int32_t sum = p + q;
    if (sum > kArchMaxRaiseStretch || sum < kArchMinRaiseStretch)
        return true;
    return r == kArchTiltRange && sum < kArchFullTiltFrom;
}

// True when point 2 or 3 of the candidate comes within kBrowClearance of
// the brow along the up axis.
bool reachesBrow(const EyeFitRecord& fit, const float* outline)
{
    const EyeVec up = {fit.eyeUpDir[0], fit.eyeUpDir[1]};
    const EyeVec brow = {fit.browOffset[0], fit.browOffset[1]};
    const float limit = dot(up, brow) - kBrowClearance;
    for (int32_t k : {2, 3})
        if (dot(up, pointAt(outline, k) - kPatchCentre) >= limit)
            return true;
    return false;
}

// trunc(v) saturated to +-2^24 (NaN gives 0), so that a pixel coordinate
// from any point converts.
int32_t saturatedPixel(float v)
{
    constexpr float kLimit = 16777216.0f;
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -kLimit, kLimit));
}

uint8_t maskAt(const uint8_t* mask, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= kEyePatchSide || y >= kEyePatchSide)
        return 0;
    return mask[y * kEyePatchSide + x];
}

// The ratio of a lid pixel outside the mask: alpha0 / alpha with alpha0 its
// height along up from the mask's centre and alpha the first height, going
// down in kLidProbeStep steps on its line across up, whose pixel is marked.
// False when the probe passes kLidProbeReach below the centre first.
bool probeRatio(const uint8_t* mask, int32_t x, int32_t y, EyeVec up, float* ratio)
{
    const EyeVec w = {static_cast<float>(x - kMaskCentre), static_cast<float>(y - kMaskCentre)};
    const float alpha0 = dot(w, up);
    const float beta = dot(w, perpendicular(up));
    // Probes more than kLidProbeReach from the centre lie outside the mask:
    // a line that passes farther from it meets nothing, and the walk covers
    // only the steps m between those heights.
    if (std::fabs(beta) > kLidProbeReach)
        return false;
    const int32_t first =
        alpha0 > kLidProbeReach ? static_cast<int32_t>(std::floor((alpha0 - kLidProbeReach) / kLidProbeStep)) : 0;
    const int32_t last = static_cast<int32_t>(std::floor((alpha0 + kLidProbeReach) / kLidProbeStep));
    for (int32_t m = first; m <= last; ++m) {
        const float alpha = alpha0 - kLidProbeStep * static_cast<float>(m);
        const int32_t px = kMaskCentre + saturatedPixel(alpha * up.x - beta * up.y + 0.5f);
        const int32_t py = kMaskCentre + saturatedPixel(alpha * up.y + beta * up.x + 0.5f);
        if (maskAt(mask, px, py) != 0) {
            *ratio = alpha == 0.0f ? 0.0f : alpha0 / alpha;
            return true;
        }
    }
    return false;
}

void buildOutlineMask(uint8_t* mask, const float outline[24])
{
    fillBytes(0, mask, kEyePatchPixels);
    drawCatmullRomClosed(kEyeOutlinePoints, 2, outline, kMaskMarked, mask, kEyePatchSide, kEyePatchSide);
    floodFillZero(kMaskCentre, kMaskCentre, kMaskMarked, mask, kEyePatchSide - 1, kEyePatchSide, kEyePatchSide);
    for (int32_t i = 0; i < kMaskErosions; ++i)
        erodeMask(mask, kEyePatchSide, kEyePatchSide);
}

// The largest probe ratio of the upper-lid pixels of shape outside the
// mask, kLidRatioStart when there is none.
float largestLidRatio(const uint8_t* mask, const float shape[12], EyeVec up)
{
    constexpr int32_t kUpperLidSegments = 3;
    float largest = kLidRatioStart;
    int32_t lastX = 0, lastY = 0;
    bool collected = false;
    for (int32_t i = 0; i < kUpperLidSegments; ++i) {
        const float chord = length(pointAt(shape, i + 1) - pointAt(shape, i));
        const int32_t steps = saturatedPixel(std::min(kLidStepsPerUnit * chord + 0.5f, kLidMaxSteps));
        for (int32_t j = 0; j < steps; ++j) {
            float p[2];
            catmullRomClosedPoint(kEyeShapePoints, 2, shape, i, static_cast<float>(j) / static_cast<float>(steps), p);
            const int32_t x = saturatedPixel(kEyePatchUnit * p[0]);
            const int32_t y = saturatedPixel(kEyePatchUnit * p[1]);
            if (maskAt(mask, x, y) != 0 || (collected && x == lastX && y == lastY))
                continue;
            collected = true;
            lastX = x;
            lastY = y;
            float ratio;
            if (probeRatio(mask, x, y, up, &ratio))
                largest = std::max(largest, ratio);
        }
    }
    return largest;
}

} // namespace

void scaleEyeShape(const float src[12], float dst[12], float t)
{
    const EyeVec inner = pointAt(src, 0), outer = pointAt(src, 3);
    const EyeVec upperMid = midpoint(pointAt(src, 1), pointAt(src, 2));
    const EyeVec lowerMid = midpoint(pointAt(src, 4), pointAt(src, 5));
    for (int32_t i = 0; i < kEyeShapePoints; ++i) {
        EyeVec q = pointAt(src, i);
        if (i != 0 && i != 3)
            q = scaleFromLine(q, inner, outer, t);
        storePoint(dst, i, scaleFromLine(q, upperMid, lowerMid, kOutlineWidthScale));
    }
}

void buildEyeOutline(const float shape[12], float outline[24])
{
    float q[2 * kEyeShapePoints];
    const auto Q = [&q](int32_t i) { return pointAt(q, i); };

    scaleEyeShape(shape, q, kOutlineUpperScale);
    storePoint(outline, 0, Q(0));
    storePoint(outline, 1, between(Q(0), Q(1), 0.25f));
    storePoint(outline, 2, quarterTo(Q(1), Q(2)));
    storePoint(outline, 3, quarterTo(Q(2), Q(1)));
    storePoint(outline, 4, between(Q(2), Q(3), 0.75f));
    storePoint(outline, 5, Q(3));

    scaleEyeShape(shape, q, kOutlineLowerScale);
    storePoint(outline, 7, between(Q(3), Q(4), 0.25f));
    storePoint(outline, 8, quarterTo(Q(4), Q(5)));
    storePoint(outline, 9, quarterTo(Q(5), Q(4)));
    storePoint(outline, 10, between(Q(5), Q(0), 0.75f));

    const auto O = [outline](int32_t i) { return pointAt(outline, i); };
    storePoint(outline, 11, O(0) - kOutlineBelowEnd * unitOr(O(1) - O(10), kNoDirection));
    storePoint(outline, 6, O(5) - kOutlineBelowEnd * unitOr(O(4) - O(7), kNoDirection));

    float y;
    if (lineYAt(O(6), O(8), O(7).x, &y))
        outline[2 * 7 + 1] = std::min(O(7).y, y - kOutlineLowerMargin);
    if (lineYAt(O(9), O(11), O(10).x, &y))
        outline[2 * 10 + 1] = std::min(O(10).y, y);
}

void fitOutlineInnerEnd(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    fitOutlineEnd(fit, scratch, kInnerEndSearch);
}

void fitOutlineOuterEnd(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    fitOutlineEnd(fit, scratch, kOuterEndSearch);
}

void fitOutlineUpperSide(EyeFitRecord& fit, EyeFitScratch& scratch)
{
    float* outline = fit.eyeOutline;
    UpperSide side;
    if (!archUpperSide(outline, &side))
        return;
    const EyeVec centre = lidCentre(fit.eyeShape);
    const float c[2] = {centre.x, centre.y};
    const NeuralNet* net = &fit.eyeOrgNets[kUpperSideNet];
    padEyeWorkImage(scratch.work, scratch.padded);

    float candidate[2 * kEyeOutlinePoints];
    std::copy(outline, outline + 2 * kEyeOutlinePoints, candidate);
    struct Arch {
        int32_t p, q, r;
    };
    float bestScore = kOutlineSearchStart;
    Arch best = {0, 0, 0};
    const auto take = [&](Arch arch, const float* outputs) {
        if (outputs[0] > bestScore) {
            bestScore = outputs[0];
            best = arch;
        }
    };
    // One outline a lane; the lanes of a last, smaller group repeat its
    // first outline.
    float outlines[2 * kEyeOutlinePoints][kNetColumns];
    float* columns = scratch.columns;
    CandidateColumns<Arch> scores(&net, &columns, 1);
    const auto sample = [&](int32_t count) {
        for (int32_t i = 0; i < 2 * kEyeOutlinePoints; ++i)
            std::fill(outlines[i] + count, outlines[i] + kNetColumns, outlines[i][0]);
        sampleUpperSideColumns(scratch.padded, outlines, c, columns);
    };
    for (int32_t p = 0; p <= kArchRaiseLast; p += kArchParameterStep) {
        for (int32_t q = 0; q <= kArchStretchLast; q += kArchParameterStep) {
            for (int32_t r = -kArchTiltRange; r <= kArchTiltRange; r += kArchParameterStep) {
                if (candidateSkipped(p, q, r))
                    continue;
                placeUpperSide(side, p, q, r, candidate);
                if (reachesBrow(fit, candidate))
                    continue;
                for (int32_t i = 0; i < 2 * kEyeOutlinePoints; ++i)
                    outlines[i][scores.lane()] = candidate[i];
                scores.add({p, q, r}, sample, take);
            }
        }
    }
    scores.finish(sample, take);
    placeUpperSide(side, best.p, best.q, best.r, outline);
}

void turnToOutputFrame(int32_t eye, const float lineDir[2], float* points, int32_t count)
{
    const float cs = lineDir[0];
    const float sn = eye == 0 ? lineDir[1] : -lineDir[1];
    for (int32_t i = 0; i < count; ++i) {
        const EyeVec d = pointAt(points, i) - kPatchCentre;
        storePoint(points, i, {0.5f + d.x * cs + d.y * sn, 0.5f - d.x * sn + d.y * cs});
    }
}

void alignOutlineLowerSide(float outline[24])
{
    const auto O = [outline](int32_t i) { return pointAt(outline, i); };
    const EyeVec axis = midpoint(O(0), O(11)) - midpoint(O(5), O(6));
    const EyeVec e = unitOr(axis, kNoDirection);
    if (e.x == 0.0f && e.y == 0.0f)
        return;
    const EyeVec n = perpendicular(e);
    float u[kEyeOutlinePoints];
    float v[kEyeOutlinePoints];
    for (int32_t k = 0; k < kEyeOutlinePoints; ++k) {
        u[k] = dot(O(k), e);
        v[k] = dot(O(k), n);
    }
    u[0] += kOutlineInnerNudge;
    for (int32_t k = 6; k < kEyeOutlinePoints; ++k)
        u[k] = u[11 - k];
    storePoint(outline, 0, u[0] * e + v[0] * n);
    for (int32_t k = 6; k < kEyeOutlinePoints; ++k)
        storePoint(outline, k, u[k] * e + v[k] * n);
}

void containUpperLid(EyeFitScratch& scratch, const float up[2], const float outline[24], float shape[12])
{
    buildOutlineMask(scratch.mask, outline);
    const EyeVec a = {up[0], up[1]};
    const float rmax = largestLidRatio(scratch.mask, shape, a);
    if (!(rmax >= 1.0f))
        return;
    const EyeVec across = perpendicular(a);
    for (int32_t i : {1, 2}) {
        const EyeVec d = pointAt(shape, i) - kPatchCentre;
        storePoint(shape, i, kPatchCentre + (dot(d, a) / rmax) * a + dot(d, across) * across);
    }
}

} // namespace engine
