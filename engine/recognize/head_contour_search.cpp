/*
 * Turns the band between the inner and the outer contour into a head mask, then fits contour P to
 * a soft mask. The image is split into colour regions, whose labels are set from the soft mask,
 * changed by hair colours and neighbour votes, and written back. Each contour point is then
 * searched along its normal for the offset with the best contrast, and the result is smoothed and
 * pushed out of the jaw. HeadSegments carries the regions between steps: segmentHeadImage fills it
 * and voteCrownRegions frees the regions, so steps that read them must run in between.
 */
#include "engine/recognize/head_contour_search.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_filter.h"
#include "engine/detect/image_mask.h"
#include "engine/detect/lanes.h"
#include "engine/detect/pixel_ops.h"
#include "engine/detect/wide_lanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace engine {
namespace {

// sideContrastRatio: 8 lines across the boundary, 8 samples deep on each
// side, and the bias that keeps an empty outside from dividing by zero.
constexpr int32_t kContrastLines = 8;
constexpr int32_t kContrastDepth = 8;
// The eight lines are shifted from 0.02 down to 0.02 - 7 x 0.005 = -0.015 along the boundary.
constexpr float kContrastLineStart = 0.02f;
constexpr float kContrastLineStep = 0.005f;
// On the 64 grid one step is 0.4 pixel, so neighbouring samples often share a pixel. The deepest
// sample lies 7 x 0.00625 x 64 = 2.8 pixels from the boundary.
constexpr float kContrastDepthStep = 0.00625f;
// One side has 64 samples and sums to at most 64 x 255 = 16320, so the bias weighs about as much
// as a half-bright outside.
constexpr float kContrastBias = 8192.0f;

// The normal search's offsets are scored in whole sets of the widest lanes.
constexpr int32_t kNormalSearchLanes = 16;
// Rounding the offset count up to a whole set of lanes adds at most 15 entries, and this keeps the
// padded arrays within kNormalSearchRoom.
static_assert((kNormalSearchTo - kNormalSearchFrom) / kNormalSearchStep + 1 + kNormalSearchLanes < kNormalSearchRoom);

#if VESPERINE_WIDE_LANES
// The wide lanes' samples of sideContrastRatio, 16 a line: each line's shift
// along the boundary, and each sample's depth across it (negative inside).
constexpr int32_t kContrastLineSamples = 2 * kContrastDepth;
constexpr int32_t kContrastSamples = kContrastLines * kContrastLineSamples;
constexpr std::array<float, kContrastLines> kContrastShift = [] {
    std::array<float, kContrastLines> shift{};
    for (int32_t l = 0; l < kContrastLines; ++l)
        shift[l] = kContrastLineStart - kContrastLineStep * static_cast<float>(l);
    return shift;
}();
constexpr std::array<float, kContrastLineSamples> kContrastReach = [] {
    std::array<float, kContrastLineSamples> reach{};
    for (int32_t k = 0; k < kContrastLineSamples; ++k) {
        const float u = kContrastDepthStep * static_cast<float>(k % kContrastDepth);
        // Samples 0..7 go inward and 8..15 outward at the same depths: k = 3 gives -0.01875 and k
        // = 11 gives +0.01875. Depth 0 is counted on both sides.
        reach[k] = k / kContrastDepth % 2 == 0 ? -u : u;
    }
    return reach;
}();

// The normal search packs a change of a sample's pixel in one word: the
// lane (the position in its set of lanes), the side, the old pixel offset
// and the new one.
constexpr int32_t kPackedLaneBits = 4;
constexpr int32_t kPackedOldShift = kPackedLaneBits + 1;
// Four lane bits and one side bit put the old offset at bit 5. An offset up to 4095 takes 12 bits,
// so the new one starts at bit 17 and ends below bit 29, inside the 32-bit word.
constexpr int32_t kPackedNewShift = kPackedOldShift + std::bit_width(static_cast<uint32_t>(kHeadGridPixels - 1));
static_assert(std::has_single_bit(static_cast<uint32_t>(kHeadGridPixels)));
static_assert(kPackedNewShift + std::bit_width(static_cast<uint32_t>(kHeadGridPixels - 1)) < 32);

// The samples' steps for a direction d: line l's shift s_l as (s_l d.y,
// s_l d.x), and the reach u across the line as (u d.x, u d.y).
struct ContrastSteps {
    float lineX[kContrastLines];
    float lineY[kContrastLines];
    float reachX[kContrastLineSamples];
    float reachY[kContrastLineSamples];
};

// lineY holds s d.x without a sign; the scalar path subtracts the same product from p.y. Both
// paths must apply it the same way to sample the same pixels.
ContrastSteps contrastSteps(const float d[2])
{
    ContrastSteps steps;
    for (int32_t l = 0; l < kContrastLines; ++l) {
        steps.lineX[l] = kContrastShift[l] * d[1];
        steps.lineY[l] = kContrastShift[l] * d[0];
    }
    for (int32_t k = 0; k < kContrastLineSamples; ++k) {
        steps.reachX[k] = kContrastReach[k] * d[0];
        steps.reachY[k] = kContrastReach[k] * d[1];
    }
    return steps;
}

// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
VESPERINE_TARGET_AVX2_BEGIN
namespace lanes8 {
using namespace wide8;
#include "engine/recognize/contrast_lanes.h"
} // namespace lanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace lanes16 {
using namespace wide16;
#include "engine/recognize/contrast_lanes.h"
} // namespace lanes16
VESPERINE_TARGET_END
#endif

