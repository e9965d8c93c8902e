#include "engine/synthesis/synth_textures.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_filter.h"
#include "engine/detect/image_mask.h"
#include "engine/detect/random.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/depth_maps.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/synth_math.h"
#include "engine/synthesis/tga_encode.h"

#include "os/core/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint8_t kFilled = 255;
constexpr int32_t kEyePoints = 6;

size_t planeSize(int32_t side)
{
    return static_cast<size_t>(side) * static_cast<size_t>(side);
}

// The mask value at a pixel, or kFilled outside the image (a seed there
// fills nothing).
uint8_t maskAt(const uint8_t* mask, int32_t m, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m || y >= m)
        return kFilled;
    return mask[static_cast<size_t>(y) * static_cast<size_t>(m) + static_cast<size_t>(x)];
}

// First and last nonzero column of a mask row; kNoLeftColumn and
// kNoRightColumn when the row is empty.
void rowSpan(const uint8_t* mask, int32_t m, int32_t row, int32_t& left, int32_t& right)
{
    const uint8_t* p = mask + static_cast<size_t>(row) * static_cast<size_t>(m);
    left = kNoLeftColumn;
    right = kNoRightColumn;
    for (int32_t x = 0; x < m; ++x)
        if (p[x] != 0) {
            left = x;
            break;
        }
    for (int32_t x = m - 1; x >= 0; --x)
        if (p[x] != 0) {
            right = x;
            break;
        }
}

// A normalised point in pixels of the model image.
int32_t toPixel(float v, int32_t m)
{
    return truncToInt32(v * static_cast<float>(m));
}

// The mouth's five points into the first places of `out`, y moved by dy and
// down past the photo's teeth.
void placeMouthPoints(const SynthState& state, const PointSlot& mouth, float dy, PointSlot& out)
{
    for (int32_t i = 0; i < kMouthPoints; ++i) {
        out.points[static_cast<size_t>(2 * i)] = mouth.x(i);
        out.points[static_cast<size_t>(2 * i + 1)] = mouth.y(i) + dy - state.mouthTeethDrop[i];
    }
}

// Brightness, redness and warmth (red over green) of a model image word
// (0xRRGGBBAA).
struct PixelTone {
    int32_t luma;
    int32_t redness;
    int32_t warmth;
};

PixelTone toneOf(uint32_t word)
{
    const auto r = static_cast<int32_t>(word >> 24 & 0xFF);
    const auto g = static_cast<int32_t>(word >> 16 & 0xFF);
    const auto b = static_cast<int32_t>(word >> 8 & 0xFF);
    return {(299 * r + 587 * g + 114 * b) / 1000, r - (g + b) / 2, r - g};
}

