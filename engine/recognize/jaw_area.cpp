/*
 * Builds a byte map from a face crop by cutting a blurred, downsampled colour picture into regions
 * and scoring each region against a three-level trimap. The two halves run independently: colours
 * become component roots, while the eye and mouth points place template contours that become masks
 * and then the trimap. They meet when the trimap classes are counted per root, and the labels are
 * then smoothed. Chin narrowing must come before the mouth mask, which uses its factors, and it
 * changes the caller's evaluator. A separate routine derives a head frame from anchor points.
 */
#include "engine/recognize/jaw_area.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_filter.h"
#include "engine/detect/image_mask.h"
#include "engine/recognize/finite_values.h"
#include "engine/recognize/stage1_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr int32_t kAgoLast = kAgoSide - 1;
constexpr float kAgoScale = static_cast<float>(kAgoSide);
constexpr int32_t kMouthPoints = 5;

// Inner contour: how each template point becomes a point of the inner contour: s is
// scaled; t is kept or replaced.
struct InnerRule {
    float sScale;
    bool replaceT;
    // Read only when replaceT is true; the 0.0f in the other rows has no effect.
    float t;
};
constexpr InnerRule kInnerRules[kJawPointCount] = {
    {0.5f, true, 1.15f}, {0.5f, true, 1.15f},   // top pair
    {0.55f, true, 1.0f}, {0.6f, false, 0.0f},   // 2, 3
    {0.5f, false, 0.0f}, {0.5f, true, 0.0f},    // 4, 5
    {0.5f, true, -0.15f}, {0.5f, true, -0.15f}, // chin
    {0.5f, true, 0.0f}, {0.5f, false, 0.0f},    // 8, 9
    {0.6f, false, 0.0f}, {0.55f, true, 1.0f},   // 10, 11
};

// Outer contour: the outer contour widens the sides and widens and deepens the chin.
constexpr float kOuterSideScale = 1.5f;
constexpr float kOuterChinScale = 2.5f;
constexpr float kOuterChinDepth = 2.0f;
// These points are clamped in crop height after mapping, a wider set than the two chin points that
// get the chin scales.
constexpr int32_t kOuterLowPoints[] = {5, 6, 7, 8};

// Mouth mask: lip lines above and below the mouth points, and the corners.
constexpr float kUpperLip = 0.11f;
// The lip offsets are crop units along a unit axis, not shares of the face size: 0.11 is about 14
// of the 128 rows whatever the eye distance.
constexpr float kLowerLip = 0.14f;
constexpr float kLowerLipMiddle = 0.15f;
constexpr float kMouthCornerDrop = 0.05f;

// Trimap: the outer contour is filled from this many rows above its chin.
constexpr int32_t kTrimapSeedRise = 2;

// Working images of one map.
struct AgoWork {
    // Holds the blurred labels during the final smoothing, not the blurred colour picture.
    uint8_t blurred[kAgoPixels];
    uint8_t inner[kAgoPixels];
    uint8_t mouth[kAgoPixels];
    uint8_t trimap[kAgoPixels];
    uint8_t area[kAgoPixels];
    int32_t roots[kAgoPixels];
    // Three planes of kAgoPixels each, indexed by root: outside count, inside count, and size,
    // which later becomes the label.
    int32_t counts[3 * kAgoPixels];
};

float distance(const float a[2], const float b[2])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Eyes apart and the mouth off their midpoint: the template frame divides by
// both distances.
bool usableFramePoints(const float eyes[4], const float mouth[2])
{
    // The finite test has to come first: an infinite coordinate could give an infinite distance,
    // which would pass the minimum below.
    if (!allFinite(eyes, 4) || !allFinite(mouth, 2))
        return false;
    const float mid[2] = {(eyes[0] + eyes[2]) / 2.0f, (eyes[1] + eyes[3]) / 2.0f};
    return distance(eyes, eyes + 2) >= kMinPointSeparation && distance(mid, mouth) >= kMinPointSeparation;
}