// The ring prior.
constexpr int32_t kPriorFirstRow = 28;
constexpr int32_t kPriorCentreRow = 42;
constexpr float kPriorUnit = 32.0f;
// In units of 32 pixels this puts the ring 11.2 pixels from column 32, row 42.
constexpr float kPriorRadius = 0.35f;
// Outside the ring the prior reaches 0 where (d - 0.35)^2 = 255 / 4080, at d = 0.6 or 19.2 pixels.
// The inner fall is eight times steeper and reaches 0 at about 8.4 pixels.
constexpr float kPriorOuterFall = -4080.0f;
constexpr float kPriorInnerFall = -32640.0f;
// Below the centre row the loss is about 4 per squared row: seven rows down it takes about 197 and
// eight rows down more than 255, so even the ring's peak is gone there.
constexpr float kPriorRowFall = -1024.0f;
constexpr int32_t kPriorBlurRadius = 1;

// Background spread and prior injection: the background half of the grid.
constexpr int32_t kUpperHalfRow = kHeadGridSide / 2;
// This is the number of pixels in the upper half, 32 x 64, so the sum becomes a mean over that
// half.
constexpr float kPriorInjectionDivisor = 2048.0f;
constexpr float kPriorInjectionShare = 0.005f;
// One above the unknown value 128, so an injected prior can only raise a pixel toward foreground.
constexpr uint8_t kPriorInjectionMin = 129;

// Hair colours: the hair band's top (A and B at the crown), and the temple
// heights that bound it below.
constexpr float kHairTopInner = 0.15f;
constexpr float kHairTopOuter = 0.85f;
constexpr int32_t kHairBandPoint = 16;
constexpr int32_t kFaceBandPoint = 21;
constexpr int32_t kHistogramToBackground = -1;
constexpr int32_t kHistogramToForeground = 1;

// Middle contour.
constexpr int32_t kMiddleContourOffset = 13;
constexpr float kMiddleContourBase = 0.5f;
constexpr float kMiddleContourSlope = 0.04f;
constexpr float kMiddleContourMax = 0.8f;

// Crown mask.
constexpr int32_t kCrownFirst = 20; // A[half - 20] .. A[half + 19]
constexpr int32_t kCrownPoints = 40;
// Nonzero, so the fill stops at this curve, and different from kHeadMaskSet, so the last pass can
// remove the curve again.
constexpr uint8_t kCrownMiddleValue = 64;

// Crown votes: relabelByNeighborMajority's background vote.
constexpr int32_t kVoteBackground = 0;

// Core cut.
constexpr int32_t kHeadCoreErosions = 4;

// pushContourOutOfJaw: the shares of the contour pushed left and right.
constexpr int32_t kPushLeftEighths = 3;
constexpr int32_t kPushRightEighths = 5;
constexpr int32_t kJawPushPixels = kJawPushSide * kJawPushSide;