int32_t medianOf(std::vector<int32_t>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Rows from `top` down to the end of the teeth in one column, or 0 when the
// teeth do not begin within `gap` rows, are fewer than `least` rows or reach
// past `most`.
int32_t teethRowsBelow(const SynthState& state, const PixelTone& skin, int32_t column, int32_t top, int32_t gap,
    int32_t least, int32_t most)
{
    const int32_t m = state.modelSize;
    auto isTooth = [&](int32_t row) {
        const PixelTone t =
            toneOf(state.modelImage[static_cast<size_t>(row) * static_cast<size_t>(m) + static_cast<size_t>(column)]);
        return 20 * t.luma >= 17 * skin.luma && 5 * t.redness <= 4 * skin.redness &&
            5 * t.warmth * skin.luma <= 4 * skin.warmth * t.luma;
    };
    int32_t row = top;
    while (row >= 0 && top - row <= gap && !isTooth(row))
        --row;
    if (row < 0 || top - row > gap)
        return 0;
    const int32_t first = row;
    while (row >= 0 && top - row <= most && isTooth(row))
        --row;
    // A bright run past the farthest drop is skin, not teeth.
    if (top - row > most)
        return 0;
    return first - row >= least ? top - row : 0;
}

// kMouthArcPoints points of an arc below the mouth: with C the midpoint of
// the corners 0 and 4 and v = spread (corner 4 - C), point k is v turned
// clockwise (y up) by first + span k / 6 radians about C:
// C + (v.x cos a + v.y sin a, v.y cos a - v.x sin a).
void mouthArc(const PointSlot& mouth, float spread, double first, double span, float* out)
{
    const float cx = (mouth.x(0) + mouth.x(4)) / 2.0f, cy = (mouth.y(0) + mouth.y(4)) / 2.0f;
    const float vx = spread * (mouth.x(4) - cx), vy = spread * (mouth.y(4) - cy);
    for (int32_t k = 0; k < kMouthArcPoints; ++k) {
        const double a = first + span * k / (kMouthArcPoints - 1);
        const double c = std::cos(a), s = std::sin(a);
        out[2 * k] = static_cast<float>(cx + vx * c + vy * s);
        out[2 * k + 1] = static_cast<float>(cy + vy * c - vx * s);
    }
}

void setSlot(PointSlot& slot, int32_t count)
{
    slot.count = count;
    slot.points.assign(static_cast<size_t>(2 * count), 0.0f);
}

uint8_t alphaOf(uint32_t word)
{
    return static_cast<uint8_t>(word);
}

uint32_t withAlpha(uint32_t word, uint8_t alpha)
{
    return (word & 0xFFFFFF00u) | alpha;
}

// Alpha placement.
void placeAlphas(SynthState& state)
{
    const int32_t m = state.modelSize;
    const size_t n = planeSize(m);
    setAlphaBytes(state.maps.faceColour.data(), state.maps.faceAlpha.data(), n);
    if (state.modelSize == state.textureSize && state.isFilterUsed) {
        std::vector<uint32_t> edgeScratch(n);
        alphaEdgeBlur(state.maps.faceColour.data(), m, state.eyeDistance, state.mouthPointY, edgeScratch.data());
    }
    setAlphaBytes(state.maps.eyelidColour.data(), state.maps.eyelidAlpha.data(), n);
    setAlphaBytes(state.maps.lipColour.data(), state.maps.lipMask.data(), n);
    state.maps.faceAlpha = {};
    state.maps.lipMask = {};
}

} // namespace

bool buildBackgroundMask(const SynthState& state, uint8_t* backgroundMask, std::string& error)
{
    const int32_t m = state.modelSize;
    uint8_t* mask = backgroundMask;
    std::memset(mask, 0, planeSize(m));
    drawPolygon(mask, kFilled, state.contourPoints.data(), state.contourCount, m, m);

    int32_t first = -1, last = -1;
    for (int32_t r = 0; r < m; ++r) {
        int32_t left, right;
        rowSpan(mask, m, r, left, right);
        if (left > right)
            continue;
        if (first < 0)
            first = r;
        last = r;
    }
    int32_t seedX = -1, seedY = -1;
    for (int32_t r = first < 0 ? m : (first + last) / 2; r < m; ++r) {
        int32_t left, right;
        rowSpan(mask, m, r, left, right);
        if (right > left + 1) {
            seedX = (left + right) / 2;
            seedY = r;
            break;
        }
    }
    if (seedY < 0) {
        error = "the head contour encloses no area";
        return false;
    }
    floodFillZero(seedX, seedY, kFilled, mask, m - 2, m, m);
    for (size_t i = 0; i < planeSize(m); ++i)
        mask[i] = static_cast<uint8_t>(~mask[i]);
    return true;
}

void buildEyeMask(const SynthState& state, uint8_t* eyeMask)
{
    const int32_t m = state.modelSize;
    std::memset(eyeMask, 0, planeSize(m));
    for (int32_t slot : {kRightEyeSlot, kLeftEyeSlot}) {
        const PointSlot& eye = state.pointTable[slot];
        drawCatmullRomClosed(kEyePoints, 2, eye.points.data(), kFilled, eyeMask, m, m);
        // Between the lids: the middle of points 2 and 4, else of 1 and 5.
        int32_t x = toPixel((eye.x(2) + eye.x(4)) / 2.0f, m);
        int32_t y = toPixel((eye.y(2) + eye.y(4)) / 2.0f, m);
        if (maskAt(eyeMask, m, x, y) == kFilled) {
            x = toPixel((eye.x(1) + eye.x(5)) / 2.0f, m);
            y = toPixel((eye.y(1) + eye.y(5)) / 2.0f, m);
            if (maskAt(eyeMask, m, x, y) == kFilled)
                continue;
        }
        floodFillZero(x, y, kFilled, eyeMask, m - 1, m, m);
    }
    blurMaskSine(kEyeMaskBlurRadius, eyeMask, m, m);
}

