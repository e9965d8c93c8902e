/*
 * Corrects the eye-frame mouth offset (o, m) by the colour of the crop. checkMouthColour drives
 * it: the sideways look may shift o first, then a vertical profile is sampled at that o, and m
 * moves to a lip band's middle, into a redness valley, or not at all. Both looks turn pixels into
 * kLipRows averages and share findLipBands, which measures every value against the profile's own
 * median. NaN stands for "no picture here" in profiles and for "no move" in the helpers that
 * return an offset. The only lasting state is a lookup table.
 */
#include "engine/recognize/lip_colour.h"

#include "engine/detect/image_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Both ends of the range are rows: 0.90 / 0.01 gives 90 steps, so 91 rows. A change to the range
// or the step stops the build until kLipRows, which sizes the stack buffers, follows.
static_assert(kLipRows == static_cast<int32_t>((kLipFirstRow - kLipLastRow) / kLipRowStep + 0.5f) + 1);

// sRGB byte -> linear light.
const std::array<float, 256>& linearTable()
{
    // Built on the first call and only read afterwards; the language makes that initialisation
    // thread-safe.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int32_t i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// The straight piece near zero meets the cube root at about 0.207 and avoids its unbounded slope,
// so noise in almost black pixels does not turn into large colour differences.
float labCurve(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

// Rounds, because a quotient such as 0.04 / 0.01 may land just under 4 in float and would truncate
// to 3.
int32_t rowsOf(float span)
{
    return static_cast<int32_t>(span / kLipRowStep + 0.5f);
}

// Takes a fractional index so that a band's middle may fall between rows: 10.5 gives -0.805.
float rowOffset(float index)
{
    return kLipFirstRow - kLipRowStep * index;
}

// The median of the profile's values (NaN rows skipped); NaN when none.
float profileMedian(const float* profile, int32_t rows)
{
    // A copy, since nth_element reorders its input and the callers still need the profile in row
    // order.
    float values[kLipRows];
    int32_t valid = 0;
    for (int32_t i = 0; i < rows && valid < kLipRows; ++i)
        if (std::isfinite(profile[i]))
            values[valid++] = profile[i];
    if (valid == 0)
        return std::numeric_limits<float>::quiet_NaN();
    // For an even count this is the upper of the two middle values: the third smallest of four.
    std::nth_element(values, values + valid / 2, values + valid);
    return values[valid / 2];
}

// The middle (eye-frame m) of the clear strongest band when the mouth at m
// lies on no band; NaN when it lies on one or no band is clear.
float strongestBandMiddle(const LipBand* bands, int32_t count, float m)
{
    // Needs count of at least 1, as bands[0] is read even when the loop does not run.
    float total = 0.0f;
    int32_t strongest = 0;
    for (int32_t b = 0; b < count; ++b) {
        // m grows upwards, so the margin above is added and the one below subtracted. A band on
        // rows 30 to 40 claims every m from -0.80 down to -1.13.
        const float top = rowOffset(static_cast<float>(bands[b].first)) + kLipGapAbove;
        const float bottom = rowOffset(static_cast<float>(bands[b].last)) - kLipNear;
        if (m <= top && m >= bottom)
            return std::numeric_limits<float>::quiet_NaN();
        total += bands[b].mass;
        if (bands[b].mass > bands[strongest].mass)
            strongest = b;
    }
    // Masses 60 and 30 pass (60 against 54); 50 and 40 do not (50 against 54), and the mouth is
    // not moved to either.
    if (bands[strongest].mass < kLipClearShare * total)
        return std::numeric_limits<float>::quiet_NaN();
    return rowOffset(static_cast<float>(bands[strongest].first + bands[strongest].last) / 2.0f);
}

} // namespace

// Only X and Y enter a*, so Z is never computed. For a grey pixel both are nearly equal and the
// result is about 0, which is why a grey photo yields no bands.
float pixelRedness(uint32_t rgba)
{
    const auto& lin = linearTable();
    const float r = lin[rgba & 0xFF];
    const float g = lin[rgba >> 8 & 0xFF];
    const float b = lin[rgba >> 16 & 0xFF];
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return 500.0f * (labCurve(x) - labCurve(y));
}

float pixelLightness(uint32_t rgba)
{
    const auto& lin = linearTable();
    const float y = 0.2126f * lin[rgba & 0xFF] + 0.7152f * lin[rgba >> 8 & 0xFF] + 0.0722f * lin[rgba >> 16 & 0xFF];
    return 116.0f * labCurve(y) - 16.0f;
}

namespace {

// The colour crop's pixel at eye-frame point (c, m); false when it lies off
// the picture or on its transparent border.
bool cropPixelAt(const float f[7], const CropPyramid& crop, float c, float m, uint32_t& pixel)
{
    constexpr float kScale = static_cast<float>(kCropSide512);
    constexpr float kLast = static_cast<float>(kCropSide512 - 1);
    const float x = kScale * (f[4] + f[6] * (c * f[0] + m * f[2]));
    const float y = kScale * (f[5] + f[6] * (c * f[1] + m * f[3]));
    // Written as a negated "inside" test so that NaN coordinates are rejected too.
    if (!(x >= 0.0f && x <= kLast && y >= 0.0f && y <= kLast))
        return false;
    pixel = sampleRgbaBilinear(crop.packed512.get(), x, y, kCropSide512, kCropSide512);
    return (pixel >> 24) != 0;
}

} // namespace

void lipRednessProfile(
    const float eyeFrame[7], const CropPyramid& crop, float o, float profile[kLipRows], float lightness[kLipRows])
{
    // 0.24 / 0.04 gives 6 steps, so 7 columns centred on o.
    const int32_t columns = static_cast<int32_t>(2.0f * kLipHalfWidth / kLipColumnStep + 0.5f) + 1;
    for (int32_t i = 0; i < kLipRows; ++i) {
        const float m = rowOffset(static_cast<float>(i));
        float sum = 0.0f;
        float light = 0.0f;
        int32_t count = 0;
        for (int32_t j = 0; j < columns; ++j) {
            const float c = o - kLipHalfWidth + kLipColumnStep * static_cast<float>(j);
            uint32_t p = 0;
            if (!cropPixelAt(eyeFrame, crop, c, m, p))
                continue;
            sum += pixelRedness(p);
            light += pixelLightness(p);
            ++count;
        }
        // A missing row must not be 0, which is the valid redness of grey and would pull the
        // median down.
        constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
        profile[i] = count > 0 ? sum / static_cast<float>(count) : kNone;
        lightness[i] = count > 0 ? light / static_cast<float>(count) : kNone;
    }
}

void lipSidewaysProfile(const float eyeFrame[7], const CropPyramid& crop, float o, float m, float profile[kLipRows])
{
    const int32_t rows = static_cast<int32_t>(2.0f * kLipSideRowSpan / kLipSideRowStep + 0.5f) + 1;
    // kLipRows samples over a reach of 1.80 lie 0.02 apart, with index 45 on the nets' column.
    // Using the same length lets findLipBands and its median buffer serve both profiles.
    const float step = 2.0f * kLipSideReach / static_cast<float>(kLipRows - 1);
    for (int32_t i = 0; i < kLipRows; ++i) {
        const float c = o - kLipSideReach + step * static_cast<float>(i);
        float sum = 0.0f;
        int32_t count = 0;
        for (int32_t j = 0; j < rows; ++j) {
            uint32_t p = 0;
            if (cropPixelAt(eyeFrame, crop, c, m - kLipSideRowSpan + kLipSideRowStep * static_cast<float>(j), p)) {
                sum += pixelRedness(p);
                ++count;
            }
        }
        profile[i] = count > 0 ? sum / static_cast<float>(count) : std::numeric_limits<float>::quiet_NaN();
    }
}

int32_t findLipBands(const float* profile, int32_t rows, LipBand bands[kLipMaxBands], float* skinOut, float peakExcess)
{
    // Of 91 values at least 46 must be finite; with fewer the median says too little about the
    // skin.
    const int32_t valid =
        static_cast<int32_t>(std::count_if(profile, profile + rows, [](float v) { return std::isfinite(v); }));
    if (valid == 0 || 2 * valid < rows)
        return 0;
    const float skin = profileMedian(profile, rows);
    *skinOut = skin;

    // A missing row counts as plain skin: it never joins a band by itself but can be bridged.
    const auto excess = [&](int32_t i) { return std::isfinite(profile[i]) ? profile[i] - skin : 0.0f; };
    // These are sample counts derived from kLipRowStep. In the sideways profile, where samples lie
    // 0.02 apart, the same 20 and 4 samples span 0.40 and 0.08.
    const int32_t bridge = rowsOf(kLipBridge);
    const int32_t minRows = rowsOf(kLipMinHeight);
    int32_t count = 0;
    int32_t i = 0;
    while (i < rows && count < kLipMaxBands) {
        if (excess(i) < kLipRowExcess) {
            ++i;
            continue;
        }
        // A band: its rows, then any gap up to `bridge` rows followed by
        // another lip row.
        LipBand band{i, i, 0.0f, 0.0f};
        int32_t next = i + 1;
        while (next < rows) {
            if (excess(next) >= kLipRowExcess) {
                band.last = next++;
                continue;
            }
            // Looks ahead without touching band.last, so a gap that leads nowhere stays out of the
            // band. A gap of 20 rows is bridged, one of 21 ends the band.
            int32_t gapEnd = next;
            while (gapEnd < rows && gapEnd - next < bridge && excess(gapEnd) < kLipRowExcess)
                ++gapEnd;
            if (gapEnd < rows && excess(gapEnd) >= kLipRowExcess) {
                next = gapEnd;
                continue;
            }
            break;
        }
        // Bridged rows may be less red than the skin; clamping at 0 keeps them from eating into
        // the lips' mass.
        for (int32_t k = band.first; k <= band.last; ++k) {
            band.mass += std::max(0.0f, excess(k));
            band.peak = std::max(band.peak, excess(k));
        }
        if (band.last - band.first + 1 >= minRows && band.peak >= peakExcess)
            bands[count++] = band;
        i = band.last + 1;
    }
    return count;
}

namespace {

// How much less red row i is than the reddest rows on both sides; NaN when
// the row or too few rows of either side lie on the picture.
float valleyDepth(const float redness[kLipRows], int32_t i)
{
    const int32_t flank = rowsOf(kValleyFlank);
    if (!std::isfinite(redness[i]))
        return std::numeric_limits<float>::quiet_NaN();
    float sideMax[2] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    int32_t sideCount[2] = {0, 0};
    for (int32_t k = std::max(0, i - flank); k <= std::min(kLipRows - 1, i + flank); ++k) {
        if (k == i || !std::isfinite(redness[k]))
            continue;
        const int32_t side = k < i ? 0 : 1;
        sideMax[side] = std::max(sideMax[side], redness[k]);
        ++sideCount[side];
    }
    // The flank is 10 rows, so each side needs 5 finite ones; rows 0 to 4 and the last five
    // therefore never have a depth.
    if (2 * sideCount[0] < flank || 2 * sideCount[1] < flank)
        return std::numeric_limits<float>::quiet_NaN();
    // The weaker side decides, so a mere slope from red to pale has no depth: sides of 30 and 22
    // around a row of 8 give 14, not 22.
    return std::min(sideMax[0], sideMax[1]) - redness[i];
}

} // namespace

int32_t redValleyRow(
    const float redness[kLipRows], const float lightness[kLipRows], int32_t row, int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, kLipRows - 1);
    if (row < 0 || row >= kLipRows || first > last)
        return -1;
    float depth[kLipRows];
    // Rows outside the reach cannot be valleys, yet their redness still serves as flank for rows
    // inside.
    for (int32_t i = 0; i < kLipRows; ++i)
        depth[i] = i >= first && i <= last ? valleyDepth(redness, i) : std::numeric_limits<float>::quiet_NaN();
    // The negated comparisons accept a NaN neighbour, so a valley may sit at the edge of the
    // reach, and an equal one, so every row of a flat bottom qualifies.
    const auto isValley = [&](int32_t i) {
        return std::isfinite(depth[i]) && (i == 0 || !(depth[i - 1] > depth[i])) &&
            (i == kLipRows - 1 || !(depth[i + 1] > depth[i]));
    };
    const int32_t reach = rowsOf(kValleyReach);
    int32_t best = -1;
    // On equal depth the later row wins, which leaves best on the last row of a flat valley; the
    // walk back below relies on that.
    for (int32_t i = std::max(first, row - reach); i <= std::min(last, row + reach); ++i)
        if (isValley(i) && (best < 0 || depth[i] >= depth[best]))
            best = i;
    if (best < 0 || depth[best] < kValleyDepth)
        return -1;
    // A flat valley (the even teeth of a smile) spans several rows as deep:
    // its middle row is taken, and other valleys lie apart from all of them.
    int32_t firstDeepest = best;
    while (firstDeepest - 1 >= first && depth[firstDeepest - 1] == depth[best])
        --firstDeepest;
    // A flat bottom on rows 40 to 44 gives best 44, firstDeepest 40 and middle 42. Rivals are then
    // sought only before row 35 and after row 49.
    const int32_t middle = (firstDeepest + best) / 2;
    const int32_t apart = rowsOf(kValleyApart);
    // With a best depth of 18, a rival of 13 makes the choice unclear (18 against 19.5), while one
    // of 11 does not.
    for (int32_t i = std::max(first, row - reach); i <= std::min(last, row + reach); ++i)
        if ((i < firstDeepest - apart || i > best + apart) && isValley(i) && depth[best] < kValleyClearRatio * depth[i])
            return -1;
    if (std::abs(middle - row) < rowsOf(kValleyOff))
        return -1;
    // A row outside the reach has a NaN depth and skips this test.
    if (std::isfinite(depth[row]) && depth[row] >= kValleyOnShare * depth[best])
        return -1;
    const float skinLightness = profileMedian(lightness, kLipRows);
    const int32_t edge = rowsOf(kValleyEdge);
    // For a middle of 40 and a mouth on row 55, rows 43 to 52 are checked. A NaN lightness
    // compares false and does not block the move.
    for (int32_t k = std::min(middle, row) + edge; k <= std::max(middle, row) - edge; ++k)
        if (lightness[k] < skinLightness - kValleyDarkRow)
            return -1;
    return middle;
}

