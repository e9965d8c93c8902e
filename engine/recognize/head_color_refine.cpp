/*
 * Moves a head contour to where the picture's colours change most clearly from head to background.
 * refineHeadContour runs the stages in a fixed order on one shared RefineWork. Colour samples of
 * the background and of four head areas give one axis per area, and projecting the picture on
 * these axes gives four maps, merged into a likelihood map in maps[0]. That map is seeded from the
 * masks, strengthened at lines and put on a log scale. Each contour point then slides along a
 * preset direction to its best contrast, weak results are restored or interpolated, and the
 * smoothed contour is stored.
 */
#include "engine/recognize/head_color_refine.h"

#include "engine/detect/color_stats.h"
#include "engine/detect/image_draw.h"
#include "engine/detect/image_filter.h"
#include "engine/detect/pixel_ops.h"
#include "engine/detect/random.h"
#include "engine/recognize/head_contour_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace engine {
namespace {

constexpr float kRefineScale = static_cast<float>(kRefineSide);
constexpr int32_t kRefineLast = kRefineSide - 1;
constexpr uint8_t kLowerSeedValue = 128;

// Upper background: the background columns beside the head, the rows above it, and
// the samples that are enough.
constexpr int32_t kUpperBackgroundTopRow = 63;
constexpr int32_t kUpperBackgroundLowRow = 33;
constexpr int32_t kUpperBackgroundLeftLast = 20;
constexpr int32_t kUpperBackgroundRightFirst = 42;
// Tested only after a whole row, so the count can pass it. With 64 columns a row offers 21 + 22 =
// 43 cells beside the head; if none is masked, five rows give 215 samples and the sixth ends the
// search at 258.
constexpr int32_t kUpperBackgroundEnough = 256;

// Jaw line: the jaw line from J9 over the top pair to J4.
constexpr int32_t kJawLinePoints = 8;
// The order wraps from index 11 to 0, so the jaw points are taken as a closed ring of at least 12.
constexpr int32_t kJawLineOrder[kJawLinePoints] = {9, 10, 11, 0, 1, 2, 3, 4};
constexpr int32_t kJawLineSteps = 32;

// Between the eyes.
constexpr float kBetweenEyesSpreadX = 0.1f;
constexpr float kBetweenEyesSpreadY = 0.2f;

// Seeding: the jaw fill keeps this far from the map's border.
constexpr int32_t kJawFillMargin = 4;

// Line response: the line detector's reach and the level a line must stay under.
constexpr int32_t kLineReach = 7;
constexpr int32_t kLineMaxLevel = 64;

// Log scale.
constexpr int32_t kLogFloorAbove = 64;
constexpr int32_t kLogFloorBelow = 32;
// The table runs from 32 ln 1 = 0 to 32 ln 256, which truncates to 177.
constexpr float kLogGain = 32.0f;

// Directions: the side directions (153 and 162 degrees, and their mirrors)
// and the crown fan from 0.9 pi down to 0.1 pi.
constexpr float kDirA[2] = {-0.8910065f, 0.4539905f};
constexpr float kDirB[2] = {-0.9510565f, 0.3090170f};
constexpr float kDirAMirror[2] = {0.8910065f, 0.4539905f};
constexpr float kDirBMirror[2] = {0.9510565f, 0.3090170f};
// The fan starts at 162 degrees and ends at 18, the angles of kDirB and its mirror, so the
// directions do not jump where the sides meet the crown.
constexpr double kFanStart = 0.9 * std::numbers::pi;
constexpr double kFanSpan = 0.8 * std::numbers::pi;
constexpr int32_t kSideBlendFar = 6;
constexpr int32_t kSideBlendNear = 3;
constexpr int32_t kSideBlendAfter = 2;
constexpr int32_t kSideBlendAfterEnd = 5;
constexpr float kSideBlendPoints = 3.0f;

// Direction search.
constexpr float kSideSearchFrom = -0.15f;
constexpr float kCrownSearchFrom = -0.025f;
constexpr float kDirectionSearchTo = 0.25f;
constexpr float kDirectionSearchStep = 0.002f;

// Side check and weak-point repair: how far past the mouth the left side looks for a good
// point above a weak one, and below the mouth the right side for one below.
constexpr int32_t kLeftRepairReach = 5;
constexpr int32_t kRightRepairReach = 6;

// Working memory of one refinement, allocated once.
struct RefineWork {
    ColorPlanes planes;
    ColorSamples upperBackground;
    ColorSamples jawLine;
    ColorSamples betweenEyes;
    ColorSamples background;
    ColorSamples headLow;
    ColorSamples headBottom;
    // One map per head model. After mergeHeadModels the first one holds the result and the others
    // are no longer needed.
    uint8_t maps[kHeadColorModels][kRefinePixels];
    // Two grids end to end: addLineResponse keeps its 2 x 2 means in the first and the line
    // strengths in the second.
    uint8_t scratch[2 * kHeadGridPixels];
    float directions[2 * kHeadContourMaxPoints];
    float scores[kHeadContourMaxPoints];
    // The contour as it was before the search, for a side that has to be restored.
    float backup[2 * kHeadContourMaxPoints];
    // Room for 2 n - 1 points of x, y when n is kHeadContourMaxPoints.
    float smoothed[2 * (2 * kHeadContourMaxPoints - 1)];
};

// Truncates and then clamps, so a coordinate of 1 gives the last pixel instead of one past it, and
// points outside the picture read its border.
int32_t refineCoord(float v)
{
    return std::clamp(truncPixel(v * kRefineScale), 0, kRefineLast);
}

// The 128-grid sample of a 64 cell.
void addCellSample(const ColorPlanes& planes, int32_t c, int32_t r, ColorSamples* samples)
{
    // Cell c covers pixel columns 2 c and 2 c + 1, and the second of them stands for the cell;
    // rows work alike. Cell 63 therefore reads pixel 127, still inside the picture.
    addColorSample(planes, 2 * c + 1, 2 * r + 1, samples);
}

void addPointSample(const ColorPlanes& planes, float x, float y, ColorSamples* samples)
{
    addColorSample(planes, refineCoord(x), refineCoord(y), samples);
}

// t is the weight of a, not of b: t = 1 gives a and t = 0 gives b.
void blend(const float a[2], const float b[2], float t, float* out)
{
    out[0] = t * a[0] + (1.0f - t) * b[0];
    out[1] = t * a[1] + (1.0f - t) * b[1];
}

void setDirection(const float d[2], float* out)
{
    out[0] = d[0];
    out[1] = d[1];
}

float minOf4(float a, float b, float c, float d)
{
    return std::min(std::min(a, b), std::min(c, d));
}

// Rising and falling steps of a stretch of the 2 x 2 means, split at `split`.
struct StepSums {
    float upBefore;
    float downBefore;
    float upAfter;
    float downAfter;