// Sets the columns 0 .. left and right .. last and the rows 0 .. bottom and
// top .. last of a kAgoSide image with `set(column, row)`.
template<typename Set>
void forOutsidePicture(const PictureEdges& edges, Set set)
{
    for (int32_t r = 0; r < kAgoSide; ++r) {
        // Both edge indices belong to the outside, so the picture is left + 1 .. right - 1. If the
        // edges meet or cross, the whole image is set.
        const bool outsideRow = r <= edges.bottom || r >= edges.top;
        for (int32_t c = 0; c < kAgoSide; ++c) {
            if (outsideRow || c <= edges.left || c >= edges.right)
                set(c, r);
        }
    }
}

int32_t pixelOf(float v)
{
    // Crop coordinate to pixel index: 0.1 gives 12.8 and so pixel 12.
    return truncPixel(kAgoScale * v);
}

} // namespace

void buildAgoColorImage(const uint32_t* cropPacked512, GridImage* image)
{
    // Three channel images and the blur's output.
    const std::unique_ptr<uint8_t[]> scratch(new uint8_t[4 * kAgoPixels]);
    // The channels are split into planes because the blur works on one gray image at a time.
    uint8_t* channels = scratch.get();
    uint8_t* blurred = channels + 3 * kAgoPixels;
    for (int32_t r = 0; r < kAgoSide; ++r) {
        // The last sample is 4 x 127 + 2 = 510, so sampling stays inside the 512 pixel rows and
        // columns.
        const uint32_t* row = cropPacked512 + (kAgoSampleStep * r + kAgoSampleOffset) * kCropSide512;
        for (int32_t c = 0; c < kAgoSide; ++c) {
            const uint32_t p = row[kAgoSampleStep * c + kAgoSampleOffset];
            for (int32_t k = 0; k < 3; ++k)
                channels[k * kAgoPixels + r * kAgoSide + c] = static_cast<uint8_t>(p >> (8 * k));
        }
    }
    for (int32_t k = 0; k < 3; ++k) {
        boxBlurGray(channels + k * kAgoPixels, blurred, kAgoColorBlurRadius, kAgoSide, kAgoSide);
        for (int32_t r = 0; r < kAgoSide; ++r)
            for (int32_t c = 0; c < kAgoSide; ++c)
                rgbPixel(image, c, r)[k] = blurred[r * kAgoSide + c];
    }
}

PictureEdges agoPictureEdges(const float pictureBounds[4])
{
    const float x0 = pictureBounds[0];
    const float x1 = pictureBounds[1];
    const float y0 = pictureBounds[2];
    const float y1 = pictureBounds[3];
    PictureEdges edges;
    // The pixel that holds the photo's edge and one more count as outside: x0 = 0.1 gives 12 + 1 =
    // 13. A photo reaching past the window falls back to 1.
    edges.left = x0 >= 0.0f ? pixelOf(x0) + 1 : 1;
    edges.bottom = y0 >= 0.0f ? pixelOf(y0) + 1 : 1;
    // Mirror of the left side: x1 = 0.9 gives 115 - 1 = 114, and a bound of 1 or more gives 126. A
    // negative bound puts every column outside.
    edges.right = x1 < 1.0f ? pixelOf(x1) - 1 : kAgoLast - 1;
    edges.top = y1 < 1.0f ? pixelOf(y1) - 1 : kAgoLast - 1;
    return edges;
}

void paintOutsidePicture(GridImage* image, const PictureEdges& edges)
{
    forOutsidePicture(edges, [image](int32_t c, int32_t r) {
        uint8_t* p = rgbPixel(image, c, r);
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
    });
}

AgoFrame agoTemplateFrame(const float eyes[4], const float mouth[2])
{
    AgoFrame f;
    // The divisions below rely on both distances being nonzero. The two axes are unit vectors but
    // need not be perpendicular, since the mouth may lie to one side of the eyes' midline.
    f.sx = distance(eyes, eyes + 2);
    f.axisX[0] = (eyes[0] - eyes[2]) / f.sx;
    f.axisX[1] = (eyes[1] - eyes[3]) / f.sx;
    const float mid[2] = {(eyes[0] + eyes[2]) / 2.0f, (eyes[1] + eyes[3]) / 2.0f};
    f.sy = distance(mid, mouth);
    f.axisY[0] = (mid[0] - mouth[0]) / f.sy;
    f.axisY[1] = (mid[1] - mouth[1]) / f.sy;
    f.origin[0] = mouth[0];
    f.origin[1] = mouth[1];
    return f;
}