// The region label of every pixel.
void labelsToMap(const HeadSegments* s, uint8_t* map)
{
    for (int32_t i = 0; i < kHeadGridPixels; ++i)
        map[i] = static_cast<uint8_t>(s->regions[s->regionMap[i]]->label);
}

// The pixel of a region's mean position lies in the crown mask.
bool meanInCrown(const SegmentRegion* region, const uint8_t* crown)
{
    // The mean is truncated to a pixel and clamped, so the lookup stays inside the grid.
    const int32_t c = std::clamp(static_cast<int32_t>(region->meanX), 0, kHeadGridLast);
    const int32_t r = std::clamp(static_cast<int32_t>(region->meanY), 0, kHeadGridLast);
    return crown[r * kHeadGridSide + c] == kHeadMaskSet;
}

// One round of crown votes: the background vote and its snapshot inside the crown.
void crownVoteRound(const uint8_t* crown, HeadSegments* s, uint8_t* snapshot)
{
    // The vote changes labels that stay in the regions for the next round. The snapshot is 0
    // outside the crown, which blendCrownVotes relies on.
    relabelByNeighborMajority(kVoteBackground, s->regionCount, s->regions, s->regionMap, kHeadGridSide, kHeadGridSide);
    for (int32_t i = 0; i < kHeadGridPixels; ++i)
        snapshot[i] = crown[i] == kHeadMaskSet ? static_cast<uint8_t>(s->regions[s->regionMap[i]]->label) : 0;
}

} // namespace

// Samples are taken at p - u d (inside) and p + u d (outside), so the score is high where the
// image is bright behind p and dark ahead of it along d. With 255 inside and 0 outside it is 16320
// / 8192, about 1.99; with 255 on both sides it is 16320 / 24512, about 0.67.
float sideContrastRatio(const uint8_t* image, int32_t width, int32_t height, const float p[2], const float d[2])
{
#if VESPERINE_WIDE_LANES
    // The width is asked at run time because the wide versions use instructions that the processor
    // may lack. Other widths fall through to the four-lane code below.
    switch (laneWidth()) {
    case lanes16::kLanes:
        return lanes16::contrastRatio(image, width, height, p, d);
    case lanes8::kLanes:
        return lanes8::contrastRatio(image, width, height, p, d);
    default:
        break;
    }
#endif
    // The eight depths of a line are two sets of lanes; each lane computes
    // its sample position exactly as one scalar sample would.
    static_assert(kContrastDepth == 2 * kLaneCount);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float lastColumn = static_cast<float>(width - 1);
    const float lastRow = static_cast<float>(height - 1);
    Floats4 ux[2], uy[2];
    for (int32_t half = 0; half < 2; ++half) {
        const Floats4 m = toFloats4(Ints4{0, 1, 2, 3} + kLaneCount * half);
        const Floats4 u = kContrastDepthStep * m;
        ux[half] = u * d[0];
        uy[half] = u * d[1];
    }
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t l = 0; l < kContrastLines; ++l) {
        const float s = kContrastLineStart - kContrastLineStep * static_cast<float>(l);
        // (d.y, -d.x) is d turned by a quarter, so the shift moves the line along the boundary
        // while u moves across it.
        const float bx = p[0] + s * d[1];
        const float by = p[1] - s * d[0];
        for (int32_t half = 0; half < 2; ++half) {
            // Row and column are clamped before they form the index, so samples beyond the border
            // read border pixels.
            const Ints4 inner =
                truncClamped4((by - uy[half]) * h, lastRow) * width + truncClamped4((bx - ux[half]) * w, lastColumn);
            const Ints4 outer =
                truncClamped4((by + uy[half]) * h, lastRow) * width + truncClamped4((bx + ux[half]) * w, lastColumn);
            for (int32_t k = 0; k < kLaneCount; ++k) {
                inside += image[inner[k]];
                outside += image[outer[k]];
            }
        }
    }
    return static_cast<float>(inside) / (static_cast<float>(outside) + kContrastBias);
}