void buildLidOutline(const PointSlot& eye, int32_t modelSize, float outline24[2 * kOutline24Points])
{
    // The opening's curve as the eye mask draws it, sampled densely: segments
    // 0 to 2 run along the upper lid from the inner corner (point 0) to the
    // outer one (point 3), segments 3 to 5 back along the lower lid.
    constexpr int32_t kSteps = 16;
    constexpr int32_t kSideSamples = 3 * kSteps + 1;
    float upper[2 * kSideSamples], lower[2 * kSideSamples];
    for (int32_t k = 0; k < kSideSamples; ++k) {
        const int32_t segment = std::min(k / kSteps, 2);
        const float t = static_cast<float>(k - segment * kSteps) / kSteps;
        catmullRomClosedPoint(kEyePoints, 2, eye.points.data(), segment, t, upper + 2 * k);
        catmullRomClosedPoint(kEyePoints, 2, eye.points.data(), 5 - segment, 1.0f - t, lower + 2 * k);
    }
    // The eye's frame: e along the corner line, n across it toward the upper lid.
    const float ax = eye.x(0), ay = eye.y(0);
    const float width = std::hypot(eye.x(3) - ax, eye.y(3) - ay);
    const float ex = width > 0.0f ? (eye.x(3) - ax) / width : 1.0f;
    const float ey = width > 0.0f ? (eye.y(3) - ay) / width : 0.0f;
    float nx = -ey, ny = ex;
    if ((eye.x(1) + eye.x(2) - 2.0f * ax) * nx + (eye.y(1) + eye.y(2) - 2.0f * ay) * ny < 0.0f) {
        nx = -nx;
        ny = -ny;
    }
    const auto along = [&](const float* p) { return (p[0] - ax) * ex + (p[1] - ay) * ey; };
    const auto across = [&](const float* p) { return (p[0] - ax) * nx + (p[1] - ay) * ny; };
    float top = 0.0f, bottom = 0.0f;
    for (int32_t k = 0; k < kSideSamples; ++k) {
        top = std::max(top, across(upper + 2 * k));
        bottom = std::min(bottom, across(lower + 2 * k));
    }
    // The side's height at a place along the corner line: the sample nearest
    // to it, 0 beyond the corners.
    const auto heightAt = [&](const float* side, float a) {
        if (a <= 0.0f || a >= width)
            return 0.0f;
        int32_t best = 0;
        for (int32_t k = 1; k < kSideSamples; ++k)
            if (std::fabs(along(side + 2 * k) - a) < std::fabs(along(side + 2 * best) - a))
                best = k;
        return across(side + 2 * best);
    };
    const float height = top - bottom;
    const float clearance = static_cast<float>(kLidOutlineClearance) / static_cast<float>(modelSize);
    const float lift = std::max(kLidOutlineLift * height, clearance);
    const float drop = std::max(kLidOutlineDrop * height, clearance);
    const float reach = std::max(kLidOutlineReach * width, clearance);

    // 12 points: 0 and 11 at the inner end, 1 .. 4 upper, 5 and 6 at the
    // outer end, 7 .. 10 lower; the margins taper to nothing at the ends.
    float points[2 * 12];
    const auto place = [&](int32_t index, float s, bool upperSide) {
        const float a = -reach + s * (width + 2.0f * reach);
        const float taper = std::sqrt(static_cast<float>(std::sin(kPi * s)));
        const float h = upperSide ? heightAt(upper, a) + lift * taper : heightAt(lower, a) - drop * taper;
        points[2 * index] = ax + a * ex + h * nx;
        points[2 * index + 1] = ay + a * ey + h * ny;
    };
    for (int32_t k = 0; k <= 5; ++k) {
        const float s = static_cast<float>(k) / 5.0f;
        place(k, s, true);
        place(11 - k, s, false);
    }
    resampleOutline24(points, outline24);
}

