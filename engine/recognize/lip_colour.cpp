#include "engine/recognize/lip_colour.h"

#include "engine/detect/image_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace engine {
namespace {

static_assert(kLipRows == static_cast<int32_t>((kLipFirstRow - kLipLastRow) / kLipRowStep + 0.5f) + 1);

// sRGB byte -> linear light.
const std::array<float, 256>& linearTable()
{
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

float labCurve(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

int32_t rowsOf(float span)
{
    return static_cast<int32_t>(span / kLipRowStep + 0.5f);
}

float rowOffset(float index)
{
    return kLipFirstRow - kLipRowStep * index;
}

} // namespace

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

void lipRednessProfile(const RecognitionState& state, float o, float profile[kLipRows])
{
    constexpr float kScale = static_cast<float>(kCropSide512);
    constexpr float kLast = static_cast<float>(kCropSide512 - 1);
    const float* f = state.eyeFrame;
    const int32_t columns = static_cast<int32_t>(2.0f * kLipHalfWidth / kLipColumnStep + 0.5f) + 1;
    for (int32_t i = 0; i < kLipRows; ++i) {
        const float m = rowOffset(static_cast<float>(i));
        float sum = 0.0f;
        int32_t count = 0;
        for (int32_t j = 0; j < columns; ++j) {
            const float c = o - kLipHalfWidth + kLipColumnStep * static_cast<float>(j);
            const float x = kScale * (f[4] + f[6] * (c * f[0] + m * f[2]));
            const float y = kScale * (f[5] + f[6] * (c * f[1] + m * f[3]));
            if (!(x >= 0.0f && x <= kLast && y >= 0.0f && y <= kLast))
                continue;
            const uint32_t p = sampleRgbaBilinear(state.cropPacked512, x, y, kCropSide512, kCropSide512);
            if ((p >> 24) == 0)
                continue;
            sum += pixelRedness(p);
            ++count;
        }
        profile[i] = count > 0 ? sum / static_cast<float>(count) : std::numeric_limits<float>::quiet_NaN();
    }
}

int32_t findLipBands(const float* profile, int32_t rows, LipBand bands[kLipMaxBands], float* skinOut)
{
    float values[kLipRows];
    int32_t valid = 0;
    for (int32_t i = 0; i < rows && valid < kLipRows; ++i)
        if (std::isfinite(profile[i]))
            values[valid++] = profile[i];
    if (valid == 0 || 2 * valid < rows)
        return 0;
    std::nth_element(values, values + valid / 2, values + valid);
    const float skin = values[valid / 2];
    *skinOut = skin;

    const auto excess = [&](int32_t i) { return std::isfinite(profile[i]) ? profile[i] - skin : 0.0f; };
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
            int32_t gapEnd = next;
            while (gapEnd < rows && gapEnd - next < bridge && excess(gapEnd) < kLipRowExcess)
                ++gapEnd;
            if (gapEnd < rows && excess(gapEnd) >= kLipRowExcess) {
                next = gapEnd;
                continue;
            }
            break;
        }
        for (int32_t k = band.first; k <= band.last; ++k) {
            band.mass += std::max(0.0f, excess(k));
            band.peak = std::max(band.peak, excess(k));
        }
        if (band.last - band.first + 1 >= minRows && band.peak >= kLipPeakExcess)
            bands[count++] = band;
        i = band.last + 1;
    }
    return count;
}

void checkMouthColour(const RecognitionState& state, float offset[2], float reachTop, float reachBottom)
{
    float profile[kLipRows];
    lipRednessProfile(state, offset[0], profile);
    LipBand bands[kLipMaxBands];
    float skin = 0.0f;
    const int32_t count = findLipBands(profile, kLipRows, bands, &skin);
    if (count == 0)
        return;
    const int32_t row = static_cast<int32_t>(std::lround((kLipFirstRow - offset[1]) / kLipRowStep));
    if (row >= 0 && row < kLipRows && profile[row] <= skin - kLipDarkLine)
        return;

    float total = 0.0f;
    int32_t strongest = 0;
    for (int32_t b = 0; b < count; ++b) {
        const float top = rowOffset(static_cast<float>(bands[b].first)) + kLipGapAbove;
        const float bottom = rowOffset(static_cast<float>(bands[b].last)) - kLipNear;
        if (offset[1] <= top && offset[1] >= bottom)
            return;
        total += bands[b].mass;
        if (bands[b].mass > bands[strongest].mass)
            strongest = b;
    }
    if (bands[strongest].mass < kLipClearShare * total)
        return;
    const float middle = rowOffset(static_cast<float>(bands[strongest].first + bands[strongest].last) / 2.0f);
    if (middle > reachTop || middle < reachBottom)
        return;
    offset[1] = middle;
}

} // namespace engine