namespace {

// sideContrastRatio on the head grid at q[j] = (qx[j], qy[j]) for j <
// count, the direction d, as scores[j]; qx, qy and scores hold count
// rounded up to kNormalSearchLanes entries.
void normalScores(
    const uint8_t* image, const float d[2], int32_t count, const float* qx, const float* qy, float* scores)
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case lanes16::kLanes:
        // The steps depend on the direction alone, so they are computed once and shared by all
        // positions of this normal.
        lanes16::contrastScores(image, count, qx, qy, contrastSteps(d), scores);
        return;
    case lanes8::kLanes:
        lanes8::contrastScores(image, count, qx, qy, contrastSteps(d), scores);
        return;
    default:
        break;
    }
#endif
    // This path writes just the first count scores; the rest of the rounded-up room stays unset.
    for (int32_t j = 0; j < count; ++j) {
        const float q[2] = {qx[j], qy[j]};
        scores[j] = sideContrastRatio(image, kHeadGridSide, kHeadGridSide, q, d);
    }
}

} // namespace

void pushContourOutOfJaw(const float jaw[kJawPointCount][2], int32_t n, float* points)
{
    // The parentheses zero the mask, which the fill needs because it spreads over zero pixels.
    const std::unique_ptr<uint8_t[]> mask(new uint8_t[kJawPushPixels]());
    constexpr float kScale = static_cast<float>(kJawPushSide);
    constexpr int32_t kLast = kJawPushSide - 1;
    drawCatmullRomClosed(kJawPointCount, 2, &jaw[0][0], kHeadMaskSet, mask.get(), kJawPushSide, kJawPushSide);
    // The fill starts midway between J3 and J10, which has to lie inside the drawn curve; from a
    // point outside it, the fill would cover the surroundings instead of the jaw.
    floodFillZero(truncPixel((jaw[3][0] + jaw[10][0]) * 0.5f * kScale),
        truncPixel((jaw[3][1] + jaw[10][1]) * 0.5f * kScale), kHeadMaskSet, mask.get(), kLast, kJawPushSide,
        kJawPushSide);
    // The jaw grows by a rim, so pushed points end up a little away from the jaw curve itself.
    dilateMask(mask.get(), kJawPushSide, kJawPushSide);

    // Positions outside the grid count as free, which ends the walk below at the border at the
    // latest.
    const auto inJaw = [&mask](int32_t c, int32_t r) {
        return r >= 0 && r <= kLast && c >= 0 && c <= kLast && mask[r * kJawPushSide + c] != 0;
    };
    const auto push = [&](int32_t i, int32_t step) {
        float* p = contourPoint(points, i);
        const int32_t r = truncPixel(p[1] * kScale);
        const int32_t start = truncPixel(p[0] * kScale);
        int32_t c = start;
        while (inJaw(c, r))
            c += step;
        // A point that was already free keeps its exact x. A moved one is put on the left edge of
        // the first free column.
        if (c != start)
            p[0] = static_cast<float>(c) / kScale;
    };
    // The middle quarter around the crown is not pushed: with n = 160 points 0..59 go left,
    // 100..159 go right and 60..99 stay.
    for (int32_t i = 0; i < n * kPushLeftEighths / 8; ++i)
        push(i, -1);
    for (int32_t i = n * kPushRightEighths / 8; i < n; ++i)
        push(i, 1);
}

// Segmentation creates the forest that the two later calls read, so it runs first. The means, the
// forest, the regions and the classified image belong to s from here on, and releaseHeadSegments
// gives them back.
void segmentHeadImage(const GridImage* image, const uint8_t* bandTrimap, uint8_t* classified, HeadSegments* s)
{
    int32_t components = 0;
    s->means = segmentRgbImage(
        image, kHeadSegmentSmoothing, kHeadSegmentThreshold, kHeadSegmentMinSize, &components, &s->forest);
    s->regionCount = buildSegmentRegions(image, s->forest, &s->regions, s->regionMap, kHeadGridSide, kHeadGridSide);
    s->classified = classifySegmentsBySeeds(s->means, bandTrimap, classified, s->componentMap, s->forest);
}

