/*
 * Turns stage 2's face points and a mean head outline into the contours, band and seed masks on
 * the head grid that a head segmentation starts from. The outline is placed on the face,
 * lengthened to the bottom edge and deformed twice, into an inner and an outer contour whose gap
 * becomes the unknown band of a trimap. Contour points pair up across the face: points 0 and n - 1
 * are the lower ends, and the crown lies around n / 2. Row 0 is the bottom of the picture, so
 * lower on the face means a smaller row. Pair midpoints must be computed before any deformation,
 * and side seeds before lower seeds.
 */
#include "engine/recognize/head_contour_band.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_mask.h"
#include "engine/detect/trimap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// scaleContourMiddleY: the weight falls linearly over the 19 points below
// the crown, then with the square root of the distance beyond them.
constexpr int32_t kMiddleYLinearPoints = 19;
constexpr float kMiddleYSlope = 0.04f;
// Equals 1 - 0.04 * 19, so the linear part and the square-root tail meet without a jump at 19
// points below the crown.
constexpr float kMiddleYTail = 0.24f;
constexpr float kMiddleYTailSlope = 0.15f;

// scaleContourHalfAboutPairs: full weight up to 26 points below the crown.
constexpr int32_t kHalfPairsReach = 26;
constexpr float kHalfPairsSlope = 0.14f;

// scaleContourHalfY: the heights scale about y = 0.01; the weight falls
// toward the lower end beyond 31 points below the crown, and toward the
// crown from 19 points below it.
constexpr float kHalfYBase = 0.01f;
constexpr int32_t kHalfYLowerReach = 31;
constexpr int32_t kHalfYUpperReach = 19;
constexpr float kHalfYLowerSlope = 0.05f;
constexpr float kHalfYMiddleSlope = 0.06f;
// Half a slope step above the 0.28 that the middle piece reaches at half - 19. The upper piece
// starts at 0.31 - 0.06 * 0.5 = 0.28, so the weight stays level for one point and then falls on.
constexpr float kHalfYUpperStart = 0.31f;

// scaleContourNearMiddle: the 16 points below the crown.
constexpr int32_t kNearMiddlePoints = 16;
// Makes the step count run from 3 at half - 16 to 18 at half - 1, so the weight is already below 1
// at the first point moved.
constexpr int32_t kNearMiddleOffset = 19;
constexpr float kNearMiddleSlopeOut = -0.07f;
constexpr float kNearMiddleSlopeIn = -0.01f;

// Inner and outer contour: the pair midpoints that give the crown's reference height,
// and the temple points that are straightened.
constexpr int32_t kInnerMiddleRef = 20;   // centre[half - 20]
constexpr int32_t kOuterMiddleRef = 20;   // centre[20]
constexpr int32_t kTempleAnchor = 16;     // half - 16 gives its x
constexpr int32_t kInnerTempleFirst = 22; // half - 22 .. half - 17
constexpr int32_t kTempleLast = 17;
// This point takes the mean of the straightened x and the x of half - 24, which is left as
// deformed, so that the inner contour has no sudden sideways step there.
constexpr int32_t kInnerTempleBlend = 23; // half - 23 halfway to half - 24
constexpr int32_t kTempleBlendFar = 24;
constexpr int32_t kOuterTempleFirst = 24; // half - 24 .. half - 17
constexpr int32_t kCrownFlatRef = 3;      // y of half - 2, half - 1 := y of half - 3

// Seeds.
constexpr int32_t kMouthSeedGap = 3; // seeds stop 3 rows below the mouth
constexpr int32_t kLowerWalkGap = 2; // a lower seed column climbs to 2 rows below the mouth
constexpr int32_t kChinSeedGap = 2;  // side seeds are checked up to 2 rows below the chin

// The point a side's deformer moves for pair i.
int32_t sidePoint(int32_t side, int32_t n, int32_t i)
{
    // Side 1 moves the pair's point in the first half and side 0 its mirror. The two sides never
    // move the same point of a pair, so the order in which they run does not matter.
    return side == 1 ? i : contourMirror(n, i);
}

// f is the extra scale, not the whole factor: 0 leaves the point where it is, 0.1 moves it 10%
// farther from the centre and a negative f draws it nearer.
void scaleAboutCentre(float* p, const float* centre, float f)
{
    p[0] = centre[0] + (p[0] - centre[0]) * (1.0f + f);
    p[1] = centre[1] + (p[1] - centre[1]) * (1.0f + f);
}

bool insideGrid(int32_t v)
{
    return v >= 0 && v < kHeadGridSide;
}

