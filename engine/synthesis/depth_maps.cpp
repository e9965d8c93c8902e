#include "engine/synthesis/depth_maps.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_filter.h"
#include "engine/detect/image_helpers.h"
#include "engine/detect/image_mask.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/detect/pixel_ops.h"
#include "engine/detect/wide_lanes.h"
#include "engine/synthesis/synth_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

constexpr float kPi = 3.1415927f;

// Mask levels: the blurred background counts as head below this level.
constexpr uint8_t kHeadLevel = 64;

// Crown row: blur of the background mask and the crown search (a row
// with more than kCrownPixels head pixels).
constexpr int32_t kBackgroundBlurRadius = 16;
constexpr int32_t kCrownPixels = 30;

// Forehead outline: the forehead arc over the eyes, its width factors (outer and inner
// points) and height factor.
constexpr int32_t kForeheadArcPoints = 4;
constexpr int32_t kForeheadFirstPoint = 11;
constexpr float kForeheadOuterWidth = 1.3f;
constexpr float kForeheadInnerWidth = 1.5f;
constexpr double kForeheadHeight = 0.9;

// Head outline: the head outline's points 10 .. 15 (modulo the count) follow a
// sine arch from the eye row to the crown; three pairs of them are moved
// sideways to where the head starts in their row.
constexpr int32_t kHeadArchFirst = 10;
constexpr int32_t kHeadArchLast = 15;
struct HeadPair {
    int32_t left;
    int32_t right;
    int32_t threshold; // head pixels counted before the edge
};
constexpr HeadPair kHeadPairs[] = {{10, 3, 6}, {11, 2, 6}, {0, 1, 12}};

// Warp anchors: relative template heights of the mouth, the row between eyes and
// mouth, and the eyes; the weights of eye and mouth in that row.
constexpr float kMouthTemplateRow = 0.26f;
constexpr float kBetweenTemplateRow = 0.351f;
constexpr float kEyeTemplateRow = 0.5f;
constexpr double kBetweenEyeWeight = 0.2;
constexpr double kBetweenMouthWeight = 0.8;

// Warp: columns warped beyond the outline on each side.
constexpr int32_t kWarpMargin = 50;

// Mask softening, blend and head blur: blur radii and the level that keeps only the core of
// the face mask.
constexpr int32_t kFaceMaskBlurRadius = 32;
constexpr uint8_t kFaceMaskCore = 250;
constexpr int32_t kFaceBlurRadius = 16;
constexpr int32_t kHeadBlurRadius = 20;

// Chin band: the chin band reaches this share of the eye distance beyond each
// eye.
constexpr double kChinBandSpread = 0.3;

// Torso map.
constexpr int32_t kCanvasScale = 4;     // canvas side = 4 M
constexpr float kEdgeColumn = 3.0f;     // model columns in from each side
constexpr float kShoulderLift = 450.0f; // canvas pixels added to the run height
constexpr double kShoulderSlope = 0.7;
constexpr int32_t kShoulderPoints = 10;
// The torso map's ramp: how far below the shoulder line (which runs along
// the jaw) the head's pose still carries the picture. The ramp under the
// chin is long enough (75 model pixels) that a change, which rolls the head
// by up to about 40 degrees, squeezes or stretches the neck instead of
// folding the grid along the jaw: a fold drew the squeezed neck as a thin
// skin-coloured seam between chin and collar, a stretch a dark gap. Far from
// the chin the ramp keeps its length of 125 model pixels.
constexpr float kRampShortest = 300.0f; // canvas rows under the chin
constexpr float kRampSpread = 200.0f;   // added far from the chin
constexpr int32_t kClearedBottomRows = 4;
// scanTransparentRun: rows of the run and the share of the height scanned.
constexpr int32_t kTransparentRun = 11;
constexpr uint8_t kTransparentLevel = 128;

// Jaw-line points: the chin pair and the points either side of it.
constexpr int32_t kChinLeft = 6;
constexpr int32_t kChinRight = 7;
constexpr int32_t kJawPoints = 12;
constexpr int32_t kEyeCorner0 = 0;
constexpr int32_t kEyeCorner3 = 3;

struct Point2 {
    float x;
    float y;
};

Point2 pointOf(const PointSlot& slot, int32_t i)
{
    return {slot.x(i), slot.y(i)};
}

void setPoint(PointSlot& slot, int32_t i, Point2 p)
{
    slot.points[static_cast<size_t>(2 * i)] = p.x;
    slot.points[static_cast<size_t>(2 * i + 1)] = p.y;
}

size_t planeSize(int32_t m)
{
    return static_cast<size_t>(m) * static_cast<size_t>(m);
}