void agoInnerContour(const float jawTemplate[kJawPointCount][2], const AgoFrame& frame, float out[kJawPointCount][2])
{
    float points[kJawPointCount][2];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        points[k][0] = jawTemplate[k][0] * kInnerRules[k].sScale;
        // In template units t = 0 is the mouth and t = 1 the eye midpoint, so 1.15 lies a little
        // above the eyes and -0.15 just below the mouth.
        points[k][1] = kInnerRules[k].replaceT ? kInnerRules[k].t : jawTemplate[k][1];
    }
    mapPointsToFrame(
        &points[0][0], kJawPointCount, &out[0][0], frame.origin, frame.axisX, frame.sx, frame.sy, frame.axisY);
}

void agoOuterContour(const float jawTemplate[kJawPointCount][2], const AgoFrame& frame, float out[kJawPointCount][2])
{
    float points[kJawPointCount][2];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const bool chin = k == 6 || k == 7;
        points[k][0] = jawTemplate[k][0] * (chin ? kOuterChinScale : kOuterSideScale);
        points[k][1] = jawTemplate[k][1] * (chin ? kOuterChinDepth : 1.0f);
    }
    mapPointsToFrame(
        &points[0][0], kJawPointCount, &out[0][0], frame.origin, frame.axisX, frame.sx, frame.sy, frame.axisY);
    // Clamped after mapping because the limit is a crop height. 1.01 / 128 falls in row 1, which
    // keeps the chin line off row 0 and leaves rows above it for the trimap's fill seed.
    for (const int32_t k : kOuterLowPoints)
        out[k][1] = std::max(out[k][1], kAgoOuterMinY);
}

void drawAgoInnerMask(const float inner[kJawPointCount][2], const float mouth[2], uint8_t* mask)
{
    std::memset(mask, 0, kAgoPixels);
    // The line is drawn with a nonzero value other than foreground, so it bounds the fill yet does
    // not itself count as inside when the trimap tests for 255.
    drawCatmullRomClosed(kJawPointCount, 2, &inner[0][0], kTrimapUnknown, mask, kAgoSide, kAgoSide);
    floodFillZero(pixelOf(mouth[0]), pixelOf(mouth[1]), kTrimapForeground, mask, kAgoLast, kAgoSide, kAgoSide);
}

// The midpoint does not move, so a second call on the same evaluator finds the same q and narrows
// the chin again.
ChinNarrowing narrowChin(PartPatternEvaluator* ev, const float mouthMiddle[2])
{
    float* c6 = ev->fittedJawImage[6];
    float* c7 = ev->fittedJawImage[7];
    const float m[2] = {(c6[0] + c7[0]) / 2.0f, (c6[1] + c7[1]) / 2.0f};
    // This is q = 8 d. For d = 0.05, q = 0.4, s1 = 0.16 and s2 = 0.144; for d = 0.125, s1 is 1 but
    // s2 is still 0.9, so the mouth mask is flattened slightly although the chin stays.
    const float q = kChinNarrowingGain * distance(m, mouthMiddle) / kChinNarrowingReach;
    const ChinNarrowing n = {std::min(1.0f, q * q), std::min(1.0f, kChinNarrowingYShare * q * q)};
    if (n.s1 < 1.0f) {
        // With s1 = 0.64 the width factor is 0.8; with s1 = 0.16 the root is 0.4 and the minimum
        // 0.7 applies.
        const float f = std::max(kChinNarrowingMin, std::sqrt(n.s1));
        for (int32_t k = 0; k < 2; ++k) {
            c6[k] = m[k] + f * (c6[k] - m[k]);
            c7[k] = m[k] + f * (c7[k] - m[k]);
        }
        // The template-space jaw must be recomputed from the moved image points, or the
        // evaluator's two copies would disagree.
        imageToTemplate(ev->anchor, ev->fittedJawImage, ev->fittedJaw);
    }
    return n;
}