    // A step of 0 adds to neither sum.
    void add(int32_t d, bool before)
    {
        float& up = before ? upBefore : upAfter;
        float& down = before ? downBefore : downAfter;
        if (d > 0)
            up += static_cast<float>(d);
        else if (d < 0)
            down += static_cast<float>(-d);
    }
    // The smallest sum is large only when the brightness both rises and falls on both sides of the
    // split. A plain edge has no steps one way and gives 0; sums of 30, 20, 25 and 40 give 20.
    float weakest() const { return minOf4(upBefore, upAfter, downBefore, downAfter); }
};

// Index of the nearest point from `from` stepping by `step` up to `limit`
// (inclusive) whose score is good; -1 when there is none.
int32_t nearestGood(const float* scores, int32_t from, int32_t step, int32_t limit)
{
    // When from already lies beyond limit the loop does not run and the result is -1.
    for (int32_t k = from; step < 0 ? k >= limit : k <= limit; k += step) {
        if (scores[k] > kGoodScore)
            return k;
    }
    return -1;
}

// Every weak point j of first..last between good points (searched down to
// lowLimit and up to highLimit) goes on the line between them.
void interpolateWeakPoints(
    float* P, const float* scores, int32_t first, int32_t last, int32_t lowLimit, int32_t highLimit)
{
    for (int32_t j = first; j <= last; ++j) {
        // The scores stay as they are while points move, so a repaired point never serves as a
        // good end, and a run of weak points is spread along the same line.
        if (!(scores[j] < kWeakScore))
            continue;
        const int32_t p = nearestGood(scores, j - 1, -1, lowLimit);
        const int32_t q = nearestGood(scores, j + 1, 1, highLimit);
        // Without a good point on both sides there is no line to go on, and the point keeps the
        // place the search gave it.
        if (p < 0 || q < 0)
            continue;
        // w is the weight of point q: for p = 2, q = 5 and j = 3 it is 1 / 3, so the point lands a
        // third of the way from p to q.
        const float w = static_cast<float>(j - p) / static_cast<float>(q - p);
        blend(contourPoint(P, q), contourPoint(P, p), w, contourPoint(P, j));
    }
}

// A side with no counted points is not weak, which also keeps the division away from 0 / 0.
bool sideIsWeak(int32_t counted, int32_t good)
{
    return counted > 0 && static_cast<double>(static_cast<float>(good) / static_cast<float>(counted)) < kGoodSideShare;
}

} // namespace