bool checkMapInputs(const SynthState& state, std::string& error)
{
    if (templateRowRange(state.modelSize).high == 0) {
        error = "model size " + std::to_string(state.modelSize) + " is not 128, 256, 512 or 1024";
        return false;
    }
    constexpr int32_t needed[] = {kJawPoints, 6, 6, 5};
    for (int32_t k = 0; k < 4; ++k) {
        const PointSlot& slot = state.pointTable[k];
        if (slot.count < needed[k] || slot.points.size() < static_cast<size_t>(2 * slot.count)) {
            error = "point slot " + std::to_string(k) + " holds " + std::to_string(slot.count) + " points, " +
                std::to_string(needed[k]) + " are needed";
            return false;
        }
    }
    return true;
}

bool isSquareTemplate(const TemplateBitmap* t)
{
    return t != nullptr && t->side > 0 && t->pixels.size() == planeSize(t->side);
}

// The eye measures the maps share.
struct EyeFrame {
    float eyeY;  // mean y of both eyes' corners 0 and 3
    float eyeX0; // mean x of the right eye's corners
    float eyeX1; // mean x of the left eye's corners
};

EyeFrame eyeFrameOf(const SynthState& state)
{
    const PointSlot& r = state.pointTable[kRightEyeSlot];
    const PointSlot& l = state.pointTable[kLeftEyeSlot];
    return {(r.y(kEyeCorner0) + r.y(kEyeCorner3) + l.y(kEyeCorner0) + l.y(kEyeCorner3)) / 4.0f,
        (r.x(kEyeCorner0) + r.x(kEyeCorner3)) / 2.0f, (l.x(kEyeCorner0) + l.x(kEyeCorner3)) / 2.0f};
}

// Crown row: the crown row R, from the top down to M / 2.
int32_t findCrownRow(SineBlurredRows& blurred, int32_t m)
{
    int32_t row = m - 1;
    for (; row > m / 2; --row) {
        const uint8_t* p = blurred.row(row);
        int32_t head = 0;
        for (int32_t x = 0; x < m; ++x)
            head += p[x] < kHeadLevel;
        if (head > kCrownPixels)
            break;
    }
    return row;
}

// Forehead outline: slot 14, the jaw line with its top four points on an arc
// over the eyes.
void buildForeheadOutline(SynthState& state, const EyeFrame& eyes)
{
    const PointSlot& jaw = state.pointTable[kJawSlot];
    PointSlot& forehead = state.pointTable[kForeheadSlot];
    forehead = jaw;
    const float midX = (eyes.eyeX0 + eyes.eyeX1) / 2.0f;
    const float drop = eyes.eyeY - (jaw.y(kChinLeft) + jaw.y(kChinRight)) / 2.0f;
    for (int32_t u = 0; u < kForeheadArcPoints; ++u) {
        const float a = static_cast<float>(u + 1) * kPi / 5.0f;
        const float width = (u == 0 || u == kForeheadArcPoints - 1) ? kForeheadOuterWidth : kForeheadInnerWidth;
        const float x = midX - (eyes.eyeX0 - eyes.eyeX1) * std::cos(a) * width;
        const auto y = static_cast<float>(eyes.eyeY + static_cast<double>(drop * std::sin(a)) * kForeheadHeight);
        setPoint(forehead, (u + kForeheadFirstPoint) % forehead.count, {x, y});
    }
}

// Head outline: slot 15, the jaw line with its top points raised to the
// crown and moved out to the head's sides.
void buildHeadOutline(SynthState& state, const EyeFrame& eyes, SineBlurredRows& blurred, int32_t crownRow)
{
    const int32_t m = state.modelSize;
    PointSlot& head = state.pointTable[kHeadOutlineSlot];
    head = state.pointTable[kJawSlot];
    const int32_t s = head.count;
    const float crownY = static_cast<float>(crownRow) / static_cast<float>(m - 1);
    for (int32_t i = kHeadArchFirst; i <= kHeadArchLast; ++i) {
        const float a = static_cast<float>(i - kHeadArchFirst) * kPi / 5.0f;
        head.points[static_cast<size_t>(2 * (i % s) + 1)] = (crownY - eyes.eyeY) * std::sin(a) + eyes.eyeY;
    }
    const auto m1 = static_cast<float>(m - 1);
    for (const HeadPair& pair : kHeadPairs) {
        const int32_t left = pair.left % s, right = pair.right % s;
        const int32_t row = truncToIndex(m1 * head.y(left), m);
        const uint8_t* p = blurred.row(row);
        int32_t column = 0;
        for (int32_t count = 0; column < m; ++column)
            if (p[column] < kHeadLevel && ++count > pair.threshold)
                break;
        head.points[static_cast<size_t>(2 * left)] = static_cast<float>(column) / m1;
        column = m - 1;
        for (int32_t count = 0; column >= 0; --column)
            if (p[column] < kHeadLevel && ++count > pair.threshold)
                break;
        head.points[static_cast<size_t>(2 * right)] = static_cast<float>(column) / m1;
    }
}