// The same limits hold for x and y, so the loop runs over the 2 * n floats without telling them
// apart.
void clampPoints(float* points, int32_t n, float lo, float hi)
{
    for (int32_t i = 0; i < 2 * n; ++i)
        points[i] = std::clamp(points[i], lo, hi);
}

float meanOf4(const float (*points)[2], const int32_t index[4], int32_t axis)
{
    return (points[index[0]][axis] + points[index[1]][axis] + points[index[2]][axis] + points[index[3]][axis]) * 0.25f;
}

// Inner and outer contour: out := P deformed by the four deformers, each on both sides.
void deformCopy(int32_t n, const float* P, const float* centres, float yRef, const ContourDeformation& k, float* out)
{
    // The deformers work in place, so P is copied first and stays usable for the next contour.
    // Each deformer sees the points as the one before left them, while centres still holds the
    // midpoints of the undeformed P; changing the order of the calls changes the shape.
    std::memcpy(out, P, sizeof(float) * 2 * static_cast<size_t>(n));
    scaleContourMiddleY(n, out, k.middleY, yRef);
    for (const int32_t side : {0, 1})
        scaleContourHalfAboutPairs(side, n, out, centres, k.halfPairs);
    for (const int32_t side : {0, 1})
        scaleContourHalfY(side, n, out, k.halfY);
    for (const int32_t side : {0, 1})
        scaleContourNearMiddle(side, n, out, centres, k.nearMiddle);
}

// Inner contour: x of points first..last and of their mirrors := x of point
// `anchor` and of its mirror.
void straightenTemples(int32_t n, float* points, int32_t first, int32_t last, int32_t anchor)
{
    // Only x is copied. Each point keeps its own height, so the stretch becomes a vertical line on
    // either side.
    for (int32_t i = first; i <= last; ++i) {
        contourPoint(points, i)[0] = contourPoint(points, anchor)[0];
        contourPoint(points, contourMirror(n, i))[0] = contourPoint(points, contourMirror(n, anchor))[0];
    }
}

// The inclusive row range [first, last] of rows a..b inside the grid and
// inside the seed search rows startRow..eyeRow.
struct RowSpan {
    int32_t first;
    int32_t last;
};

// When the ranges do not overlap, first ends up greater than last and the callers' loops simply do
// not run. That is how faces partly off the grid are handled without separate checks.
RowSpan seedSpan(const SideSeedRows& rows, int32_t a, int32_t b)
{
    return {std::max({a, rows.startRow, 0}), std::min({b, rows.eyeRow, kHeadGridLast})};
}

RowSpan gridSpan(int32_t a, int32_t b)
{
    return {std::max(a, 0), std::min(b, kHeadGridLast)};
}

// Every row of the seed search has an edge on that side.
bool edgeInEveryRow(const SideSeedRows& rows, const int32_t* edge)
{
    // An empty span counts as complete, since no row lacks an edge. Callers may therefore take the
    // edge branch, where their loops over the same span also do nothing.
    const RowSpan span = seedSpan(rows, rows.startRow, rows.eyeRow);
    for (int32_t r = span.first; r <= span.last; ++r) {
        if (edge[r] < 0)
            return false;
    }
    return true;
}

// Edges below the mouth for one side: dist(edge) is the edge's distance from the
// middle column, place(d) the edge at distance d.
template<typename Dist, typename Place>
void evenSide(const SideSeedRows& rows, int32_t* edge, Dist dist, Place place)
{
    // The widest distance is measured from the mouth up to the eyes before any row is changed. It
    // never falls below kSideEdgeReachStart, even when no edge was found there.
    int32_t widest = kSideEdgeReachStart;
    const RowSpan upper = seedSpan(rows, rows.mouthRow, rows.eyeRow);
    for (int32_t r = upper.first; r <= upper.last; ++r)
        widest = std::max(widest, edge[r] < 0 ? 0 : dist(edge[r]));
    const RowSpan lower = seedSpan(rows, rows.startRow, rows.mouthRow);
    for (int32_t r = lower.first; r <= lower.last; ++r) {
        int32_t d = edge[r] < 0 ? 0 : dist(edge[r]);
        // A missing edge counts as distance 0. With a widest distance of 24, a row at 10 is pushed
        // out to 24 while a row at 12 keeps its value, so a step found too near the face does not
        // narrow the region below the mouth.
        if (d < widest / 2)
            d = widest;
        edge[r] = place(d);
    }
}