void drawAgoMouthMask(const float (*mouthBlock)[2], const ChinNarrowing& narrowing, const float axisY[2], uint8_t* mask)
{
    const float* b[kMouthPoints];
    for (int32_t k = 0; k < kMouthPoints; ++k)
        b[k] = mouthBlock[k];
    // s1 scales the x component and s2 the y component of the axis. For an upright face only s2
    // matters: at 0.144 the upper lip offset shrinks from 0.11 to about 0.016.
    const float upX = narrowing.s1 * axisY[0];
    const float upY = narrowing.s2 * axisY[1];

    // Contour: P0, U0 .. U4, P6, L0 .. L4.
    float contour[kJawPointCount][2];
    float(*U)[2] = contour + 1;
    float(*L)[2] = contour + 7;
    for (int32_t k = 0; k < kMouthPoints; ++k) {
        U[k][0] = b[k][0] + kUpperLip * upX;
        U[k][1] = b[k][1] + kUpperLip * upY;
        const float drop = k == 2 ? kLowerLipMiddle : kLowerLip;
        // The lower line takes the mouth points in reverse, so L0 lies under b[4] and the closed
        // curve runs once around the mouth without crossing itself.
        L[k][0] = b[4 - k][0] - drop * upX;
        L[k][1] = b[4 - k][1] - drop * upY;
    }
    for (int32_t c = 0; c < 2; ++c) {
        // The lip offsets cancel in U0 - U2, leaving b[0] - b[2]. The corner therefore lies beyond
        // b[0] by half the mouth's width times s1, and is lowered by a drop that narrowing does
        // not scale.
        contour[0][c] = b[0][c] + narrowing.s1 * (U[0][c] - U[2][c]) - kMouthCornerDrop * axisY[c];
        contour[6][c] = b[4][c] + narrowing.s1 * (U[4][c] - U[2][c]) - kMouthCornerDrop * axisY[c];
    }

    std::memset(mask, 0, kAgoPixels);
    // Drawn with foreground, so unlike the inner contour the outline itself belongs to the mouth.
    drawCatmullRomClosed(kJawPointCount, 2, &contour[0][0], kTrimapForeground, mask, kAgoSide, kAgoSide);
    // The seed is halfway between the middle upper and lower points, which without narrowing is
    // 0.02 below the middle mouth point.
    floodFillZero(pixelOf((U[2][0] + L[2][0]) / 2.0f), pixelOf((U[2][1] + L[2][1]) / 2.0f), kTrimapForeground, mask,
        kAgoLast, kAgoSide, kAgoSide);
}

void drawAgoTrimap(const float outer[kJawPointCount][2], const PictureEdges& edges, const uint8_t* innerMask,
    const uint8_t* mouthMask, uint8_t* trimap)
{
    std::memset(trimap, 0, kAgoPixels);
    drawCatmullRomClosed(kJawPointCount, 2, &outer[0][0], kTrimapUnknown, trimap, kAgoSide, kAgoSide);
    const int32_t seedX = pixelOf((outer[6][0] + outer[7][0]) / 2.0f);
    // Rows grow upward, so adding moves the seed off the chin line into the contour. A chin
    // clamped to row 1 gives seed row 3.
    const int32_t seedY = pixelOf((outer[6][1] + outer[7][1]) / 2.0f) + kTrimapSeedRise;
    floodFillZero(seedX, seedY, kTrimapUnknown, trimap, kAgoLast, kAgoSide, kAgoSide);
    // Must follow the fill, which would otherwise spread band values back over these pixels.
    forOutsidePicture(edges, [trimap](int32_t c, int32_t r) { trimap[r * kAgoSide + c] = kTrimapBackground; });
    for (int32_t i = 0; i < kAgoPixels; ++i) {
        // Applied last, so inside pixels win over the band and also over the area outside the
        // picture.
        if (innerMask[i] == kTrimapForeground || mouthMask[i] == kTrimapForeground)
            trimap[i] = kTrimapForeground;
    }
}