// Forehead clamp: the forehead's top points stay inside the head outline.
void clampForeheadIntoHead(SynthState& state)
{
    PointSlot& forehead = state.pointTable[kForeheadSlot];
    const PointSlot& head = state.pointTable[kHeadOutlineSlot];
    const auto clampPoint = [&](int32_t i, bool outwardIsLeft) {
        const Point2 f = pointOf(forehead, i), h = pointOf(head, i);
        setPoint(forehead, i, {outwardIsLeft ? std::max(f.x, h.x) : std::min(f.x, h.x), std::min(f.y, h.y)});
    };
    clampPoint(11, true);
    clampPoint(0, true);
    clampPoint(1, false);
    clampPoint(2, false);
}

// Face mask: the jaw line drawn closed, thickened and filled.
void drawFaceMask(const PointSlot& jaw, uint8_t* mask, int32_t m)
{
    std::memset(mask, 0, planeSize(m));
    int32_t mean[2] = {0, 0};
    drawCatmullRomClosedMean(jaw.count, 2, jaw.points.data(), 255, mask, mean, m, m);
    growLabels(mask, m, m);
    growLabels(mask, m, m);
    std::printf("w h is %d %d\n", m, m);
    if (mean[0] >= 0 && mean[0] < m && mean[1] >= 0 && mean[1] < m)
        floodFillZero(mean[0], mean[1], 255, mask, m - 1, m, m);
    std::printf("unjarage\n");
}

} // namespace

void measureRowExtents(const uint8_t* mask, int32_t m, RowExtents& out)
{
    for (int32_t r = 0; r < m; ++r) {
        const uint8_t* p = mask + static_cast<size_t>(r) * static_cast<size_t>(m);
        int32_t left = 0;
        while (left < m && p[left] == 0)
            ++left;
        int32_t right = m - 1;
        while (right >= 0 && p[right] == 0)
            --right;
        out.left[r] = left;
        out.right[r] = right;
    }
    out.r0 = 0;
    while (out.r0 < m && out.left[out.r0] >= m)
        ++out.r0;
    int32_t emptyTop = 0;
    while (emptyTop < m && out.left[m - 1 - emptyTop] >= m)
        ++emptyTop;
    out.r4 = m - 1 - emptyTop;
}

namespace {

// The middle column of row r; 0 for a row outside the image.
int32_t middleColumn(const RowExtents& e, int32_t r, int32_t m)
{
    if (r < 0 || r >= m)
        return 0;
    return (e.left[r] + e.right[r]) / 2;
}

} // namespace

WarpAnchors placeWarpAnchors(const SynthState& state, const RowExtents& extents, const TemplateRowRange& range)
{
    const int32_t m = state.modelSize;
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    const PointSlot& r = state.pointTable[kRightEyeSlot];
    const PointSlot& l = state.pointTable[kLeftEyeSlot];
    const auto fm = static_cast<float>(m);
    const auto halfM = static_cast<float>(m / 2);
    const float innerY = (r.y(0) + l.y(0)) / 2.0f;
    const float innerX = (r.x(0) + l.x(0)) / 2.0f;
    WarpAnchors a{};
    a.rows[0] = extents.r0;
    a.rows[1] = truncToInt32(halfM * (mouth.y(1) + mouth.y(3)));
    a.rows[2] = truncToInt32(static_cast<float>(m * (kBetweenEyeWeight * innerY + kBetweenMouthWeight * mouth.y(2))));
    a.rows[3] = truncToInt32(halfM * (r.y(0) + l.y(0)));
    a.rows[4] = extents.r4;
    a.columns[0] = middleColumn(extents, extents.r0, m);
    a.columns[1] = truncToInt32(fm * mouth.x(2));
    a.columns[2] =
        truncToInt32(static_cast<float>(m * (kBetweenEyeWeight * innerX + kBetweenMouthWeight * mouth.x(2))));
    a.columns[3] = truncToInt32(halfM * (r.x(0) + l.x(0)));
    a.columns[4] = middleColumn(extents, extents.r4, m);
    a.templateRows[0] = static_cast<float>(range.low) / fm;
    a.templateRows[1] = kMouthTemplateRow;
    a.templateRows[2] = kBetweenTemplateRow;
    a.templateRows[3] = kEyeTemplateRow;
    a.templateRows[4] = static_cast<float>(range.high) / fm;
    return a;
}