// Pointers are checked and reset, so a partly filled or already released s is accepted. Each image
// and the forest free their contents before the object itself is deleted.
void releaseHeadSegments(HeadSegments* s)
{
    for (GridImage** image : {&s->means, &s->classified}) {
        if (*image) {
            freeRgbGridImage(*image);
            delete *image;
            *image = nullptr;
        }
    }
    if (s->forest) {
        destroySegmentForest(s->forest);
        delete s->forest;
        s->forest = nullptr;
    }
    // The regions may already be gone after voteCrownRegions, so this check relies on
    // freeSegmentRegions having cleared the pointer passed by address.
    if (s->regions)
        freeSegmentRegions(&s->regions, s->regionCount);
    s->regionCount = 0;
}

void buildRingPrior(const uint8_t* bandTrimap, uint8_t* prior, uint8_t* scratch)
{
    for (int32_t r = 0; r < kHeadGridSide; ++r) {
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            const int32_t i = r * kHeadGridSide + c;
            const uint8_t t = bandTrimap[i];
            if (r < kPriorFirstRow || t == kTrimapForeground || t == 0) {
                prior[i] = 0;
                continue;
            }
            const float dx = static_cast<float>(c - kHeadGridMiddle);
            // Below the centre row the vertical distance is dropped, so the ring continues down as
            // two upright strips.
            const float dy = r < kPriorCentreRow ? 0.0f : static_cast<float>(r - kPriorCentreRow);
            const float d = std::sqrt(dx * dx + dy * dy) / kPriorUnit;
            const float k = d >= kPriorRadius ? kPriorOuterFall : kPriorInnerFall;
            // Column 32, row 53 is 11 pixels from the centre: d = 0.34375 is just inside the ring,
            // and v = 255 - 32640 x 0.00625^2, about 253.7.
            float v = 255.0f + k * (d - kPriorRadius) * (d - kPriorRadius);
            if (r < kPriorCentreRow) {
                const float below = static_cast<float>(kPriorCentreRow - r) / 255.0f;
                v += below * below * 255.0f * kPriorRowFall;
            }
            prior[i] = truncToByte(v);
        }
    }
    // The blur writes to scratch, which needs kHeadGridPixels bytes, and the result is copied
    // back. It also spreads some prior into neighbours that were set to 0 above.
    boxBlurGray(prior, scratch, kPriorBlurRadius, kHeadGridSide, kHeadGridSide);
    std::memcpy(prior, scratch, kHeadGridPixels);
}

int32_t decideUniformBackground(const uint8_t* soft, HeadSegments* s)
{
    // This overwrites the labels held in the regions, so the variance covers what soft marks as
    // background now. Labels set by earlier steps are lost.
    setRegionLabels(kHeadGridSide, kHeadGridSide, soft, s->regionMap, s->regions);
    const float variance = labelColorVariance(kTrimapBackground, s->regionCount, s->regions, kHeadGridSide);
    std::printf("\nSEGMENT VARIANCE = %g\n\n", static_cast<double>(variance));
    return variance <= kUniformBackgroundVariance ? 1 : 0;
}

void injectRingPrior(const uint8_t* prior, uint8_t* soft)
{
    float sum = 0.0f;
    for (int32_t i = kUpperHalfRow * kHeadGridSide; i < kHeadGridPixels; ++i) {
        if (soft[i] == kTrimapUnknown)
            sum += 2.0f * (static_cast<float>(prior[i]) / 255.0f - 0.5f);
    }
    // The sum must exceed 0.005 x 2048 = 10.24; otherwise soft stays as it is. The loop after this
    // covers the whole grid, not just the upper half that was summed.
    if (!(sum / kPriorInjectionDivisor > kPriorInjectionShare))
        return;
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        if (soft[i] == kTrimapUnknown && prior[i] >= kPriorInjectionMin)
            soft[i] = prior[i];
    }
}