void measureTeethBelowMouth(SynthState& state)
{
    std::fill(std::begin(state.mouthTeethDrop), std::end(state.mouthTeethDrop), 0.0f);
    const int32_t m = state.modelSize;
    const auto fm = static_cast<float>(m);
    const float unit = state.eyeDistance * fm; // pixels of one eye distance
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    // A face of a few pixels has no teeth to measure.
    if (state.modelImage.size() != planeSize(m) || mouth.count < kMouthPoints || !(unit >= 8.0f))
        return;
    auto inside = [m](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < m && y < m; };
    // The skin's tone over a box of the model image (columns and rows
    // inclusive); none when the box holds no pixel.
    auto toneOver = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) -> std::optional<PixelTone> {
        std::vector<int32_t> lumas, rednesses, warmths;
        for (int32_t c = c0; c <= c1; ++c) {
            for (int32_t r = r0; r <= r1; ++r) {
                if (!inside(c, r))
                    continue;
                const PixelTone t =
                    toneOf(state.modelImage[static_cast<size_t>(r) * static_cast<size_t>(m) + static_cast<size_t>(c)]);
                lumas.push_back(t.luma);
                rednesses.push_back(t.redness);
                warmths.push_back(t.warmth);
            }
        }
        if (lumas.empty())
            return std::nullopt;
        return PixelTone{medianOf(lumas), medianOf(rednesses), medianOf(warmths)};
    };
    // The skin: above the mouth between the inner points, or the cheeks
    // beside the mouth where they are lighter: a moustache above the mouth
    // is darker and duller than skin, and against it the pale skin of a
    // goatee's chin passed for teeth and the mouth opened below the lips.
    const int32_t mid = toPixel(mouth.y(2), m);
    const std::optional<PixelTone> above = toneOver(toPixel(mouth.x(1), m), toPixel(mouth.x(3), m),
        mid + static_cast<int32_t>(kSkinBandNear * unit), mid + static_cast<int32_t>(kSkinBandFar * unit));
    if (!above)
        return;
    PixelTone skin = *above;
    const int32_t near = static_cast<int32_t>(kCheekNear * unit), far = static_cast<int32_t>(kCheekFar * unit),
                  half = static_cast<int32_t>(kCheekHalfHeight * unit);
    const int32_t leftCorner = toPixel(std::min(mouth.x(0), mouth.x(4)), m);
    const int32_t rightCorner = toPixel(std::max(mouth.x(0), mouth.x(4)), m);
    const std::optional<PixelTone> left = toneOver(leftCorner - far, leftCorner - near, mid - half, mid + half);
    const std::optional<PixelTone> right = toneOver(rightCorner + near, rightCorner + far, mid - half, mid + half);
    for (const std::optional<PixelTone>& cheek : {left, right})
        if (cheek && cheek->luma > skin.luma)
            skin = *cheek;
    // Teeth are told from skin by their colour: a grey picture (a black and
    // white photo, a drawing on paper) has none to tell them by, and its
    // paper under a drawn lip passed for teeth.
    if (skin.redness < kLeastSkinRedness)
        return;
    const auto gap = static_cast<int32_t>(kTeethGap * unit);
    const int32_t least = std::max(2, static_cast<int32_t>(kMinTeethHeight * unit));
    const auto most = static_cast<int32_t>(kMaxTeethDrop * unit);
    const auto span = static_cast<int32_t>(kTeethColumnSpan * unit);
    int32_t drops[kMouthPoints] = {};
    for (int32_t i = 1; i + 1 < kMouthPoints; ++i) {
        const int32_t x = toPixel(mouth.x(i), m), top = toPixel(mouth.y(i), m);
        std::vector<int32_t> rows;
        for (int32_t c = x - span; c <= x + span; ++c) {
            if (inside(c, top))
                rows.push_back(teethRowsBelow(state, skin, c, top, gap, least, most));
        }
        drops[i] = rows.empty() ? 0 : medianOf(rows);
    }
    // Teeth under one side alone are no smile's: the lit lower lip or chin
    // under one corner of a closed mouth passed for them, and the opening
    // bent down into a V below the lips.
    if (std::count_if(drops + 1, drops + kMouthPoints - 1, [](int32_t d) { return d > 0; }) < 2)
        std::fill(std::begin(drops), std::end(drops), 0);
    // The middle moves no farther than the points beside it: teeth under
    // the middle alone (a grin with both rows showing, lips parted in the
    // middle) would bend the line into a zigzag across them.
    drops[2] = std::clamp(drops[2], std::min(drops[1], drops[3]), std::max(drops[1], drops[3]));
    for (int32_t i = 1; i + 1 < kMouthPoints; ++i)
        state.mouthTeethDrop[i] = static_cast<float>(drops[i]) / fm;
}