namespace {

// Row extents and warp anchors for a new mask: only the chin and top anchors follow
// the mask.
void reanchorToMask(WarpAnchors& anchors, const uint8_t* mask, int32_t m, RowExtents& extents)
{
    measureRowExtents(mask, m, extents);
    anchors.rows[0] = extents.r0;
    anchors.rows[4] = extents.r4;
    anchors.columns[0] = middleColumn(extents, extents.r0, m);
    anchors.columns[4] = middleColumn(extents, extents.r4, m);
}

// Template image: the template through the tone curve at M x M.
void makeTemplateImage(const TemplateBitmap& t, int32_t m, uint8_t* out)
{
    if (t.side == m) {
        for (size_t i = 0; i < planeSize(m); ++i)
            out[i] = depthCurve[t.pixels[i]];
        return;
    }
    const double scale = static_cast<double>(t.side) / m;
    for (int32_t r = 0; r < m; ++r) {
        const auto y = static_cast<float>((r + 0.5) * scale);
        uint8_t* row = out + static_cast<size_t>(r) * static_cast<size_t>(m);
        for (int32_t c = 0; c < m; ++c)
            row[c] = depthCurve[static_cast<size_t>(
                sampleGrayBilinear(t.pixels.data(), static_cast<float>((c + 0.5) * scale), y, t.side, t.side))];
    }
}

} // namespace

void warpTemplate(const uint8_t* templ, const WarpAnchors& a, const RowExtents& extents, const TemplateExtents& tpl,
    int32_t m, uint8_t* out)
{
    const auto fm = static_cast<float>(m);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t ra = a.rows[k], rb = a.rows[k + 1];
        if (ra > rb)
            continue;
        const int32_t ca = a.columns[k], cb = a.columns[k + 1];
        const float va = a.templateRows[k], vb = a.templateRows[k + 1];
        // Rows outside the image have no extents.
        for (int32_t r = std::max(ra, 0); r <= std::min(rb, m - 1); ++r) {
            const int32_t left = extents.left[r], right = extents.right[r];
            if (left > right)
                continue; // no face in this row
            const float t = rb == ra ? 0.0f : static_cast<float>(r - ra) / static_cast<float>(rb - ra);
            const float v = va + t * (vb - va);
            const int32_t tr = templateRow(v, tpl.rows, m);
            const int32_t c = truncToInt32(static_cast<float>(ca) + t * static_cast<float>(cb - ca));
            uint8_t* row = out + static_cast<size_t>(r) * static_cast<size_t>(m);
            if (c >= left - kWarpMargin) {
                const float edge = static_cast<float>(tpl.left[tr]) / fm;
                const float span = c == left ? 1.0f : static_cast<float>(c - left);
                for (int32_t x = std::max(left - kWarpMargin, 0); x <= std::min(c, m - 1); ++x) {
                    const float f = static_cast<float>(x - left) / span;
                    row[x] = static_cast<uint8_t>(sampleGrayNorm(edge + (0.5f - edge) * f, v, templ, m, m));
                }
            }
            if (c <= right + kWarpMargin) {
                const float reach = static_cast<float>(tpl.right[tr]) / fm - 0.5f;
                const float span = right == c ? 1.0f : static_cast<float>(right - c);
                for (int32_t x = std::max(c, 0); x <= std::min(right + kWarpMargin, m - 1); ++x) {
                    const float f = static_cast<float>(x - c) / span;
                    row[x] = static_cast<uint8_t>(sampleGrayNorm(reach * f + 0.5f, v, templ, m, m));
                }
            }
        }
    }
}

namespace {

// Mask softening: the face mask softened to its core.
void softenFaceMask(uint8_t* mask, int32_t m)
{
    blurMaskSine(kFaceMaskBlurRadius, mask, m, m);
    for (size_t i = 0; i < planeSize(m); ++i)
        if (mask[i] < kFaceMaskCore)
            mask[i] = 0;
    blurMaskSine(kFaceMaskBlurRadius, mask, m, m);
}

// Chin band: a raised-cosine band across the face below the mouth that
// fills the chin and jaw.
void drawChinBand(const SynthState& state, const EyeFrame& eyes, uint8_t* band)
{
    const int32_t m = state.modelSize;
    std::memset(band, 0, planeSize(m));
    const float d = eyes.eyeX0 - eyes.eyeX1;
    const auto xl = static_cast<float>(eyes.eyeX1 - kChinBandSpread * d);
    const auto xr = static_cast<float>(eyes.eyeX0 + kChinBandSpread * (eyes.eyeX0 - xl));
    const auto m1 = static_cast<float>(m - 1);
    const int32_t n = truncToInt32(m1 * state.pointTable[kMouthSlot].y(2));
    const int32_t kl = truncToInt32(m1 * xl), kr = truncToInt32(m1 * xr);
    const int32_t lastRow = std::min(n, m);
    const int32_t firstColumn = std::max(kl, 0), endColumn = std::min(kr, m);
    for (int32_t y = 0; y < lastRow; ++y) {
        const float amp = (static_cast<float>(y) / static_cast<float>(n) * 0.5f + 0.5f) * 0.5f;
        uint8_t* row = band + static_cast<size_t>(y) * static_cast<size_t>(m);
        for (int32_t x = firstColumn; x < endColumn; ++x) {
            const float wave =
                0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(x - kl) / static_cast<float>(kr - kl));
            row[x] = truncToByte(amp * wave * 255.0f);
        }
    }
}