namespace {

// The middle column (eye-frame o) of the clear strongest band of the
// sideways profile when the nets' column lies on none; NaN otherwise.
float sidewaysLips(const float eyeFrame[7], const CropPyramid& crop, const float offset[2])
{
    float profile[kLipRows];
    lipSidewaysProfile(eyeFrame, crop, offset[0], offset[1], profile);
    LipBand bands[kLipMaxBands];
    float skin = 0.0f;
    const int32_t count = findLipBands(profile, kLipRows, bands, &skin, kLipSidePeakExcess);
    const float step = 2.0f * kLipSideReach / static_cast<float>(kLipRows - 1);
    constexpr float kMiddle = static_cast<float>(kLipRows / 2);
    float total = 0.0f;
    const LipBand* strongest = nullptr;
    for (int32_t b = 0; b < count; ++b) {
        const LipBand& band = bands[b];
        // A band touching either end may go on beyond the reach, so its true width is unknown.
        // Rejected bands also stay out of total and cannot make the strongest one unclear.
        const float width = step * static_cast<float>(band.last - band.first + 1);
        // Lips lie whole within the reach and are about a mouth wide.
        if (band.first == 0 || band.last == kLipRows - 1 || width < kLipSideMinWidth || width > kLipSideMaxWidth)
            continue;
        total += band.mass;
        if (!strongest || band.mass > strongest->mass)
            strongest = &band;
    }
    if (!strongest || strongest->mass < kLipClearShare * total)
        return std::numeric_limits<float>::quiet_NaN();
    const float middle = static_cast<float>(strongest->first + strongest->last) / 2.0f;
    const float half = static_cast<float>(strongest->last - strongest->first + 1) / 2.0f;
    // Columns between the nets' column and the nearer end of the band; 0 when the column lies
    // within it.
    const float apart =
        std::max({0.0f, static_cast<float>(strongest->first) - kMiddle, kMiddle - static_cast<float>(strongest->last)});
    // A band on columns 50 to 69 has middle 59.5 and half width 10: the column is 14.5 off the
    // middle and 0.10 from the end, so o grows by 0.29. The last test keeps a column that is
    // itself redder than the skin, and its negation also rejects NaN.
    if (std::abs(kMiddle - middle) <= kLipSideOnShare * half || step * apart > kLipSideNear ||
        !(profile[kLipRows / 2] <= skin))
        return std::numeric_limits<float>::quiet_NaN();
    return offset[0] + step * (middle - kMiddle);
}

} // namespace