uint8_t agoRegionLabel(int32_t nLow, int32_t nMid, int32_t nHigh)
{
    const float size = static_cast<float>(nLow + nMid + nHigh);
    const float fLow = static_cast<float>(nLow) / size;
    const float fMid = static_cast<float>(nMid) / size;
    const float fHigh = static_cast<float>(nHigh) / size;
    // Tested before the fractions are used: this covers an empty region, whose fractions are not
    // numbers, and the nLow test after it guards the division by fLow.
    if (nHigh == 0)
        return nLow == 0 ? kAgoLabelBand : kAgoLabelOutside;
    if (nLow == 0)
        return kAgoLabelInside;
    if (fMid > kAgoBandShare)
        return kAgoLabelBand;
    // The sizes cancel, leaving nHigh / nLow x 89.25: counts 2, 1, 2 give 89 and 2, 7, 1 give 44,
    // below the band label. The cap precedes the cast because a value such as 714 does not fit a
    // byte.
    const float mixed = fHigh / fLow * 255.0f * kAgoMixedGain;
    return mixed >= 255.0f ? kAgoLabelInside : static_cast<uint8_t>(mixed);
}

void labelAgoRegions(const int32_t* roots, const uint8_t* trimap, uint8_t* area, int32_t* counts)
{
    // The outside, inside and all pixels of each component, at its root.
    int32_t* low = counts;
    int32_t* high = counts + kAgoPixels;
    int32_t* size = counts + 2 * kAgoPixels;
    for (int32_t i = 0; i < kAgoPixels; ++i) {
        // Only the roots' slots are cleared. The other slots may hold leftovers from an earlier
        // use, which is harmless because the counts are read only at roots.
        const int32_t r = roots[i];
        low[r] = 0;
        high[r] = 0;
        size[r] = 0;
    }
    for (int32_t i = 0; i < kAgoPixels; ++i) {
        const int32_t r = roots[i];
        low[r] += trimap[i] < kAgoLowLimit;
        high[r] += trimap[i] >= kAgoHighLimit;
        size[r] += 1;
    }
    // Each root's label, kept in its size's place.
    for (int32_t i = 0; i < kAgoPixels; ++i) {
        // Requires fully resolved roots, where each root is its own root. Otherwise its slot would
        // keep a raw count and that would be written as the label. Each root has at least its own
        // pixel, so no region is empty.
        if (roots[i] == i)
            size[i] = agoRegionLabel(low[i], size[i] - low[i] - high[i], high[i]);
    }
    for (int32_t i = 0; i < kAgoPixels; ++i)
        area[i] = static_cast<uint8_t>(size[roots[i]]);
}

void smoothAgoArea(uint8_t* area, uint8_t* scratch)
{
    boxBlurGray(area, scratch, kAgoSmoothRadius, kAgoSide, kAgoSide);
    for (int32_t i = 0; i < kAgoPixels; ++i) {
        const int32_t blurred = scratch[i];
        // A label of 255 over a blur of 55 gives 55 + 200 / 4 = 105, and 0 over 55 gives 55 - 13 =
        // 42. The result lies between the two inputs, so it fits a byte; the signed arithmetic is
        // needed for the negative differences.
        area[i] = static_cast<uint8_t>(blurred + (area[i] - blurred) / kAgoContrastDivisor);
    }
}