// Blend: out = (sharp m + (255 - m) blurred) / 255.
void blendByMask(const uint8_t* sharp, const uint8_t* blurred, const uint8_t* mask, int32_t m, uint8_t* out)
{
    for (size_t i = 0; i < planeSize(m); ++i)
        out[i] = static_cast<uint8_t>((sharp[i] * mask[i] + (255 - mask[i]) * blurred[i]) / 255);
}

// Shoulder line of the torso map: slot 10 from the jaw points 5 to 8, mirrored outward past
// the jaw ends and raised to the shoulder heights jl (left, x 0) and jr.
void buildShoulderLine(SynthState& state, float jl, float jr)
{
    const PointSlot& jaw = state.pointTable[kJawSlot];
    const Point2 p5 = pointOf(jaw, 5), p6 = pointOf(jaw, 6), p7 = pointOf(jaw, 7), p8 = pointOf(jaw, 8);
    Point2 s[kShoulderPoints] = {
        {0.0f, 2.0f * p8.y - p6.y},
        {2.0f * p8.x - p6.x, 2.0f * p8.y - p6.y},
        {2.0f * p8.x - p7.x, 2.0f * p8.y - p7.y},
        p8,
        p7,
        p6,
        p5,
        {2.0f * p5.x - p6.x, 2.0f * p5.y - p6.y},
        {2.0f * p5.x - p7.x, 2.0f * p5.y - p7.y},
        {1.0f, 2.0f * p5.y - p7.y},
    };
    s[0].y = std::max(s[0].y, jl);
    s[1].y = std::max(s[1].y, jl);
    s[8].y = std::max(s[8].y, jr);
    s[9].y = std::max(s[9].y, jr);
    if (s[3].x != s[1].x) {
        const auto raised =
            static_cast<float>(jl + kShoulderSlope * (s[2].x - s[1].x) * (s[3].y - jl) / (s[3].x - s[1].x));
        s[2].y = std::max(s[2].y, raised);
    }
    if (s[8].x != s[6].x) {
        const auto raised =
            static_cast<float>(jr + kShoulderSlope * (s[8].x - s[7].x) * (s[6].y - jr) / (s[8].x - s[6].x));
        s[7].y = std::max(s[7].y, raised);
    }
    PointSlot& shoulder = state.pointTable[kShoulderSlot];
    shoulder.count = kShoulderPoints;
    shoulder.points.resize(2 * kShoulderPoints);
    for (int32_t i = 0; i < kShoulderPoints; ++i)
        setPoint(shoulder, i, s[i]);
}

} // namespace

DepthTemplates unpackedDepthTemplates()
{
    return {&zmTemplate, &zm2Template, &zmapValues};
}

TemplateRowRange templateRowRange(int32_t modelSize)
{
    switch (modelSize) {
    case 128:
        return {10, 113};
    case 256:
        return {21, 226};
    case 512:
        return {43, 453};
    case 1024:
        return {86, 906};
    default:
        return {0, 0};
    }
}

int32_t templateRow(float v, const TemplateRowRange& range, int32_t modelSize)
{
    return std::clamp(truncToInt32(v * static_cast<float>(modelSize)), range.low, range.high);
}

bool makeTemplateExtents(const std::vector<int32_t>& edges, int32_t modelSize, TemplateExtents& out, std::string& error)
{
    out.rows = templateRowRange(modelSize);
    if (out.rows.high == 0) {
        error = "model size " + std::to_string(modelSize) + " is not 128, 256, 512 or 1024";
        return false;
    }
    if (edges.size() != static_cast<size_t>(kZmapValueCount)) {
        error = "the template edge table holds " + std::to_string(edges.size()) + " values, not " +
            std::to_string(kZmapValueCount);
        return false;
    }
    const int32_t g = kEdgeTableRows / modelSize;
    const int32_t shift = 2 * std::countr_zero(static_cast<uint32_t>(g));
    for (int32_t k = 0; k < modelSize; ++k) {
        int32_t left = 0, right = 0;
        for (int32_t j = k * g; j < k * g + g; ++j) {
            left += edges[static_cast<size_t>(2 * j)];
            right += edges[static_cast<size_t>(2 * j + 1)];
        }
        out.left[k] = left >> shift;
        out.right[k] = right >> shift;
    }
    return true;
}

float scanTransparentRun(float u, const uint8_t* faceAlpha, int32_t width, int32_t height)
{
    const int32_t x = truncToIndex(static_cast<float>(width - 1) * u, width);
    int32_t run = 0;
    for (int32_t row = 0; row < height / 4; ++row) {
        if (faceAlpha[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)] >=
            kTransparentLevel) {
            run = 0;
            continue;
        }
        if (++run == kTransparentRun)
            return static_cast<float>(row - (kTransparentRun - 1)) / static_cast<float>(height);
    }
    return -1.0f;
}