// Red is the lowest byte of a pixel, then green, then blue, and the top byte is dropped:
// 0xFF102030 gives red 0x30, green 0x20 and blue 0x10.
void splitColorPlanes(const uint32_t* image, ColorPlanes* planes)
{
    for (int32_t i = 0; i < kRefinePixels; ++i) {
        planes->red[i] = static_cast<uint8_t>(image[i]);
        planes->green[i] = static_cast<uint8_t>(image[i] >> 8);
        planes->blue[i] = static_cast<uint8_t>(image[i] >> 16);
    }
}

// count is both the number of samples and the next free slot, so each sampler sets it to 0 before
// its first call. The position must lie inside the picture and the slot inside the sample arrays.
void addColorSample(const ColorPlanes& planes, int32_t c, int32_t r, ColorSamples* samples)
{
    const int32_t i = r * kRefineSide + c;
    const int32_t k = samples->count++;
    samples->c0[k] = planes.red[i];
    samples->c1[k] = planes.green[i];
    samples->c2[k] = planes.blue[i];
}

// Goes down from the top row and takes cells whose head mask is 0. It may end with few samples or
// none; refineHeadContour gives up on none.
void sampleUpperBackground(const ColorPlanes& planes, const uint8_t* headMask, ColorSamples* samples)
{
    samples->count = 0;
    for (int32_t r = kUpperBackgroundTopRow; r >= kUpperBackgroundLowRow; --r) {
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            const bool beside = c <= kUpperBackgroundLeftLast || c >= kUpperBackgroundRightFirst;
            if (beside && headMask[r * kHeadGridSide + c] == 0)
                addCellSample(planes, c, r, samples);
        }
        if (samples->count >= kUpperBackgroundEnough)
            return;
    }
}

void sampleJawLine(const ColorPlanes& planes, const float jaw[kJawPointCount][2], ColorSamples* samples)
{
    float line[kJawLinePoints][2];
    for (int32_t k = 0; k < kJawLinePoints; ++k) {
        line[k][0] = jaw[kJawLineOrder[k]][0];
        line[k][1] = jaw[kJawLineOrder[k]][1];
    }
    // Eight points make seven segments of 32 steps, so there is room for 224 curve points of x, y.
    float curve[2 * (kJawLinePoints - 1) * kJawLineSteps];
    const int32_t count = interpCatmullRom(kJawLinePoints, 2, &line[0][0], curve, kJawLineSteps);
    samples->count = 0;
    for (int32_t k = 0; k < count; ++k)
        addPointSample(planes, curve[2 * k], curve[2 * k + 1], samples);
}

void sampleBetweenEyes(
    const ColorPlanes& planes, const float eye0Inner[2], const float eye1Inner[2], ColorSamples* samples)
{
    // The fixed seed makes the samples the same on every run for the same eyes. It restarts the
    // generator that randSigned draws from, and x is drawn before y, so changing the order of the
    // draws changes the samples.
    seedRand(kBetweenEyesSeed);
    const float cx = (eye0Inner[0] + eye1Inner[0]) * 0.5f;
    const float cy = (eye0Inner[1] + eye1Inner[1]) * 0.5f;
    samples->count = 0;
    for (int32_t k = 0; k < kBetweenEyesSamples; ++k) {
        const float x = cx + kBetweenEyesSpreadX * randSigned();
        const float y = cy + kBetweenEyesSpreadY * randSigned();
        addPointSample(planes, x, y, samples);
    }
}