void relabelByHairColors(int32_t n, const float* A, const float* B, uint8_t* soft, HeadSegments* s)
{
    const int32_t half = n / 2;
    const auto meanHeight = [n, A](int32_t i) {
        return (contourPoint(A, i)[1] + contourPoint(A, contourMirror(n, i))[1]) * 0.5f;
    };
    // Rows grow upward, so this row near the crown is the top of the hair band. It lies close to
    // the outer contour: 15 percent A and 85 percent B.
    const int32_t rowA =
        headGridCoord(kHairTopInner * contourPoint(A, half)[1] + kHairTopOuter * contourPoint(B, half)[1]);
    const int32_t rowB = headGridCoord(meanHeight(half - kHairBandPoint));
    const int32_t rowC = headGridCoord(meanHeight(half - kFaceBandPoint));
    // Both relabelling calls start from the region labels, so these are refreshed from soft first.
    // The second call sees the changes of the first.
    setRegionLabels(kHeadGridSide, kHeadGridSide, soft, s->regionMap, s->regions);
    relabelByColorNeighborhood(kHistogramToBackground, rowB, rowA, rowB, kHeadGridLast, s->regionCount, s->regions);
    relabelByColorHistogram(kHistogramToForeground, 0, rowC, 0, rowC, s->regionCount, s->regions);
    // Each pixel now takes its region's label, so differences within a region that soft held
    // before are gone.
    labelsToMap(s, soft);
}

void makeMiddleContour(int32_t n, const float* A, const float* B, float* C)
{
    const int32_t half = n / 2;
    const auto blend = [&](int32_t i, float f) {
        for (int32_t k = 0; k < 2; ++k)
            contourPoint(C, i)[k] = f * contourPoint(A, i)[k] + (1.0f - f) * contourPoint(B, i)[k];
    };
    for (int32_t i = 0; i < half; ++i) {
        // f is the share of A and grows with the distance from the crown. With half = 80, point 67
        // gets 0.5, point 60 gets 0.5 + 0.04 x 7 = 0.78, and points 59 and lower stop at 0.8.
        const int32_t j = half - kMiddleContourOffset - i;
        const float f = j >= 0
            ? std::min(kMiddleContourMax, kMiddleContourBase + kMiddleContourSlope * static_cast<float>(j))
            : kMiddleContourBase;
        blend(i, f);
        blend(contourMirror(n, i), f);
    }
    // The middle point of an odd count belongs to no pair, so the loop leaves it unset.
    if (n % 2 == 1)
        blend(half, kMiddleContourBase);
}

void drawCrownMask(int32_t n, const float* A, const float* C, uint8_t* crown)
{
    const int32_t half = n / 2;
    // This must not be negative, so n has to be at least 40.
    const int32_t first = half - kCrownFirst;
    std::memset(crown, 0, kHeadGridPixels);
    drawCatmullRomOpen(kCrownPoints, 2, contourPoint(A, first), kHeadMaskSet, crown, kHeadGridSide, kHeadGridSide);
    drawCatmullRomOpen(kCrownPoints, 2, contourPoint(C, first), kCrownMiddleValue, crown, kHeadGridSide, kHeadGridSide);
    // These lines join the ends of the two curves. Without them the fill would leak out of the
    // crown and cover the rest of the grid.
    for (const int32_t i : {first, contourMirror(n, first)}) {
        drawLine(crown, headGridCoord(contourPoint(A, i)[0]), headGridCoord(contourPoint(A, i)[1]),
            headGridCoord(contourPoint(C, i)[0]), headGridCoord(contourPoint(C, i)[1]), kHeadGridSide, kHeadGridSide,
            kHeadMaskSet);
    }
    floodFillZero(headGridCoord((contourPoint(A, half)[0] + contourPoint(C, half)[0]) * 0.5f),
        headGridCoord((contourPoint(A, half)[1] + contourPoint(C, half)[1]) * 0.5f), kHeadMaskSet, crown, kHeadGridLast,
        kHeadGridSide, kHeadGridSide);
    // Removes the curve through C, which served as a wall for the fill. The curve through A and
    // the joining lines carry the mask value and stay.
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        if (crown[i] != kHeadMaskSet)
            crown[i] = 0;
    }
}

// The three snapshots come from increasingly generous labels. The first follows the current ones,
// the second comes after crown regions with a label of 1 or more became foreground, and the third
// after crown regions still marked as background became unknown. Changes carry over from round to
// round.
void voteCrownRegions(const uint8_t* crown, HeadSegments* s, uint8_t* e1, uint8_t* e2, uint8_t* e3)
{
    crownVoteRound(crown, s, e1);
    for (int32_t k = 0; k < s->regionCount; ++k) {
        SegmentRegion* region = s->regions[k];
        if (meanInCrown(region, crown) && region->label >= 1)
            region->label = kTrimapForeground;
    }
    crownVoteRound(crown, s, e2);
    for (int32_t k = 0; k < s->regionCount; ++k) {
        SegmentRegion* region = s->regions[k];
        if (meanInCrown(region, crown) && region->label == kTrimapBackground)
            region->label = kTrimapUnknown;
    }
    crownVoteRound(crown, s, e3);
    // The labels live on in the snapshots alone, so no later step may use s->regions.
    freeSegmentRegions(&s->regions, s->regionCount);
}