bool buildDepthMap(SynthState& state, const DepthTemplates& templates, const uint8_t* backgroundMask, uint8_t* depthMap,
    std::string& error)
{
    if (!checkMapInputs(state, error))
        return false;
    if (!isSquareTemplate(templates.face) || !isSquareTemplate(templates.head) || templates.edges == nullptr) {
        error = "the depth templates are missing or not square";
        return false;
    }
    const int32_t m = state.modelSize;
    TemplateExtents tpl;
    if (!makeTemplateExtents(*templates.edges, m, tpl, error))
        return false;

    // Five M x M planes: the face mask, the template image, the warp, the
    // band, the sharp copy; band and sharp copy first hold the rows of the
    // blurred background that the crown and head searches read.
    const size_t n = planeSize(m);
    uint8_t* mask = clearedScratch(state, 5 * n);
    uint8_t* templ = mask + n;
    uint8_t* warp = templ + n;
    uint8_t* band = warp + n;
    uint8_t* sharp = band + n;

    const EyeFrame eyes = eyeFrameOf(state);
    SineBlurredRows blurred(kBackgroundBlurRadius, backgroundMask, m, m, band);
    const int32_t crownRow = findCrownRow(blurred, m);
    buildForeheadOutline(state, eyes);
    buildHeadOutline(state, eyes, blurred, crownRow);
    clampForeheadIntoHead(state);

    drawFaceMask(state.pointTable[kJawSlot], mask, m);
    RowExtents extents;
    measureRowExtents(mask, m, extents);
    WarpAnchors anchors = placeWarpAnchors(state, extents, tpl.rows);

    makeTemplateImage(*templates.face, m, templ);
    std::memset(warp, 0, n);
    warpTemplate(templ, anchors, extents, tpl, m, warp);
    softenFaceMask(mask, m);
    drawChinBand(state, eyes, band);
    maxBytes(band, warp, static_cast<int32_t>(n));
    blurMaskSineCopy(kFaceBlurRadius, warp, sharp, m, m);
    blendByMask(sharp, warp, mask, m, depthMap);

    std::memset(mask, 0, n);
    const PointSlot& head = state.pointTable[kHeadOutlineSlot];
    const PointSlot& jaw = state.pointTable[kJawSlot];
    drawCatmullRomClosed(head.count, 2, head.points.data(), 255, mask, m, m);
    drawCatmullRomClosed(jaw.count, 2, jaw.points.data(), 255, mask, m, m);
    reanchorToMask(anchors, mask, m, extents);
    makeTemplateImage(*templates.head, m, templ);
    std::memset(warp, 0, n);
    warpTemplate(templ, anchors, extents, tpl, m, warp);
    blurMaskSine(kHeadBlurRadius, warp, m, m);
    maxBytes(warp, depthMap, static_cast<int32_t>(n));
    return true;
}

TorsoRamp placeTorsoRamp(const std::vector<int32_t>& lowest, const std::vector<bool>& lineAtLowest, float chinCentreX)
{
    const auto side = static_cast<int32_t>(lowest.size());
    const auto fside = static_cast<float>(side);
    TorsoRamp ramp;
    ramp.columns.resize(lowest.size());
    ramp.lowestBottom = side;
    ramp.highestTop = 0;
    for (int32_t x = 0; x < side; ++x) {
        const auto i = static_cast<size_t>(x);
        const float e = sineEase(std::fabs(static_cast<float>(x) / fside - chinCentreX) * 2.0f);
        const float length = e * kRampSpread + kRampShortest;
        // Nothing is drawn under the lowest row, so the run of 255 there
        // is that one pixel or none.
        const int32_t start = lineAtLowest[i] ? lowest[i] - 1 : lowest[i];
        // Ramp steps i < length: ceil(length) of them.
        const auto steps = static_cast<int32_t>(std::ceil(length));
        const int32_t bottom = std::min(lowest[i], start - steps + 1);
        ramp.columns[i] = {lowest[i], start, length, bottom};
        ramp.lowestBottom = std::min(ramp.lowestBottom, bottom);
        ramp.highestTop = std::max(ramp.highestTop, lowest[i]);
    }
    return ramp;
}

void torsoCanvasRow(const TorsoRamp& ramp, int32_t row, uint8_t* out)
{
    const size_t width = ramp.columns.size();
    if (row >= ramp.highestTop || row < ramp.lowestBottom) {
        std::memset(out, row >= ramp.highestTop ? 255 : 0, width);
        return;
    }
    for (size_t x = 0; x < width; ++x) {
        const TorsoColumn& c = ramp.columns[x];
        if (row >= c.top)
            out[x] = 255;
        else if (row < c.bottom)
            out[x] = 0;
        else
            out[x] = truncToByte((1.0f - sineEase(static_cast<float>(c.start - row) / c.length)) * 255.0f);
    }
}