// Lower seeds for the columns first..last of one side.
void drawLowerSeedColumns(const SideSeedRows& rows, bool edgeMissing, int32_t first, int32_t last,
    const uint8_t* sideSeeds, uint8_t* lowerSeeds)
{
    const auto set = [lowerSeeds](int32_t c, RowSpan span) {
        for (int32_t r = span.first; r <= span.last; ++r)
            lowerSeeds[r * kHeadGridSide + c] = kHeadMaskSet;
    };
    for (int32_t c = first; c <= last; ++c) {
        if (edgeMissing) {
            // The mouth row is used as an index in this branch, so it must lie inside the grid. A
            // column whose side seed already covers the mouth row gets no lower seed.
            if (!insideGrid(rows.mouthRow) || sideSeeds[rows.mouthRow * kHeadGridSide + c] != 0)
                continue;
            lowerSeeds[rows.mouthRow * kHeadGridSide + c] = kHeadMaskSet;
            set(c, gridSpan(0, rows.mouthRow - kMouthSeedGap));
            continue;
        }
        // startRow is never negative (see sideSeedRows), so the climb needs only an upper bound.
        // It stops at the first side seed, which keeps the two kinds of seed apart along the
        // climb.
        int32_t r = rows.startRow;
        while (r < rows.mouthRow - kLowerWalkGap && r <= kHeadGridLast && sideSeeds[r * kHeadGridSide + c] == 0) {
            lowerSeeds[r * kHeadGridSide + c] = kHeadMaskSet;
            ++r;
        }
        // The rows under startRow are filled only if the climb took at least one step. A column
        // that meets a side seed at startRow itself stays empty down to the bottom.
        if (r > rows.startRow)
            set(c, gridSpan(0, rows.startRow - 1));
    }
}

} // namespace

// Points may lie outside the picture, so rows and columns obtained here are cut to the grid before
// they index a mask.
int32_t headGridCoord(float v)
{
    return truncPixel(v * kHeadGridScale);
}

// Stretches heights about yRef, both points of a pair alike, and leaves x alone. The weight
// depends on the distance j to the crown: 0.96 at j = 1, 0.24 at 19, 0.09 at 20 and 0 from 22 on.
// For j = 10 the weight is 0.6, so with k = 0.1 and yRef = 0.5 a height of 0.9 becomes 0.5 + 0.4 *
// 1.06 = 0.924.
void scaleContourMiddleY(int32_t n, float* points, float k, float yRef)
{
    const int32_t half = n / 2;
    if (n < 2)
        return;
    for (int32_t i = 0; i < half; ++i) {
        const int32_t j = half - i;
        float g = j <= kMiddleYLinearPoints
            ? 1.0f - kMiddleYSlope * static_cast<float>(j)
            : kMiddleYTail - kMiddleYTailSlope * std::sqrt(static_cast<float>(j - kMiddleYLinearPoints));
        g = std::max(0.0f, g);
        for (const int32_t p : {i, contourMirror(n, i)})
            contourPoint(points, p)[1] = (contourPoint(points, p)[1] - yRef) * (1.0f + k * g) + yRef;
    }
}

// Moves one side's points away from or toward their pair midpoints, in both x and y. The weight is
// 1 up to half - 27, then drops to about 0.90 at half - 26 and about 0.29 at half - 1, so the
// crown moves least.
void scaleContourHalfAboutPairs(int32_t side, int32_t n, float* points, const float* centres, float k)
{
    const int32_t half = n / 2;
    if (n < 2)
        return;
    for (int32_t i = 0; i < half; ++i) {
        const float g = i < half - kHalfPairsReach
            ? 1.0f
            : 1.0f - kHalfPairsSlope * std::sqrt(static_cast<float>(i - half + kHalfPairsReach) + 0.5f);
        scaleAboutCentre(contourPoint(points, sidePoint(side, n, i)), contourPoint(centres, i), std::max(0.0f, g) * k);
    }
}

// The weight peaks at 1 at half - 31. Toward the lower end it is 0.975 at half - 32 and reaches 0
// at half - 52; toward the crown it is 0.28 at half - 19 and 0 from half - 13 on. Points beyond
// those two ends keep their height.
void scaleContourHalfY(int32_t side, int32_t n, float* points, float k)
{
    const int32_t half = n / 2;
    if (n < 2)
        return;
    for (int32_t i = 0; i < half; ++i) {
        float g;
        if (i < half - kHalfYLowerReach)
            g = 1.0f - kHalfYLowerSlope * (static_cast<float>(half - kHalfYLowerReach - i) - 0.5f);
        else if (i <= half - kHalfYUpperReach)
            g = 1.0f - kHalfYMiddleSlope * static_cast<float>(i - half + kHalfYLowerReach);
        else
            g = kHalfYUpperStart - kHalfYMiddleSlope * (static_cast<float>(i - half + kHalfYUpperReach) - 0.5f);
        g = std::max(0.0f, g);
        float* p = contourPoint(points, sidePoint(side, n, i));
        p[1] = kHalfYBase + (p[1] - kHalfYBase) * (1.0f + k * g);
    }
}