// Fills three sample sets from the rows up to the mouth. For mouthRow = 21, rows 10 to 21 give the
// background and headLow, and rows 0 to 10 give headBottom, so row 10 counts for both head sets.
// Mask values other than 0 and kHeadMaskSet are skipped. The bounds are clamped, so a mouth
// outside the picture does not lead to rows outside the mask.
void sampleLowerRows(const ColorPlanes& planes, const uint8_t* headMask, int32_t mouthRow, ColorSamples* background,
    ColorSamples* headLow, ColorSamples* headBottom)
{
    background->count = 0;
    headLow->count = 0;
    headBottom->count = 0;
    const int32_t lowRow = mouthRow / 2;
    for (int32_t r = std::max(lowRow, 0); r <= std::min(mouthRow, kHeadGridLast); ++r) {
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            const uint8_t v = headMask[r * kHeadGridSide + c];
            if (v == 0)
                addCellSample(planes, c, r, background);
            else if (v == kHeadMaskSet)
                addCellSample(planes, c, r, headLow);
        }
    }
    for (int32_t r = 0; r <= std::min(std::max(lowRow, 0), kHeadGridLast); ++r) {
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            if (headMask[r * kHeadGridSide + c] == kHeadMaskSet)
                addCellSample(planes, c, r, headBottom);
        }
    }
}

// The caller makes sure that there is at least one sample.
ColorModel colorModel(const ColorSamples& samples)
{
    ColorModel model;
    calcColorStats(model.scatter, model.mean, samples.count, samples.c0, samples.c1, samples.c2);
    return model;
}

// The projection fills the map and also returns a level taken with the background samples; the
// stretch then works on the map in place from that level, so the two calls cannot be swapped.
void projectHeadModel(
    const ColorPlanes& planes, const float axis[3], float mix, const ColorSamples& background, uint8_t* map)
{
    const float level = projectColorsOnAxis(mix, axis, planes.red, planes.green, planes.blue, map, kRefinePixels,
        background.c0, background.c1, background.c2, background.count);
    stretchAboveLevel(truncPixel(level), map, kRefinePixels);
}

// Keeps the two lower-row models out of the rows from the mouth up, then takes the largest value
// of the four maps. mouthRow counts rows of the coarser grid, so row 21 clears from map row 42.
void mergeHeadModels(int32_t mouthRow, uint8_t (*maps)[kRefinePixels])
{
    const int32_t firstCleared = std::max(2 * mouthRow, 0);
    if (firstCleared < kRefineSide) {
        const size_t bytes = static_cast<size_t>(kRefineSide - firstCleared) * kRefineSide;
        std::memset(maps[2] + firstCleared * kRefineSide, 0, bytes);
        std::memset(maps[3] + firstCleared * kRefineSide, 0, bytes);
    }
    // Each call folds one map into the next lower one, ending in maps[0]. In the reverse order
    // maps[3] would never reach it.
    maxBytes(maps[3], maps[2], kRefinePixels);
    maxBytes(maps[2], maps[1], kRefinePixels);
    maxBytes(maps[1], maps[0], kRefinePixels);
}

// The three masks are applied in turn and the last match wins: a pixel inside the jaw gets the
// full value even where a side or lower seed also covers it. One mask cell sets a block of 2 x 2
// pixels.
void applyHeadSeeds(const HeadContourMasks& masks, uint8_t* likelihood)
{
    for (int32_t r = 0; r < kRefineSide; ++r) {
        for (int32_t c = 0; c < kRefineSide; ++c) {
            const int32_t cell = (r / 2) * kHeadGridSide + c / 2;
            uint8_t& v = likelihood[r * kRefineSide + c];
            if (masks.sideSeedMask[cell] == kHeadMaskSet)
                v = 0;
            if (masks.lowerSeedMask[cell] == kHeadMaskSet)
                v = kLowerSeedValue;
            const bool inner = r >= kJawFillMargin && r < kRefineSide - kJawFillMargin && c >= kJawFillMargin &&
                c < kRefineSide - kJawFillMargin;
            if (inner && masks.jawOutsideMask[cell] == 0)
                v = kHeadMaskSet;
        }
    }
}