void rampTorsoColumns(uint8_t* canvas, int32_t side, float chinCentreX)
{
    const int32_t searchEnd = side / kCanvasScale * 3;
    const auto stride = static_cast<size_t>(side);
    // The lowest nonzero row of every column, found row by row.
    std::vector<int32_t> lowest(static_cast<size_t>(side), searchEnd);
    int32_t open = side;
    for (int32_t y = 0; y < searchEnd && open > 0; ++y) {
        const uint8_t* row = canvas + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < side; ++x)
            if (row[x] != 0 && lowest[static_cast<size_t>(x)] == searchEnd) {
                lowest[static_cast<size_t>(x)] = y;
                --open;
            }
    }
    std::vector<bool> lineAtLowest(static_cast<size_t>(side));
    for (size_t x = 0; x < lineAtLowest.size(); ++x)
        lineAtLowest[x] = canvas[static_cast<size_t>(lowest[x]) * stride + x] == 255;
    const TorsoRamp ramp = placeTorsoRamp(lowest, lineAtLowest, chinCentreX);
    for (int32_t y = 0; y < side; ++y)
        torsoCanvasRow(ramp, y, canvas + static_cast<size_t>(y) * stride);
}

namespace {

// The ramp for the shoulder line drawn on a side x side canvas.
TorsoRamp torsoRampOfLine(const PointSlot& line, int32_t side, float chinCentreX)
{
    const int32_t searchEnd = side / kCanvasScale * 3;
    std::vector<int32_t> lowest(static_cast<size_t>(side), searchEnd);
    std::vector<bool> lineAtLowest(static_cast<size_t>(side));
    traceCatmullRomClosed(line.count, 2, line.points.data(), side, side, [&](int32_t x, int32_t y) {
        const auto i = static_cast<size_t>(x);
        if (y < lowest[i] || (y == lowest[i] && y == searchEnd)) {
            lowest[i] = y;
            lineAtLowest[i] = true;
        }
    });
    return placeTorsoRamp(lowest, lineAtLowest, chinCentreX);
}

uint8_t literalRampLevel(float t)
{
    return truncToByte((1.0f - sineEase(t)) * 255.0f);
}

// How near a whole number the series may come before the literal
// expression decides: that expression (sin within an ulp, three roundings)
// lies within 1e-4 of the exact level, the series within 2e-4, so farther
// away both truncate to the same byte. About one level in a hundred is
// that near.
constexpr float kRampLevelGuard = 4e-3f;

// The ramp levels four rows at a time on any processor; eight where it has
// AVX2, sixteen where it has AVX-512.
namespace ramp4 {
using LaneFloats = Floats4;
using LaneInts = Ints4;
constexpr int32_t kLanes = kLaneCount;

// One bit per lane where a and b differ, lane 0 the lowest.
inline uint32_t differingLanes(LaneInts a, LaneInts b)
{
    uint32_t mask = 0;
    for (int32_t k = 0; k < kLanes; ++k)
        mask |= static_cast<uint32_t>(a[k] != b[k]) << k;
    return mask;
}

#include "engine/synthesis/torso_ramp_lanes.h"
} // namespace ramp4

#if VESPERINE_WIDE_LANES
VESPERINE_TARGET_AVX2_BEGIN
namespace ramp8 {
using namespace wide8;
#include "engine/synthesis/torso_ramp_lanes.h"
} // namespace ramp8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace ramp16 {
using namespace wide16;
#include "engine/synthesis/torso_ramp_lanes.h"
} // namespace ramp16
VESPERINE_TARGET_END
#endif

using RampLevelLanes = int32_t (*)(int32_t start, float length, int32_t from, int32_t to, uint8_t* out);

// rampLevelLanes for the widest lanes laneWidth allows.
RampLevelLanes widestRampLevelLanes()
{
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case 16:
        return ramp16::rampLevelLanes;
    case 8:
        return ramp8::rampLevelLanes;
    default:
        break;
    }
#endif
    return ramp4::rampLevelLanes;
}

// trunc((1 - sineEase(t)) x 255) for t in 0 .. 1, from the series where
// it decides the byte.
uint8_t rampLevel(float t)
{
    const float level = ramp4::seriesRampLevel(t);
    const auto whole = static_cast<int32_t>(level);
    const float fraction = level - static_cast<float>(whole);
    if (fraction > kRampLevelGuard && fraction < 1.0f - kRampLevelGuard)
        return static_cast<uint8_t>(whole);
    return literalRampLevel(t);
}

// Canvas rows from .. to - 1 of column `column` (out indexed by row), as
// torsoCanvasColumn gives them.
void torsoCanvasColumnRows(const TorsoRamp& ramp, int32_t column, int32_t from, int32_t to, uint8_t* out)
{
    const TorsoColumn& c = ramp.columns[static_cast<size_t>(column)];
    const int32_t rampLow = std::clamp(c.bottom, from, to);
    const int32_t rampEnd = std::clamp(c.top, rampLow, to);
    std::memset(out + from, 0, static_cast<size_t>(rampLow - from));
    int32_t row = widestRampLevelLanes()(c.start, c.length, rampLow, rampEnd, out);
    row = ramp4::rampLevelLanes(c.start, c.length, row, rampEnd, out);
    for (; row < rampEnd; ++row)
        out[row] = rampLevel(static_cast<float>(c.start - row) / c.length);
    std::memset(out + rampEnd, 255, static_cast<size_t>(to - rampEnd));
}

} // namespace