void scaleContourNearMiddle(int32_t side, int32_t n, float* points, const float* centres, float k)
{
    const int32_t half = n / 2;
    if (n < 2)
        return;
    // The sign of k picks how fast the weight falls. For k >= 0 it goes from 0.79 at half - 16 to
    // 0 from half - 4 on, leaving the crown in place; for k < 0 only from 0.97 to 0.82, so the
    // crown is drawn in almost as much as the rest.
    const float c = k >= 0.0f ? kNearMiddleSlopeOut : kNearMiddleSlopeIn;
    for (int32_t i = std::max(0, half - kNearMiddlePoints); i <= half - 1; ++i) {
        const float g = std::max(0.0f, 1.0f + static_cast<float>(i - half + kNearMiddleOffset) * c);
        scaleAboutCentre(contourPoint(points, sidePoint(side, n, i)), contourPoint(centres, i), g * k);
    }
}

void clampPointsCoarse(float* points, int32_t n)
{
    clampPoints(points, n, kCoarseClampMin, kCoarseClampMax);
}

void clampPointsFine(int32_t n, float* points)
{
    clampPoints(points, n, kFineClampMin, kFineClampMax);
}

void drawJawOutsideMask(const float jaw[kJawPointCount][2], uint8_t* mask)
{
    std::memset(mask, 0, kHeadGridPixels);
    drawCatmullRomClosed(kJawPointCount, 2, &jaw[0][0], kHeadMaskSet, mask, kHeadGridSide, kHeadGridSide);
    // Half the grid scale takes the mean of the two jaw points and converts it to a row in one
    // step. The fill has to start inside the drawn outline, in the middle column at that height.
    const int32_t seedRow = truncPixel((jaw[3][1] + jaw[10][1]) * (kHeadGridScale / 2.0f));
    floodFillZero(kHeadGridMiddle, seedRow, kHeadMaskSet, mask, kHeadGridLast, kHeadGridSide, kHeadGridSide);
    // Eroding the jaw region before the inversion lets the outside mask reach slightly over the
    // jaw line. Afterwards 255 stands for outside and 0 for inside.
    erodeMask(mask, kHeadGridSide, kHeadGridSide);
    for (int32_t i = 0; i < kHeadGridPixels; ++i)
        mask[i] = static_cast<uint8_t>(~mask[i]);
}

// The order is both eye centres' x, then both their y, then the mouth's x and y, so the eyes are
// not stored as (x, y) pairs.
void computeHeadAnchors(const float (*blocks)[kPrmBlockPoints][2], float anchors[6])
{
    anchors[0] = meanOf4(blocks[kHeadEye0Block], kHeadEyeCentrePoints, 0);
    anchors[1] = meanOf4(blocks[kHeadEye1Block], kHeadEyeCentrePoints, 0);
    anchors[2] = meanOf4(blocks[kHeadEye0Block], kHeadEyeCentrePoints, 1);
    anchors[3] = meanOf4(blocks[kHeadEye1Block], kHeadEyeCentrePoints, 1);
    anchors[4] = blocks[kHeadMouthBlock][kHeadMouthMiddle][0];
    anchors[5] = blocks[kHeadMouthBlock][kHeadMouthMiddle][1];
}

void mapMeanContour(const float* src, int32_t n, const float frame[8], float* dst)
{
    // The two scales act along the contour's own axes, before the axes are turned into the
    // picture. A source point (0.5, 1) with scales 2 and 3 becomes (1, 3), giving x = frame[2] + 3
    // * frame[4] + frame[6].
    const float e = frame[0];
    const float h = frame[1];
    for (int32_t i = 0; i < n; ++i) {
        const float x = contourPoint(src, i)[0] * e;
        const float y = contourPoint(src, i)[1] * h;
        contourPoint(dst, i)[0] = x * frame[2] + y * frame[4] + frame[6];
        contourPoint(dst, i)[1] = x * frame[3] + y * frame[5] + frame[7];
    }
}