// Adds the strength of thin structures to the darker parts of the map. The strengths are all taken
// from the means before the map is changed, so a result does not depend on the order of the cells.
void addLineResponse(uint8_t* likelihood, uint8_t* scratch)
{
    uint8_t* means = scratch;
    uint8_t* lines = scratch + kHeadGridPixels;
    for (int32_t y = 0; y < kHeadGridSide; ++y) {
        const uint8_t* row0 = likelihood + 2 * y * kRefineSide;
        const uint8_t* row1 = row0 + kRefineSide;
        for (int32_t x = 0; x < kHeadGridSide; ++x)
            means[y * kHeadGridSide + x] =
                static_cast<uint8_t>((row0[2 * x] + row0[2 * x + 1] + row1[2 * x] + row1[2 * x + 1]) >> 2);
    }
    const auto S = [means](int32_t r, int32_t c) { return static_cast<int32_t>(means[r * kHeadGridSide + c]); };
    for (int32_t y = 0; y < kHeadGridSide; ++y) {
        for (int32_t x = 0; x < kHeadGridSide; ++x) {
            if (S(y, x) > kLineMaxLevel) {
                lines[y * kHeadGridSide + x] = 0;
                continue;
            }
            StepSums vertical = {};
            // The step from r to r + 1 is read, so r ends one short of the last row. Away from the
            // border this gives seven steps on each side of the cell, in each of three columns.
            for (int32_t r = std::max(y - kLineReach, 0); r <= std::min(y + kLineReach - 1, kHeadGridLast - 1); ++r)
                for (int32_t c = std::max(x - 1, 0); c <= std::min(x + 1, kHeadGridLast); ++c)
                    vertical.add(S(r + 1, c) - S(r, c), r < y);
            StepSums horizontal = {};
            for (int32_t c = std::max(x - kLineReach, 0); c <= std::min(x + kLineReach - 1, kHeadGridLast - 1); ++c)
                for (int32_t r = std::max(y - 1, 0); r <= std::min(y + 1, kHeadGridLast); ++r)
                    horizontal.add(S(r, c + 1) - S(r, c), c < x);
            // A line needs to show in only one of the two directions.
            lines[y * kHeadGridSide + x] = truncToByte(std::max(horizontal.weakest(), vertical.weakest()));
        }
    }
    for (int32_t r = 0; r < kRefineSide; ++r) {
        for (int32_t c = 0; c < kRefineSide; ++c) {
            uint8_t& v = likelihood[r * kRefineSide + c];
            // The sum is taken as an integer and held at 255; in a byte it would wrap round to a
            // dark value.
            v = static_cast<uint8_t>(std::min(255, v + lines[(r / 2) * kHeadGridSide + c / 2]));
        }
    }
}

void logScaleLikelihood(int32_t mouthRow128, uint8_t* likelihood)
{
    uint8_t table[256];
    for (int32_t v = 0; v < 256; ++v)
        table[v] = truncToByte(kLogGain * std::log(static_cast<float>(v + 1)));
    for (int32_t r = 0; r < kRefineSide; ++r) {
        // Values under the floor take table[0], which is 0. A value of 40 becomes 0 above the
        // mouth row, where the floor is 64, and 118 at or below it.
        const int32_t floor = r > mouthRow128 ? kLogFloorAbove : kLogFloorBelow;
        for (int32_t c = 0; c < kRefineSide; ++c) {
            uint8_t& v = likelihood[r * kRefineSide + c];
            v = table[v < floor ? 0 : v];
        }
    }
}

// Finds where each half of the contour first reaches the two heights, scanning inward from both
// ends. Neither scan leaves its own half. When no point is high enough the results are half and
// half - 1, so the left anchor passes the right one and the range between them is empty.
ContourAnchors findContourAnchors(int32_t n, const float* P, float eyeMouthY, float mouthY)
{
    const int32_t half = n / 2;
    const auto firstFromStart = [&](float y) {
        for (int32_t i = 0; i < half; ++i) {
            if (contourPoint(P, i)[1] >= y)
                return i;
        }
        return half;
    };
    const auto firstFromEnd = [&](float y) {
        for (int32_t j = n - 1; j >= half; --j) {
            if (contourPoint(P, j)[1] >= y)
                return j;
        }
        return half - 1;
    };
    return {firstFromStart(eyeMouthY), firstFromEnd(eyeMouthY), firstFromStart(mouthY), firstFromEnd(mouthY)};
}