void buildMouthMask(SynthState& state, uint8_t* mouthMask)
{
    const int32_t m = state.modelSize;
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    PointSlot& line = state.pointTable[kMouthLineSlot];
    setSlot(line, kMouthPoints);
    placeMouthPoints(state, mouth, -kMouthLineDrop, line);
    // The half circle below the mouth from corner 4 to corner 0.
    PointSlot& arc = state.pointTable[kMouthArcSlot];
    setSlot(arc, kMouthArcPoints);
    mouthArc(mouth, 1.0f, 0.0, kPi, arc.points.data());

    std::memset(mouthMask, 0, planeSize(m));
    int32_t mean[2];
    drawCatmullRomOpen(kMouthPoints, 2, line.points.data(), kFilled, mouthMask, m, m);
    drawCatmullRomOpenMean(kMouthArcPoints, 2, arc.points.data(), kFilled, mouthMask, mean, m, m);
    if (maskAt(mouthMask, m, mean[0], mean[1]) != kFilled)
        floodFillZero(mean[0], mean[1], kFilled, mouthMask, m - 1, m, m);
    blurMaskSine(kMouthMaskBlurRadius, mouthMask, m, m);
}

void buildHeadAlpha(SynthState& state, const uint8_t* backgroundMask, uint8_t* head, uint8_t* scratch)
{
    const int32_t m = state.modelSize;
    const size_t n = planeSize(m);
    for (size_t i = 0; i < n; ++i)
        head[i] = static_cast<uint8_t>(~backgroundMask[i]);
    state.blurRadius = std::max(state.blurRadius, kMinHeadBlurRadius);
    if (state.expandRadius < 1) {
        boxBlurGray(head, scratch, state.blurRadius, m, m);
        std::memcpy(head, scratch, n);
        return;
    }
    boxBlurGray(head, scratch, state.expandRadius, m, m);
    for (size_t i = 0; i < n; ++i)
        scratch[i] = scratch[i] != 0 ? kFilled : 0;
    boxBlurGray(scratch, head, state.blurRadius, m, m);
}

void combineAlphas(const uint8_t* eyeMask, const uint8_t* mouthMask, const uint8_t* head, bool isDrillEyes,
    uint8_t* faceAlpha, uint8_t* eyelidAlpha, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t openMouth = static_cast<uint8_t>(255 - mouthMask[i]);
        const uint8_t openEye = static_cast<uint8_t>(255 - eyeMask[i]);
        const uint8_t withoutEyes = std::min(openEye, head[i]);
        faceAlpha[i] = squareAlpha(std::min(openMouth, isDrillEyes ? withoutEyes : head[i]));
        eyelidAlpha[i] = squareAlpha(std::min(openMouth, withoutEyes));
    }
}

void lidBandFromEye(SynthState& state, int32_t eyeSlot, float cornerOffset)
{
    const PointSlot& eye = state.pointTable[eyeSlot];
    PointSlot& band = state.pointTable[kLidBandSlot];
    const float lowerInner = static_cast<float>(eye.y(1) - kLidDepth * (eye.y(1) - eye.y(5)));
    const float lowerOuter = static_cast<float>(eye.y(2) - kLidDepth * (eye.y(2) - eye.y(4)));
    // clang-format off
    const float points[2 * kLidBandPoints] = {
        eye.x(0) + cornerOffset, eye.y(0),
        eye.x(1),                eye.y(1) + kLidRaise,
        eye.x(2),                eye.y(2) + kLidRaise,
        eye.x(3) - cornerOffset, eye.y(3),
        eye.x(2),                lowerOuter,
        eye.x(1),                lowerInner,
    };
    // clang-format on
    band.count = kLidBandPoints;
    band.points.assign(std::begin(points), std::end(points));
}