// Estimates how many points each side needs to reach height 0 at the contour's mean vertical
// spacing. With n = 48, a lower end at 0.25 and the crown at 0.75, that is 0.25 / 0.5 * 24 = 12
// points per side.
int32_t contourExtensionCount(const float* mapped, int32_t n)
{
    const float m = std::min(contourPoint(mapped, 0)[1], contourPoint(mapped, n - 1)[1]);
    const float middle = contourPoint(mapped, n / 2)[1];
    // The negated comparisons also catch NaN. An end already at or below the bottom, or a crown
    // not above it, gives no extension and keeps the division below away from zero.
    if (!(m > 0.0f) || !(middle > m))
        return 0;
    const int32_t limit = (kHeadContourMaxPoints - n) / 2;
    const float extra = m / (middle - m) * static_cast<float>(n / 2);
    // The limit is tested as a float, before the cast, because a nearly flat contour can give a
    // value too large for int32_t. It also keeps n + 2 * extra within kHeadContourMaxPoints.
    return extra >= static_cast<float>(limit) ? limit : static_cast<int32_t>(extra);
}

int32_t extendContourToBottom(const float* mapped, int32_t n, int32_t extra, float* P)
{
    // The mapped points go to the middle, leaving extra free places at each end. P must have room
    // for n + 2 * extra points.
    std::memcpy(contourPoint(P, extra), mapped, sizeof(float) * 2 * static_cast<size_t>(n));
    const float* first = contourPoint(mapped, 0);
    const float* last = contourPoint(mapped, n - 1);
    const float extraF = static_cast<float>(extra);
    for (int32_t r = 1; r <= extra; ++r) {
        // Counted from the outermost point, which lies exactly at the end height.
        const float fromEnd = static_cast<float>(extra - r);
        const float rF = static_cast<float>(r);
        float* before = contourPoint(P, extra - r);
        before[0] = first[0] - kExtensionDriftX * rF;
        // With extra = 4, r = 1 keeps 3/4 of the end point's height above kExtensionEndY and r = 4
        // keeps none of it. When extra is 0 the loop does not run, so the division never sees
        // zero.
        before[1] = kExtensionEndY + fromEnd * (first[1] - kExtensionEndY) / extraF;
        float* after = contourPoint(P, extra + n - 1 + r);
        after[0] = last[0] + kExtensionDriftX * rF;
        after[1] = kExtensionEndY + fromEnd * (last[1] - kExtensionEndY) / extraF;
    }
    return n + 2 * extra;
}

// Takes the length of the extended contour, since the extension changes which index stands for
// which point. The deformers then use the result as fixed centres.
void contourCentres(int32_t n, const float* P, float* centres)
{
    for (int32_t i = 0; i < n / 2; ++i) {
        contourPoint(centres, i)[0] = (contourPoint(P, i)[0] + contourPoint(P, contourMirror(n, i))[0]) * 0.5f;
        contourPoint(centres, i)[1] = (contourPoint(P, i)[1] + contourPoint(P, contourMirror(n, i))[1]) * 0.5f;
    }
}

// Needs at least 48 points, because half - 24 is used as an index. The crown's reference height
// comes from a pair 20 points below the crown.
void makeInnerContour(int32_t n, const float* P, const float* centres, float* A)
{
    const int32_t half = n / 2;
    deformCopy(n, P, centres, contourPoint(centres, half - kInnerMiddleRef)[1], kInnerDeformation, A);

    const int32_t anchor = half - kTempleAnchor;
    straightenTemples(n, A, half - kInnerTempleFirst, half - kTempleLast, anchor);
    const int32_t blend = half - kInnerTempleBlend;
    const int32_t far = half - kTempleBlendFar;
    contourPoint(A, blend)[0] = 0.5f * contourPoint(A, anchor)[0] + 0.5f * contourPoint(A, far)[0];
    contourPoint(A, contourMirror(n, blend))[0] =
        0.5f * contourPoint(A, contourMirror(n, anchor))[0] + 0.5f * contourPoint(A, contourMirror(n, far))[0];
    // Comes after the straightening and the blend, which read the anchor's unshifted x. Only the
    // points from the anchor up to the crown are moved, the first half toward smaller x and the
    // mirrors toward larger x.
    for (int32_t i = anchor; i <= half - 1; ++i) {
        contourPoint(A, i)[0] -= kInnerSideShift;
        contourPoint(A, contourMirror(n, i))[0] += kInnerSideShift;
    }
    clampPointsCoarse(A, n);
}