void searchDirections(int32_t n, const ContourAnchors& a, float* directions)
{
    // The fan's step in double precision, rounded to float, as its angles.
    const float fanStep = a.k2 > a.k1 ? static_cast<float>(kFanSpan / static_cast<double>(a.k2 - a.k1)) : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float* d = contourPoint(directions, i);
        if (i < a.k3 - kSideBlendFar) {
            setDirection(kDirA, d);
        } else if (i < a.k3 - kSideBlendNear) {
            // For k3 = 20, points 14, 15 and 16 take 1, 2 / 3 and 1 / 3 of kDirA, and point 17 is
            // the first past the blend.
            blend(kDirA, kDirB, static_cast<float>(a.k3 - kSideBlendNear - i) / kSideBlendPoints, d);
        } else if (i <= a.k4 + kSideBlendAfter) {
            if (i < a.k1) {
                setDirection(kDirB, d);
            } else if (i > a.k2) {
                setDirection(kDirBMirror, d);
            } else {
                const float angle = a.k2 > a.k1
                    ? static_cast<float>(kFanStart - static_cast<double>(i - a.k1) * fanStep)
                    : static_cast<float>(std::numbers::pi / 2.0);
                d[0] = std::cos(angle);
                d[1] = std::sin(angle);
            }
        } else if (i <= a.k4 + kSideBlendAfterEnd) {
            // The mirror of the left blend: for k4 = 40, points 43, 44 and 45 take 1 / 3, 2 / 3
            // and 1 of kDirAMirror.
            blend(kDirAMirror, kDirBMirror, static_cast<float>(i - a.k4 - kSideBlendAfter) / kSideBlendPoints, d);
        } else {
            setDirection(kDirAMirror, d);
        }
    }
}

// Moves each point in place to the best contrast along its direction and records its score. The
// anchors are indices, so they stay valid while the points move. Points from k3 to k4 count for
// neither side.
SideScores searchAlongDirections(int32_t n, float* P, const float* directions, const ContourAnchors& a,
    const uint8_t* band, const uint8_t* likelihood, float* scores)
{
    SideScores sides = {};
    for (int32_t i = 0; i < n; ++i) {
        float* p = contourPoint(P, i);
        const float* d = contourPoint(directions, i);
        // A point with no candidate above this starting score stays where it is and keeps this
        // value as its score.
        float bestScore = kHeadSearchStartScore;
        float bestT = 0.0f;
        const float from = i < a.k1 || i > a.k2 ? kSideSearchFrom : kCrownSearchFrom;
        for (float t = from; t <= kDirectionSearchTo; t += kDirectionSearchStep) {
            const float q[2] = {p[0] + t * d[0], p[1] + t * d[1]};
            const int32_t cell = std::clamp(headGridCoord(q[1]), 0, kHeadGridLast) * kHeadGridSide +
                std::clamp(headGridCoord(q[0]), 0, kHeadGridLast);
            // Candidates outside the band score 0 without being measured.
            const float score =
                band[cell] == kHeadMaskSet ? sideContrastRatio(likelihood, kRefineSide, kRefineSide, q, d) : 0.0f;
            // The strict comparison keeps the first of equal scores, which is the innermost one.
            if (score > bestScore) {
                bestScore = score;
                bestT = t;
            }
        }
        scores[i] = bestScore;
        p[0] += bestT * d[0];
        p[1] += bestT * d[1];
        const bool good = bestScore > kGoodScore;
        if (i < a.k3) {
            sides.countLeft += 1;
            sides.goodLeft += good;
        }
        if (i > a.k4) {
            sides.countRight += 1;
            sides.goodRight += good;
        }
    }
    return sides;
}

// Treats each side as a whole first: too small a share of good points puts the entire side back
// from the backup. Otherwise only its weak points are interpolated. The crown between the anchors
// is left as the search placed it.
void repairContourSides(
    int32_t n, float* P, const float* backup, const float* scores, const ContourAnchors& a, const SideScores& sides)
{
    if (sideIsWeak(sides.countLeft, sides.goodLeft)) {
        std::memcpy(P, backup, sizeof(float) * 2 * static_cast<size_t>(a.k3));
    } else {
        // The end point 0 has no neighbour before it, so the repair starts at 1. For k3 = 20 it
        // covers points 1 to 18 and may lean on good points up to index 24, past the side itself.
        interpolateWeakPoints(P, scores, 1, a.k3 - 2, 0, std::min(a.k3 + kLeftRepairReach - 1, n - 1));
    }
    if (sideIsWeak(sides.countRight, sides.goodRight)) {
        const int32_t first = a.k4 + 1;
        std::memcpy(
            contourPoint(P, first), contourPoint(backup, first), sizeof(float) * 2 * static_cast<size_t>(n - first));
    } else if (a.k4 < n - 1) {
        interpolateWeakPoints(P, scores, a.k4 + 1, n - 2, std::max(a.k4 - kRightRepairReach, 0), n - 1);
    }
}