void buildMouthArea(SynthState& state, uint8_t* lipMask)
{
    const int32_t m = state.modelSize;
    const PointSlot& mouth = state.pointTable[kMouthSlot];
    PointSlot& area = state.pointTable[kMouthAreaSlot];
    setSlot(area, kMouthAreaPoints);
    placeMouthPoints(state, mouth, 0.0f, area);
    // The arc below the mouth, from beside corner 4 round to beside corner 0.
    mouthArc(mouth, kMouthAreaSpread, kMouthAreaFirstAngle * kPi / 180.0, kMouthAreaSpan * kPi / 180.0,
        area.points.data() + 2 * kMouthPoints);
    for (int32_t i = 0; i < kMouthAreaPoints; ++i)
        area.points[static_cast<size_t>(2 * i + 1)] += kMouthAreaLift;

    std::memset(lipMask, 0, planeSize(m));
    int32_t mean[2];
    drawCatmullRomClosedMean(kMouthAreaPoints, 2, area.points.data(), kFilled, lipMask, mean, m, m);
    floodFillZero(mean[0], mean[1], kFilled, lipMask, m - 1, m, m);
    blurMaskSine(kMouthAreaBlurRadius, lipMask, m, m);

    int32_t r0 = m, r1 = -1, c0 = m, c1 = -1;
    for (int32_t r = 0; r < m; ++r) {
        int32_t left, right;
        rowSpan(lipMask, m, r, left, right);
        if (left > right)
            continue;
        r0 = std::min(r0, r);
        r1 = r;
        c0 = std::min(c0, left);
        c1 = std::max(c1, right);
    }
    const auto fm = static_cast<float>(m);
    state.maps.mouthAreaBounds[0] = static_cast<float>(c0) / fm;
    state.maps.mouthAreaBounds[1] = static_cast<float>(c1) / fm;
    state.maps.mouthAreaBounds[2] = static_cast<float>(r0) / fm;
    state.maps.mouthAreaBounds[3] = static_cast<float>(r1) / fm;
}

void setAlphaBytes(uint32_t* image, const uint8_t* alpha, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        image[i] = withAlpha(image[i], alpha[i]);
}

void alphaEdgeBlur(uint32_t* image, int32_t side, float eyeDistance, float mouthPointY, uint32_t* scratch)
{
    const size_t n = planeSize(side);
    std::memcpy(scratch, image, n * sizeof(uint32_t));
    const auto fside = static_cast<float>(side);
    for (int32_t y = 0; y < side; ++y) {
        const float v = static_cast<float>(y) / fside;
        double f = kEdgeBlurScale;
        if (!(eyeDistance < kEdgeBlurNoEyeDistance) && v < mouthPointY) {
            const float below = std::min(1.0f, (mouthPointY - v) / eyeDistance);
            f = (1.0 - static_cast<double>(below) * below) * kEdgeBlurScale;
        }
        if (!(f > 0.0))
            continue;
        uint32_t* row = image + static_cast<size_t>(y) * static_cast<size_t>(side);
        for (int32_t x = 0; x < side; ++x) {
            const int32_t a = alphaOf(row[x]);
            if (a == 0 || a == 255)
                continue;
            const int32_t r = truncToInt32(static_cast<float>(f * a * (a - 255) * (a - 255)));
            if (r < 1)
                continue;
            const int32_t h = (r + 1) / 2;
            const int32_t y0 = std::max(0, y - h), y1 = std::min(side - 1, y + h);
            const int32_t x0 = std::max(0, x - h), x1 = std::min(side - 1, x + h);
            uint32_t red = 0, green = 0, blue = 0;
            for (int32_t yy = y0; yy <= y1; ++yy) {
                const uint32_t* saved = scratch + static_cast<size_t>(yy) * static_cast<size_t>(side);
                for (int32_t xx = x0; xx <= x1; ++xx) {
                    red += saved[xx] >> 24;
                    green += (saved[xx] >> 16) & 0xFF;
                    blue += (saved[xx] >> 8) & 0xFF;
                }
            }
            const auto count = static_cast<uint32_t>((y1 - y0 + 1) * (x1 - x0 + 1));
            row[x] = (red / count) << 24 | (green / count) << 16 | (blue / count) << 8 | static_cast<uint32_t>(a);
        }
    }
}