// Also finishes A, whose two end heights are set here, so the inner contour has to be built first
// and the trimap drawn only afterwards.
void makeOuterContour(int32_t n, const float* P, const float* centres, float* A, float* B)
{
    const int32_t half = n / 2;
    deformCopy(n, P, centres, contourPoint(centres, kOuterMiddleRef)[1], kOuterDeformation, B);

    straightenTemples(n, B, half - kOuterTempleFirst, half - kTempleLast, half - kTempleAnchor);
    // The last three points before the crown and their mirrors get one height per side, which
    // flattens the top of the outer contour.
    const int32_t ref = half - kCrownFlatRef;
    for (int32_t i = half - 2; i <= half - 1; ++i) {
        contourPoint(B, i)[1] = contourPoint(B, ref)[1];
        contourPoint(B, contourMirror(n, i))[1] = contourPoint(B, contourMirror(n, ref))[1];
    }
    clampPointsCoarse(B, n);
    // Done after the clamp, so the ends lie exactly at height 0 whatever the lower limit is. Both
    // contours then meet the bottom edge, where drawBandTrimap joins them.
    contourPoint(A, 0)[1] = 0.0f;
    contourPoint(B, 0)[1] = 0.0f;
    contourPoint(A, n - 1)[1] = 0.0f;
    contourPoint(B, n - 1)[1] = 0.0f;
}

void drawBandTrimap(int32_t n, const float* A, const float* B, uint8_t* trimap)
{
    std::memset(trimap, 0, kHeadGridPixels);
    drawCatmullRomOpen(n, 2, A, kTrimapUnknown, trimap, kHeadGridSide, kHeadGridSide);
    drawCatmullRomOpen(n, 2, B, kTrimapUnknown, trimap, kHeadGridSide, kHeadGridSide);
    // Joins the ends of the two open curves on each side. Without these lines the fills below
    // could run out of the band along the bottom edge.
    for (const int32_t i : {0, n - 1}) {
        drawLine(trimap, headGridCoord(contourPoint(B, i)[0]), headGridCoord(contourPoint(B, i)[1]),
            headGridCoord(contourPoint(A, i)[0]), headGridCoord(contourPoint(A, i)[1]), kHeadGridSide, kHeadGridSide,
            kTrimapUnknown);
    }
    const int32_t bandColumn = truncPixel((contourPoint(A, 0)[0] + contourPoint(B, 0)[0]) * 0.5f * kHeadGridScale);
    // The seed lies between the two first points, one row above the joining line. A single seed
    // serves both legs, because the band runs on over the crown.
    floodFillZero(bandColumn, 1, kTrimapUnknown, trimap, kHeadGridLast, kHeadGridSide, kHeadGridSide);
    // Comes last, when the filled band acts as the wall that holds the foreground inside A. Pixels
    // outside B are reached by neither fill and stay 0.
    floodFillZero(kHeadGridMiddle, 0, kTrimapForeground, trimap, kHeadGridLast, kHeadGridSide, kHeadGridSide);
}

void maskBandOutsideJaw(const uint8_t* trimap, const uint8_t* jawOutside, uint8_t* band)
{
    for (int32_t i = 0; i < kHeadGridPixels; ++i)
        band[i] = trimap[i] == kTrimapUnknown && jawOutside[i] == kHeadMaskSet ? kHeadMaskSet : 0;
}

void buildHeadColorImage(const uint32_t* stage2Image, GridImage* image)
{
    for (int32_t r = 0; r < kHeadGridSide; ++r) {
        // Takes every second pixel of every second row, without averaging. A pixel 0x00112233
        // gives the channels 0x33, 0x22 and 0x11; the top byte is dropped.
        const uint32_t* row = stage2Image + 2 * r * kStage2Side;
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            const uint32_t p = row[2 * c];
            uint8_t* out = rgbPixel(image, c, r);
            out[0] = static_cast<uint8_t>(p);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p >> 16);
        }
    }
}

SideSeedRows sideSeedRows(const float (*blocks)[kPrmBlockPoints][2])
{
    const float(*jaw)[2] = blocks[kHeadJawBlock];
    const float* e0 = blocks[kHeadEye0Block][0];
    const float* e1 = blocks[kHeadEye1Block][0];
    SideSeedRows rows;
    rows.jawRow = headGridCoord(jaw[6][1] * 0.5f + jaw[7][1] * 0.5f);
    rows.mouthRow = headGridCoord(blocks[kHeadMouthBlock][kHeadMouthMiddle][1]);
    // Mirrors the mouth row about the chin: chin 20 and mouth 28 give start 12. If that falls
    // below the picture, as with chin 10 and mouth 25, the search starts at the chin, or at 0 when
    // the chin is also off the grid. The result is never negative.
    rows.startRow = 2 * rows.jawRow - rows.mouthRow;
    if (rows.startRow < 0)
        rows.startRow = rows.jawRow < 0 ? 0 : rows.jawRow;
    rows.eyeRow = std::min(kHeadGridLast, headGridCoord(e0[1] * 0.5f + e1[1] * 0.5f));
    rows.leftCol = headGridCoord(e1[0]);
    rows.rightCol = headGridCoord(e0[0]);
    return rows;
}