// Requires n at most kHeadContourMaxPoints. P is changed in place during the search, while the
// result goes to head. Returns false, with P and head as they were, when either background has no
// samples.
bool refineHeadContour(
    const Stage2Values& stage2, HeadOutline& head, const HeadContourMasks& masks, int32_t n, float* P)
{
    const float(*jaw)[2] = stage2.blocks[kHeadJawBlock];
    const float* eye0Inner = stage2.blocks[kHeadEye0Block][0];
    const float* eye1Inner = stage2.blocks[kHeadEye1Block][0];
    const float* mouth = stage2.blocks[kHeadMouthBlock][kHeadMouthMiddle];
    // Plain new leaves the large arrays unset, so each stage has to write its buffers before a
    // later one reads them.
    const std::unique_ptr<RefineWork> w(new RefineWork);

    // Planes, upper background, lower rows, jaw line, between the eyes: the
    // colour planes and samples.
    splitColorPlanes(stage2.image.get(), &w->planes);
    const int32_t mouthRow = headGridCoord(mouth[1]);
    sampleUpperBackground(w->planes, masks.headMask, &w->upperBackground);
    sampleLowerRows(w->planes, masks.headMask, mouthRow, &w->background, &w->headLow, &w->headBottom);
    if (w->upperBackground.count < 1 || w->background.count < 1)
        return false;
    sampleJawLine(w->planes, jaw, &w->jawLine);
    sampleBetweenEyes(w->planes, eye0Inner, eye1Inner, &w->betweenEyes);

    // Lower rows and projection: the four models against the background,
    // projected and merged.
    const ColorModel upper = colorModel(w->upperBackground);
    const ColorModel lower = colorModel(w->background);
    const ColorSamples* heads[kHeadColorModels] = {&w->jawLine, &w->betweenEyes, &w->headLow, &w->headBottom};
    for (int32_t k = 0; k < kHeadColorModels; ++k) {
        uint8_t* map = w->maps[k];
        // An area without samples has no colour model. Its map is set to 0, which has no effect
        // when the maps are merged by their maximum.
        if (heads[k]->count < 1) {
            std::memset(map, 0, kRefinePixels);
            continue;
        }
        // This head hides the outline parameter until the end of the loop body.
        const ColorModel head = colorModel(*heads[k]);
        // The jaw line and the area between the eyes are set against the upper background, the two
        // lower areas against the lower one. The projection below takes the lower background
        // samples for each model.
        const ColorModel& against = k < 2 ? upper : lower;
        float axis[3];
        calcDiscriminantAxis(axis, head.mean, against.mean, head.scatter, against.scatter);
        projectHeadModel(w->planes, axis, kHeadModelMix[k], w->background, map);
    }
    mergeHeadModels(mouthRow, w->maps);

    // Seeding, line response, log scale: the likelihood map.
    uint8_t* likelihood = w->maps[0];
    applyHeadSeeds(masks, likelihood);
    addLineResponse(likelihood, w->scratch);
    logScaleLikelihood(truncPixel(mouth[1] * kRefineScale), likelihood);

    // Contour anchors, directions, direction search, side check, weak-point
    // repair: the search along the fixed directions.
    const float eyeMouthY = ((eye0Inner[1] + eye1Inner[1]) * 0.5f + mouth[1]) * 0.5f;
    const ContourAnchors anchors = findContourAnchors(n, P, eyeMouthY, mouth[1]);
    // Must come before the search, which overwrites P.
    std::memcpy(w->backup, P, sizeof(float) * 2 * static_cast<size_t>(n));
    searchDirections(n, anchors, w->directions);
    const SideScores sides =
        searchAlongDirections(n, P, w->directions, anchors, masks.bandOutsideJawMask, likelihood, w->scores);
    repairContourSides(n, P, w->backup, w->scores, anchors, sides);

    // Smoothing.
    const int32_t m = smoothHeadContour(jaw, n, P, w->smoothed);
    // points and aux receive the same m smoothed points.
    storeContourCopy(&head.points, &head.count, w->smoothed, m);
    storeContourCopy(&head.aux, &head.auxCount, w->smoothed, m);
    return true;
}

} // namespace engine