void upsampleAlpha(const uint32_t* model, int32_t m, uint32_t* texture, int32_t t)
{
    const int32_t k = t / m;
    const auto alphaAt = [&](int32_t x, int32_t y) {
        return static_cast<int32_t>(alphaOf(model[static_cast<size_t>(std::min(y, m - 1)) * static_cast<size_t>(m) +
            static_cast<size_t>(std::min(x, m - 1))]));
    };
    for (int32_t y = 0; y < m; ++y)
        for (int32_t x = 0; x < m; ++x) {
            const int32_t a00 = alphaAt(x, y), a10 = alphaAt(x + 1, y);
            const int32_t a01 = alphaAt(x, y + 1), a11 = alphaAt(x + 1, y + 1);
            for (int32_t j = 0; j < k; ++j) {
                const int32_t fy = kUpsampleSteps * j / k;
                uint32_t* row =
                    texture + static_cast<size_t>(k * y + j) * static_cast<size_t>(t) + static_cast<size_t>(k * x);
                for (int32_t i = 0; i < k; ++i) {
                    const int32_t fx = kUpsampleSteps * i / k;
                    const int32_t value = ((kUpsampleSteps - fy) * ((kUpsampleSteps - fx) * a00 + fx * a10) +
                                              fy * ((kUpsampleSteps - fx) * a01 + fx * a11)) >>
                        8;
                    row[i] = withAlpha(row[i], static_cast<uint8_t>(value));
                }
            }
        }
}

void applyEyelidNoise(uint32_t* eyelidColour, const uint8_t* eyelidAlpha, size_t n)
{
    engineSeedFromClock(os::now().unixTime());
    // The draws of a run of pixels at a time, each taken as randUnit() takes it.
    constexpr size_t kRun = 1024;
    int32_t draws[kRun * kEyelidNoiseDraws];
    for (size_t first = 0; first < n; first += kRun) {
        const size_t count = std::min(kRun, n - first);
        engineRandFill(draws, count * kEyelidNoiseDraws);
        for (size_t i = 0; i < count; ++i) {
            uint32_t& colour = eyelidColour[first + i];
            const uint8_t alpha = eyelidAlpha[first + i];
            // Most of the plane is off the lids: no factor keeps an alpha of
            // 0 from 0. Those pixels' draws are still taken above.
            if (alpha == 0) {
                colour = withAlpha(colour, 0);
                continue;
            }
            float s = 0.0f;
            for (int32_t d = 0; d < kEyelidNoiseDraws; ++d)
                s += unitOfDraw(draws[i * kEyelidNoiseDraws + d]);
            const float factor =
                std::clamp(kEyelidNoiseBase + kEyelidNoiseSpread * (s / kEyelidNoiseDraws - 0.5f), 0.0f, 1.0f);
            colour = withAlpha(colour, static_cast<uint8_t>(static_cast<float>(alpha) * factor));
        }
    }
}

bool generateFaceTextures(SynthState& state, std::string& error)
{
    const int32_t m = state.modelSize;
    const size_t n = planeSize(m);
    state.maps.backgroundMask.assign(n, 0);
    if (!buildBackgroundMask(state, state.maps.backgroundMask.data(), error))
        return false;

    state.maps.depthMap.assign(n, 0);
    if (!buildDepthMap(
            state, unpackedDepthTemplates(), state.maps.backgroundMask.data(), state.maps.depthMap.data(), error))
        return false;

    state.maps.eyeMask.assign(n, 0);
    buildEyeMask(state, state.maps.eyeMask.data());
    buildLidOutline(state.pointTable[kRightEyeSlot], m, state.rEyeOutline24);
    buildLidOutline(state.pointTable[kLeftEyeSlot], m, state.lEyeOutline24);
    measureTeethBelowMouth(state);
    state.maps.mouthMask.assign(n, 0);
    buildMouthMask(state, state.maps.mouthMask.data());

    uint8_t* head = clearedScratch(state, 2 * n);
    buildHeadAlpha(state, state.maps.backgroundMask.data(), head, head + n);
    state.maps.backgroundMask = {};

    state.maps.faceAlpha.assign(n, 0);
    state.maps.eyelidAlpha.assign(n, 0);
    combineAlphas(state.maps.eyeMask.data(), state.maps.mouthMask.data(), head, state.isDrillEyes,
        state.maps.faceAlpha.data(), state.maps.eyelidAlpha.data(), n);
    state.maps.eyeMask = {};
    state.maps.mouthMask = {};

    state.maps.torsoMap.assign(n, 0);
    if (!buildTorsoMap(state, state.maps.faceAlpha.data(), state.maps.torsoMap.data(), error))
        return false;

    state.maps.faceColour = state.modelImage;
    state.maps.eyelidColour = state.modelImage;
    // The last copy takes the model image's own memory.
    state.maps.lipColour = std::move(state.modelImage);
    state.modelImage = {};

    // The record keeps only the last band: the left eye's.
    lidBandFromEye(state, kRightEyeSlot, -kLidCornerOffset);
    lidBandFromEye(state, kLeftEyeSlot, kLidCornerOffset);

    state.maps.lipMask.assign(n, 0);
    buildMouthArea(state, state.maps.lipMask.data());

    placeAlphas(state);
    return true;
}