// Each value is the largest channel difference to the neighbour on the side of the face: (10, 20,
// 30) against (12, 50, 25) gives 30. Pixels between the eye columns and rows outside the search
// stay 0.
void sideGradient(const GridImage* image, const SideSeedRows& rows, uint8_t* gradient)
{
    std::memset(gradient, 0, kHeadGridPixels);
    const auto step = [image](int32_t c, int32_t r, int32_t toward) {
        const uint8_t* a = rgbPixel(image, c, r);
        const uint8_t* b = rgbPixel(image, toward, r);
        int32_t most = 0;
        for (int32_t k = 0; k < 3; ++k)
            most = std::max(most, std::abs(a[k] - b[k]));
        return static_cast<uint8_t>(most);
    };
    const RowSpan span = seedSpan(rows, rows.startRow, rows.eyeRow);
    // The last column on the left and the first on the right are held one short of the border, so
    // that the neighbour read by step is still inside the grid.
    const int32_t leftLast = std::min(rows.leftCol, kHeadGridLast - 1);
    const int32_t rightFirst = std::max(rows.rightCol, 1);
    for (int32_t r = span.first; r <= span.last; ++r) {
        uint8_t* row = gradient + r * kHeadGridSide;
        for (int32_t c = 0; c <= leftLast; ++c)
            row[c] = step(c, r, c + 1);
        for (int32_t c = rightFirst; c <= kHeadGridLast; ++c)
            row[c] = step(c, r, c - 1);
    }
}

// Scans each row from the picture's border inward and keeps the first strong step outside the jaw,
// which is the outermost one. Rows without such a step, and rows outside the search, stay at -1.
void findSideEdges(const uint8_t* gradient, const uint8_t* jawOutside, const SideSeedRows& rows, SideEdges* edges)
{
    std::fill(edges->left, edges->left + kHeadGridSide, -1);
    std::fill(edges->right, edges->right + kHeadGridSide, -1);
    const auto isEdge = [&](int32_t i) { return gradient[i] >= kSideEdgeMinStep && jawOutside[i] == kHeadMaskSet; };
    const RowSpan span = seedSpan(rows, rows.startRow, rows.eyeRow);
    const int32_t leftLast = std::min(rows.leftCol, kHeadGridLast);
    const int32_t rightFirst = std::max(rows.rightCol, 0);
    for (int32_t r = span.first; r <= span.last; ++r) {
        const int32_t base = r * kHeadGridSide;
        for (int32_t c = 0; c <= leftLast && edges->left[r] < 0; ++c) {
            if (isEdge(base + c))
                edges->left[r] = c;
        }
        for (int32_t c = kHeadGridLast; c >= rightFirst && edges->right[r] < 0; --c) {
            if (isEdge(base + c))
                edges->right[r] = c;
        }
    }
}

void evenSideEdges(const SideSeedRows& rows, SideEdges* edges)
{
    evenSide(
        rows, edges->left, [](int32_t e) { return kHeadGridMiddle - e; },
        [](int32_t d) { return kHeadGridMiddle - d; });
    evenSide(
        rows, edges->right, [](int32_t e) { return e - kHeadGridMiddle; },
        [](int32_t d) { return kHeadGridMiddle + d; });
}