void blendCrownVotes(const uint8_t* e1, const uint8_t* e2, const uint8_t* e3, uint8_t* soft)
{
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        if (soft[i] != kTrimapForeground)
            soft[i] = static_cast<uint8_t>((e1[i] + e2[i] + e3[i]) / 3);
    }
}

void makeHeadMask(const uint8_t* soft, const uint8_t* jawOutside, uint8_t* headMask, uint8_t* headCore)
{
    std::memcpy(headMask, soft, kHeadGridPixels);
    for (int32_t k = 0; k < kHeadGridSide; ++k) {
        headMask[kHeadGridLast * kHeadGridSide + k] = 0;
        headMask[k * kHeadGridSide + kHeadGridLast] = 0;
    }
    // The core is copied before the jaw is filled in, so it has the cleared border but not the
    // jaw.
    std::memcpy(headCore, headMask, kHeadGridPixels);
    // The loop leaves out the last row and column, so they stay 0 even where the jaw region
    // reaches them.
    for (int32_t r = 0; r < kHeadGridLast; ++r) {
        for (int32_t c = 0; c < kHeadGridLast; ++c) {
            const int32_t i = r * kHeadGridSide + c;
            if (jawOutside[i] == 0)
                headMask[i] = kHeadMaskSet;
        }
    }
}

void contourNormals(int32_t n, const float* P, float* normals)
{
    for (int32_t i = 0; i < n; ++i) {
        // The end points have one neighbour, so they use themselves in place of the missing one.
        const float* a = contourPoint(P, i == 0 ? 0 : i - 1);
        const float* b = contourPoint(P, i == n - 1 ? n - 1 : i + 1);
        const float tx = b[0] - a[0];
        const float ty = b[1] - a[1];
        const float length = std::sqrt(tx * tx + ty * ty);
        float* out = contourPoint(normals, i);
        // The negated test also catches a NaN length. A zero normal keeps the point in place and
        // gives it no weight in the neighbour sharing.
        if (!(length > 0.0f)) {
            out[0] = 0.0f;
            out[1] = 0.0f;
            continue;
        }
        // The tangent is turned a quarter to the left. A contour that climbs on the left, crosses
        // the crown and descends on the right thus gets normals pointing out of the head, which
        // puts the head on the inside of the contrast score.
        out[0] = -ty / length;
        out[1] = tx / length;
    }
}

int32_t normalSearchOffsets(float* offsets)
{
    int32_t count = 0;
    // The offset is summed in float, so rounding decides whether the last step is still included;
    // the second condition protects the array.
    for (float t = kNormalSearchFrom; t <= kNormalSearchTo && count < kNormalSearchRoom; t += kNormalSearchStep)
        offsets[count++] = t;
    return count;
}

void scoreAlongNormal(
    const uint8_t* soft, const float p[2], const float d[2], int32_t count, const float* offsets, float* scores)
{
    // The positions past the last, up to a whole set of lanes, are scored
    // and not used.
    const int32_t room = (count + kNormalSearchLanes - 1) / kNormalSearchLanes * kNormalSearchLanes;
    alignas(64) float qx[kNormalSearchRoom], qy[kNormalSearchRoom];
    for (int32_t j = 0; j < count; ++j) {
        qx[j] = p[0] + offsets[j] * d[0];
        qy[j] = p[1] + offsets[j] * d[1];
    }
    // The padding repeats the last position so that a full set of lanes reads defined values. This
    // needs count >= 1, and scores must have room for the rounded-up count.
    std::fill(qx + count, qx + room, qx[count - 1]);
    std::fill(qy + count, qy + room, qy[count - 1]);
    normalScores(soft, d, count, qx, qy, scores);
}