void checkMouthColour(
    const float eyeFrame[7], const CropPyramid& crop, float offset[2], float reachTop, float reachBottom)
{
    // Must come first, because the vertical profile is sampled around offset[0].
    if (const float o = sidewaysLips(eyeFrame, crop, offset); std::isfinite(o))
        offset[0] = o;
    float profile[kLipRows];
    float lightness[kLipRows];
    lipRednessProfile(eyeFrame, crop, offset[0], profile, lightness);
    // An m of -1.10 is row 40. The result may lie outside the profile, so it is range-checked
    // before indexing here and again in redValleyRow.
    const int32_t row = static_cast<int32_t>(std::lround((kLipFirstRow - offset[1]) / kLipRowStep));
    LipBand bands[kLipMaxBands];
    float skin = 0.0f;
    const int32_t count = findLipBands(profile, kLipRows, bands, &skin);
    if (count > 0) {
        // Returns before the valley search as well, so a mouth on the dark line keeps its m.
        if (row >= 0 && row < kLipRows && profile[row] <= skin - kLipDarkLine)
            return;
        // A middle beyond the reach is not clamped to it; control falls through to the valley, as
        // it does when the mouth lies on a band or no band is clear.
        if (const float middle = strongestBandMiddle(bands, count, offset[1]);
            std::isfinite(middle) && middle <= reachTop && middle >= reachBottom) {
            offset[1] = middle;
            return;
        }
    }
    // Rows count downwards while m grows upwards, so reachTop gives the first row: a reach of
    // -0.80 to -1.30 becomes rows 10 to 60.
    const int32_t valley = redValleyRow(profile, lightness, row,
        static_cast<int32_t>(std::lround((kLipFirstRow - reachTop) / kLipRowStep)),
        static_cast<int32_t>(std::lround((kLipFirstRow - reachBottom) / kLipRowStep)));
    if (valley >= 0)
        offset[1] = rowOffset(static_cast<float>(valley));
}

} // namespace engine