void drawSideSeeds(const SideSeedRows& rows, const SideEdges& edges, const uint8_t* dilatedJaw, uint8_t* sideSeeds)
{
    std::memset(sideSeeds, 0, kHeadGridPixels);
    const RowSpan search = seedSpan(rows, rows.startRow, rows.eyeRow);
    const RowSpan upper = gridSpan(rows.mouthRow, rows.eyeRow);
    const auto outsideJaw = [&](int32_t first, int32_t last) {
        for (int32_t r = upper.first; r <= upper.last; ++r)
            for (int32_t c = first; c <= last; ++c)
                sideSeeds[r * kHeadGridSide + c] = static_cast<uint8_t>(~dilatedJaw[r * kHeadGridSide + c]);
    };
    // Runs after evenSideEdges has given the rows up to the mouth a distance, so a gap mostly
    // matters above it. One missing row switches the whole side to the jaw-based seeds, which
    // cover only the rows from mouth to eyes.
    if (edgeInEveryRow(rows, edges.left)) {
        // The edge column itself is not seeded: an edge at 5 sets columns 0 to 4. The check above
        // rules out negative edges, so the cast to size_t cannot wrap.
        for (int32_t r = search.first; r <= search.last; ++r)
            std::memset(sideSeeds + r * kHeadGridSide, kHeadMaskSet,
                static_cast<size_t>(std::min(edges.left[r], kHeadGridSide)));
    } else {
        outsideJaw(0, kHeadGridMiddle - 1);
    }
    if (edgeInEveryRow(rows, edges.right)) {
        for (int32_t r = search.first; r <= search.last; ++r) {
            for (int32_t c = edges.right[r] + 1; c <= kHeadGridLast; ++c)
                sideSeeds[r * kHeadGridSide + c] = kHeadMaskSet;
        }
    } else {
        outsideJaw(kHeadGridMiddle, kHeadGridLast);
    }

    // A seed below the chin stays only where its column is seeded all the
    // way up to three rows below the mouth.
    const int32_t checkTop = std::min(rows.mouthRow - kMouthSeedGap, kHeadGridLast);
    // With the chin at row 20 and the mouth at 28, the seeds of rows 0 to 17 are tested, each
    // against the rows above it up to 25. One gap in the column clears the seed.
    const int32_t lastRow = std::min(rows.jawRow - kChinSeedGap, kHeadGridLast);
    for (int32_t y = 1; y <= lastRow; ++y) {
        for (int32_t c = 0; c < kHeadGridSide; ++c) {
            uint8_t& seed = sideSeeds[(y - 1) * kHeadGridSide + c];
            if (seed == 0)
                continue;
            for (int32_t r = y; r <= checkTop; ++r) {
                if (sideSeeds[r * kHeadGridSide + c] == 0) {
                    seed = 0;
                    break;
                }
            }
        }
    }
}

// Reads the finished side seeds, so it must follow drawSideSeeds. Each half of the grid chooses
// its own way of seeding, depending on whether its side has an edge in every row.
void drawLowerSeeds(const SideSeedRows& rows, const SideEdges& edges, const uint8_t* sideSeeds, uint8_t* lowerSeeds)
{
    std::memset(lowerSeeds, 0, kHeadGridPixels);
    drawLowerSeedColumns(rows, !edgeInEveryRow(rows, edges.left), 0, kHeadGridMiddle - 1, sideSeeds, lowerSeeds);
    drawLowerSeedColumns(
        rows, !edgeInEveryRow(rows, edges.right), kHeadGridMiddle, kHeadGridLast, sideSeeds, lowerSeeds);
    erodeMask(lowerSeeds, kHeadGridSide, kHeadGridSide);
}

// scratch must hold 2 * kHeadGridPixels bytes: the widened jaw lies in the first half and the
// gradient in the second, and both are needed at once. jawOutside must already be drawn.
void findSeedMasks(const float (*blocks)[kPrmBlockPoints][2], const GridImage* image, const uint8_t* jawOutside,
    uint8_t* scratch, uint8_t* sideSeeds, uint8_t* lowerSeeds)
{
    const SideSeedRows rows = sideSeedRows(blocks);

    // 11.1: the jaw region, widened by two pixels.
    uint8_t* dilatedJaw = scratch;
    std::memset(dilatedJaw, 0, kHeadGridPixels);
    drawCatmullRomClosed(
        kJawPointCount, 2, &blocks[kHeadJawBlock][0][0], kHeadMaskSet, dilatedJaw, kHeadGridSide, kHeadGridSide);
    floodFillZero(
        kHeadGridMiddle, kHeadGridMiddle, kHeadMaskSet, dilatedJaw, kHeadGridLast, kHeadGridSide, kHeadGridSide);
    // The jaw is widened here, whereas drawJawOutsideMask shrinks it, so seeds made from this mask
    // keep a margin from the face.
    dilateMask(dilatedJaw, kHeadGridSide, kHeadGridSide);
    dilateMask(dilatedJaw, kHeadGridSide, kHeadGridSide);

    // 11.2 to 11.6.
    uint8_t* gradient = scratch + kHeadGridPixels;
    sideGradient(image, rows, gradient);
    SideEdges edges;
    findSideEdges(gradient, jawOutside, rows, &edges);
    evenSideEdges(rows, &edges);
    drawSideSeeds(rows, edges, dilatedJaw, sideSeeds);
    drawLowerSeeds(rows, edges, sideSeeds, lowerSeeds);
}

} // namespace engine