void searchAlongNormals(
    int32_t n, float* P, const float* normals, const uint8_t* soft, float* best, float* shared, int32_t* sharers)
{
    std::fill(shared, shared + n, 0.0f);
    std::fill(sharers, sharers + n, 0);
    float offsets[kNormalSearchRoom], scores[kNormalSearchRoom];
    const int32_t count = normalSearchOffsets(offsets);
    // P is not changed in this loop, so each search starts from the original contour whatever the
    // order of the points.
    for (int32_t i = 0; i < n; ++i) {
        const float* p = contourPoint(P, i);
        const float* d = contourPoint(normals, i);
        scoreAlongNormal(soft, p, d, count, offsets, scores);
        float bestScore = kHeadSearchStartScore;
        float bestT = kNormalSearchFrom;
        for (int32_t j = 0; j < count; ++j) {
            // The strict comparison keeps the first of equal scores, so on a flat part of the
            // image the point takes kNormalSearchFrom.
            if (scores[j] > bestScore) {
                bestScore = scores[j];
                bestT = offsets[j];
            }
        }
        best[i] = bestT;
        const int32_t first = std::max(0, i - kNormalNeighbourReach);
        const int32_t last = std::min(n - 1, i + kNormalNeighbourReach);
        for (int32_t j = first; j <= last; ++j) {
            if (j == i)
                continue;
            // Closeness falls to 0 at the full reach, so neighbours exactly that far away are
            // visited but share nothing.
            const float closeness =
                std::max(0.0f, 1.0f - static_cast<float>(std::abs(j - i)) / static_cast<float>(kNormalNeighbourReach));
            const float* dj = contourPoint(normals, j);
            // Neighbours whose normals are perpendicular or opposed get no weight, so an offset is
            // not passed round a sharp bend.
            const float w = std::max(0.0f, closeness * (d[0] * dj[0] + d[1] * dj[1]));
            if (w > 0.0f) {
                sharers[j] += 1;
                shared[j] += bestT * w;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        // A point without sharers stays where it is, even if its own search found an offset.
        if (sharers[i] == 0)
            continue;
        // The shared part is divided by the number of sharers, not by their weights, so weak
        // neighbours damp the move. With all offsets 0.02 and two sharers of weight 0.5, the move
        // is 0.01 + 0.005 = 0.015.
        const float move = 0.5f * best[i] + 0.5f * shared[i] / static_cast<float>(sharers[i]);
        contourPoint(P, i)[0] += move * contourPoint(normals, i)[0];
        contourPoint(P, i)[1] += move * contourPoint(normals, i)[1];
    }
}

int32_t smoothHeadContour(const float jaw[kJawPointCount][2], int32_t n, const float* P, float* Q)
{
    const int32_t sampled = interpCatmullRom(n, 2, P, Q, kHeadContourSmoothSteps);
    // The samples stop short of the last contour point, so it is appended here and Q needs room
    // for one point more than `sampled`.
    contourPoint(Q, sampled)[0] = contourPoint(P, n - 1)[0];
    contourPoint(Q, sampled)[1] = contourPoint(P, n - 1)[1];
    const int32_t m = sampled + 1;
    // The clamp comes first so that the jaw walk starts from coordinates inside the picture.
    clampPointsFine(m, Q);
    pushContourOutOfJaw(jaw, m, Q);
    return m;
}

void storeContourCopy(std::unique_ptr<float[]>* array, int32_t* count, const float* Q, int32_t m)
{
    // The memory is left uninitialised because the copy fills all of it. Assigning the array below
    // frees the previous copy, and the count changes with it.
    auto copy = std::make_unique_for_overwrite<float[]>(2 * static_cast<size_t>(m));
    std::memcpy(copy.get(), Q, sizeof(float) * 2 * static_cast<size_t>(m));
    *array = std::move(copy);
    *count = m;
}

void clearBandUnderHead(uint8_t* headCore, uint8_t* band)
{
    // The core is eroded in place, so the caller's headCore shrinks too. Band pixels near the rim
    // of the head survive, and the band is cleared just where the eroded core is still fully set.
    for (int32_t k = 0; k < kHeadCoreErosions; ++k)
        erodeMask(headCore, kHeadGridSide, kHeadGridSide);
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        if (headCore[i] == kHeadMaskSet)
            band[i] = 0;
    }
}

} // namespace engine