int32_t makeAgoArea(const JawInputs& in, PartPatternEvaluator* ev, std::unique_ptr<uint8_t[]>& areaMap)
{
    if (!in.crop.packed512 || !ev) {
        std::fprintf(stderr, "jaw area: %s missing\n", ev ? "crop image" : "pattern evaluator");
        return kRecogNoImage;
    }
    const std::array<float, 4> eyes = coordinates(in.face.cropEyes);
    const std::array<float, 2> mouth = coordinates(in.face.mouth);
    // All refusals come before the evaluator or the caller's map is touched.
    if (!usableFramePoints(eyes.data(), mouth.data())) {
        std::fprintf(stderr, "jaw area: eye or mouth points unusable\n");
        return kRecogDegeneratePoints;
    }
    std::unique_ptr<AgoWork> work(new AgoWork);

    // Colour picture and picture edges: blue outside the photo.
    GridImage color;
    initRgbGridImage(&color, kAgoSide, kAgoSide, 1);
    buildAgoColorImage(in.crop.packed512.get(), &color);
    const PictureEdges edges = agoPictureEdges(in.stage2.pictureBounds);
    // Painting after the blur keeps the blue from mixing into photo pixels. The same edges later
    // mark these pixels as trimap background.
    paintOutsidePicture(&color, edges);

    // Segmentation: its components.
    segmentRgbRoots(&color, kAgoSegmentThreshold, kAgoSegmentMinSize, work->roots);
    // From here on only the component roots are needed, not the colours.
    freeRgbGridImage(&color);

    // Template frame, inner and outer contour, inner mask.
    const AgoFrame frame = agoTemplateFrame(eyes.data(), mouth.data());
    float inner[kJawPointCount][2];
    float outer[kJawPointCount][2];
    // Both contours come from the unfitted template, so the narrowing below does not alter them.
    agoInnerContour(ev->jawTemplate, frame, inner);
    agoOuterContour(ev->jawTemplate, frame, outer);
    drawAgoInnerMask(inner, mouth.data(), work->inner);

    // Chin narrowing, mouth mask, trimap.
    const ChinNarrowing narrowing = narrowChin(ev, in.prm.blocks[3][2]);
    drawAgoMouthMask(in.prm.blocks[3], narrowing, frame.axisY, work->mouth);
    drawAgoTrimap(outer, edges, work->inner, work->mouth, work->trimap);

    // Region labels, smoothed.
    std::memset(work->area, 0, kAgoPixels);
    labelAgoRegions(work->roots, work->trimap, work->area, work->counts);
    smoothAgoArea(work->area, work->blurred);

    // The map stored.
    auto map = std::make_unique_for_overwrite<uint8_t[]>(kAgoPixels);
    std::memcpy(map.get(), work->area, kAgoPixels);
    // Only a finished map is handed over, and the assignment releases the previous one.
    areaMap = std::move(map);
    return kRecogOk;
}

int32_t computeHeadFrame(HeadOutline& head)
{
    const float* a = head.anchorPoints;
    if (!allFinite(a, 6))
        return kRecogDegeneratePoints;
    // The eyes are stored as both x values and then both y values, while the mouth is an x, y
    // pair.
    const float eye0[2] = {a[0], a[2]};
    const float eye1[2] = {a[1], a[3]};
    const float mouth[2] = {a[4], a[5]};
    const float mid[2] = {(eye0[0] + eye1[0]) / 2.0f, (eye0[1] + eye1[1]) / 2.0f};
    const float e = distance(eye0, mid);
    const float h = distance(mouth, mid);
    // Any positive distance is accepted here, with no minimum separation as for the map's frame.
    // Nothing is written until this passes, so a refusal keeps the old frame.
    if (!(e > 0.0f) || !(h > 0.0f))
        return kRecogDegeneratePoints;
    float* f = head.frame;
    f[0] = e;
    f[1] = h;
    f[2] = (eye0[0] - mid[0]) / e;
    f[3] = (eye0[1] - mid[1]) / e;
    // This axis points from the eyes down to the mouth, opposite to axisY in AgoFrame. Eyes (0.6,
    // 0.6) and (0.4, 0.6) with mouth (0.5, 0.3) give lengths 0.1 and 0.3 and axes (1, 0) and (0,
    // -1).
    f[4] = (mouth[0] - mid[0]) / h;
    f[5] = (mouth[1] - mid[1]) / h;
    f[6] = mid[0];
    f[7] = mid[1];
    return kRecogOk;
}

} // namespace engine