SynthWorkFiles engineWorkFiles(const char* expressionText)
{
    return {faceZubPath, faceTgaPath1, lipEyelashPath, eyelidBlurPath, facezPath, torsoFactorPath, expressionText};
}

const char* workFileOf(const SynthWorkFiles& files, PackageTexture texture)
{
    switch (texture) {
    case PackageTexture::Face:
        return files.faceTga;
    case PackageTexture::LipEyelash:
        return files.lipEyelash;
    case PackageTexture::EyelidBlur:
        return files.eyelidBlur;
    case PackageTexture::Facez:
        return files.facez;
    case PackageTexture::TorsoFactor:
        break;
    }
    return files.torsoFactor;
}

bool encodeTextures(SynthState& state, const SynthWorkFiles& files, const TextureSink& sink, std::string& error)
{
    const int32_t m = state.modelSize, t = state.textureSize;
    const size_t n = planeSize(m);
    const size_t bytes = planeSize(std::max(m, t)) * 4;
    runtime::TgaWriteBuffer buffer{{}, clearedScratch(state, bytes), bytes};
    const auto hand = [&](int32_t encoded, int32_t side, uint32_t outFormat, PackageTexture texture) {
        if (!encoded) {
            error = std::string("cannot encode the texture ") + workFileOf(files, texture);
            return false;
        }
        return sink(texture, buffer, side, outFormat);
    };

    if (t == m) {
        if (!hand(encodeTga32(&buffer, state.maps.faceColour.data(), m, m), m, kTgaOut32, PackageTexture::Face))
            return false;
    } else {
        if (state.textureImage.size() != planeSize(t)) {
            error = "the texture image is missing";
            return false;
        }
        if (t > m)
            upsampleAlpha(state.maps.faceColour.data(), m, state.textureImage.data(), t);
        if (state.isFilterUsed) {
            std::vector<uint32_t> edgeScratch(planeSize(t));
            alphaEdgeBlur(state.textureImage.data(), t, state.eyeDistance, state.mouthPointY, edgeScratch.data());
        }
        if (!hand(encodeTga32(&buffer, state.textureImage.data(), t, t), t, kTgaOut32, PackageTexture::Face))
            return false;
    }
    state.textureImage = {};
    state.maps.faceColour = {};

    if (!hand(encodeTga32(&buffer, state.maps.lipColour.data(), m, m), m, kTgaOut32, PackageTexture::LipEyelash))
        return false;
    state.maps.lipColour = {};

    applyEyelidNoise(state.maps.eyelidColour.data(), state.maps.eyelidAlpha.data(), n);
    if (!hand(encodeTga32(&buffer, state.maps.eyelidColour.data(), m, m), m, kTgaOut32, PackageTexture::EyelidBlur))
        return false;
    state.maps.eyelidAlpha = {};
    state.maps.eyelidColour = {};

    if (!hand(encodeTga8(&buffer, state.maps.depthMap.data(), m, m), m, kTgaOut8, PackageTexture::Facez))
        return false;
    state.maps.depthMap = {};
    if (!hand(encodeTga8(&buffer, state.maps.torsoMap.data(), m, m), m, kTgaOut8, PackageTexture::TorsoFactor))
        return false;
    state.maps.torsoMap = {};
    return true;
}

bool writeTextureFiles(SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    return encodeTextures(
        state, files,
        [&](PackageTexture texture, const runtime::TgaWriteBuffer& buffer, int32_t side, uint32_t outFormat) {
            return writeTgaTexture(buffer, side, side, outFormat, workFileOf(files, texture), error);
        },
        error);
}

} // namespace engine