void torsoCanvasColumn(const TorsoRamp& ramp, int32_t column, uint8_t* out)
{
    torsoCanvasColumnRows(ramp, column, 0, static_cast<int32_t>(ramp.columns.size()), out);
}

bool buildTorsoMap(SynthState& state, const uint8_t* faceAlpha, uint8_t* torsoMap, std::string& error)
{
    if (!checkMapInputs(state, error))
        return false;
    const int32_t m = state.modelSize;
    const int32_t side = kCanvasScale * m;
    const auto fm = static_cast<float>(m);

    const float q = scanTransparentRun(kEdgeColumn / fm, faceAlpha, m, m);
    const float r = scanTransparentRun(1.0f - kEdgeColumn / fm, faceAlpha, m, m);
    const float s = kShoulderLift / static_cast<float>(side);
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    const float mouthY = (mouth.y(0) + mouth.y(4)) / 2.0f;
    const float dY = (state.pointTable[kRightEyeSlot].y(0) + state.pointTable[kLeftEyeSlot].y(0)) / 2.0f - mouthY;
    const float top = mouthY + dY / 2.0f;
    const float lowest = mouthY - dY;
    const float jl = std::max(std::min(q + s, top), lowest);
    const float jr = std::max(std::min(top, r + s), lowest);
    buildShoulderLine(state, jl, jr);

    const PointSlot& jaw = state.pointTable[kJawSlot];
    state.chinCentreX = (jaw.x(kChinLeft) + jaw.x(kChinRight)) / 2.0f;

    const TorsoRamp ramp = torsoRampOfLine(state.pointTable[kShoulderSlot], side, state.chinCentreX);
    // Each map column is four canvas columns halved twice: each 2 x 2 block
    // to its truncated mean, then each 2 x 2 block of those. The bottom
    // rows are cleared instead. Map rows whose canvas rows all lie under
    // the four columns' ramps are 0, those all above them 255; only the
    // canvas rows between are made.
    std::vector<uint8_t> canvasColumns(static_cast<size_t>(kCanvasScale) * static_cast<size_t>(side));
    const uint8_t* c0 = canvasColumns.data();
    const uint8_t* c1 = c0 + side;
    const uint8_t* c2 = c1 + side;
    const uint8_t* c3 = c2 + side;
    const auto stride = static_cast<size_t>(m);
    std::memset(torsoMap, 0, static_cast<size_t>(kClearedBottomRows) * stride);
    for (int32_t x = 0; x < m; ++x) {
        int32_t rampLow = side, rampEnd = 0;
        for (int32_t k = 0; k < kCanvasScale; ++k) {
            const TorsoColumn& c = ramp.columns[static_cast<size_t>(kCanvasScale * x + k)];
            const int32_t low = std::clamp(c.bottom, 0, side);
            rampLow = std::min(rampLow, low);
            rampEnd = std::max(rampEnd, std::clamp(c.top, low, side));
        }
        const int32_t firstRow = std::max(kClearedBottomRows, rampLow / kCanvasScale);
        const int32_t endRow = std::clamp((rampEnd + kCanvasScale - 1) / kCanvasScale, firstRow, m);
        uint8_t* out = torsoMap + static_cast<size_t>(x);
        for (int32_t y = kClearedBottomRows; y < firstRow; ++y)
            out[static_cast<size_t>(y) * stride] = 0;
        for (int32_t y = endRow; y < m; ++y)
            out[static_cast<size_t>(y) * stride] = 255;
        for (int32_t k = 0; k < kCanvasScale; ++k)
            torsoCanvasColumnRows(ramp, kCanvasScale * x + k, kCanvasScale * firstRow, kCanvasScale * endRow,
                canvasColumns.data() + static_cast<size_t>(k) * static_cast<size_t>(side));
        for (int32_t y = firstRow; y < endRow; ++y) {
            const int32_t r = kCanvasScale * y;
            const int32_t lowLeft = (c0[r] + c1[r] + c0[r + 1] + c1[r + 1]) >> 2;
            const int32_t lowRight = (c2[r] + c3[r] + c2[r + 1] + c3[r + 1]) >> 2;
            const int32_t highLeft = (c0[r + 2] + c1[r + 2] + c0[r + 3] + c1[r + 3]) >> 2;
            const int32_t highRight = (c2[r + 2] + c3[r + 2] + c2[r + 3] + c3[r + 3]) >> 2;
            out[static_cast<size_t>(y) * stride] =
                static_cast<uint8_t>((lowLeft + lowRight + highLeft + highRight) >> 2);
        }
    }
    return true;
}

} // namespace engine
