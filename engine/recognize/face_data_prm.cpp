/*
 * Turns a block of fitted face parameters and a head contour into the text of FaceData.prm and
 * puts it on disk. writeFaceDataPrm has formatFaceDataPrm build the whole text in memory first, so
 * rejected input never reaches the file. Formatting checks the state, then maps the contour into
 * picture coordinates, and only then appends lines. The contour belongs to the caller until the
 * write succeeds, after which it is released.
 */
#include "engine/recognize/face_data_prm.h"

#include "engine/detect/image_draw.h"
#include "engine/recognize/finite_values.h"
#include "os/core/Error.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Significant digits of a float in the file.
constexpr int32_t kFloatDigits = 6;

// A float as the file writes it: general notation, 6 significant digits,
// no trailing zeros, whatever the process's locale.
void appendFloat(std::string& text, float value)
{
    char buffer[32];
    // The error code goes unread because six significant digits with sign and exponent, such as
    // -1.17549e-38, fit well within 32 characters. 1.0f is written as 1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kFloatDigits);
    text.append(buffer, result.ptr);
}

void appendInt(std::string& text, int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

void appendPointLine(std::string& text, float x, float y)
{
    appendFloat(text, x);
    text += ' ';
    appendFloat(text, y);
    text += '\n';
}

// The first transform: a stored point into the picture's coordinates.
void mapContourPoint(const float in[2], float range, float bottom, float scale, float out[2])
{
    // x scales about the middle, so 0.5 maps to 0.5 whatever range and scale are. With range 0.8
    // and scale 0.5, x = 1 gives (0.1 + 0.8 - 0.25) / 0.5 = 1.3.
    out[0] = ((0.5f - 0.5f * range) + range * in[0] - (0.5f - 0.5f * scale)) / scale;
    out[1] = (range * in[1] + bottom) / scale;
}

// Why the state cannot be written, or null.
const char* faceDataPrmFault(const PrmBlocks& prm, const HeadOutline& head)
{
    if (!head.points || head.count < 1)
        return "no head contour";
    if (head.count > kFaceDataPrmMaxContourPoints)
        return "more head-contour points than the synthesis takes";
    if (!allFinite(head.points.get(), 2 * head.count))
        return "a head-contour point is not finite";
    // transformHeadContour divides by scale and by top minus bottom, so neither may be zero.
    const float header[3] = {prm.scale, prm.contourBottom, prm.contourTop};
    if (!allFinite(header, 3) || prm.scale == 0.0f || prm.contourTop == prm.contourBottom)
        return "scale or contour range unusable";
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        const float count = prm.blockCounts[k];
        // Written as a negated range test so that NaN fails too. It must come before the cast
        // below, which is undefined for values an int32_t cannot hold.
        if (!(count >= 0.0f && count < static_cast<float>(kPrmBlockPoints + 1)))
            return "a block count is outside its storage";
        if (!allFinite(&prm.blocks[k][0][0], 2 * static_cast<int32_t>(count)))
            return "a block point is not finite";
    }
    return nullptr;
}

} // namespace

// Walks inwards from both ends, each walk stopping at its first local minimum of |y - t|. Heights
// 0, 0.4, 0.8, 0.9, 0.5, 0.1 with t = 0.5 give first 1 and last 4. Ties keep a walk going, so on a
// run of equal distances first can end up past last.
void contourNearestSpan(const float* samples, int32_t n, float t, int32_t* first, int32_t* last)
{
    const auto distance = [samples, t](int32_t i) { return std::fabs(samples[2 * i + 1] - t); };
    int32_t i0 = 0;
    while (i0 + 1 < n && distance(i0 + 1) <= distance(i0))
        ++i0;
    int32_t i1 = n - 1;
    while (i1 - 1 >= 1 && distance(i1 - 1) <= distance(i1))
        --i1;
    *first = i0;
    *last = i1;
}

// Needs at least one point, room for 2 * head.count floats in out, and a nonzero scale and range;
// formatFaceDataPrm has these checked beforehand.
void transformHeadContour(const PrmBlocks& prm, const HeadOutline& head, float* out)
{
    const int32_t m = head.count;
    const float scale = prm.scale;
    const float bottom = prm.contourBottom;
    const float range = prm.contourTop - bottom;
    // The stored height that maps to picture y = 0: bottom -0.2 and top 0.8 give t = 0.2.
    const float t = (0.0f - bottom) / range;

    // The contour crosses into negative y here, so its ends are cut near height t and the rest is
    // resampled to the same number of points.
    if (t > 0.0f && m >= 2) {
        const int32_t sampleCount = kHeadContourSplineSteps * (m - 1);
        std::vector<float> samples(2 * static_cast<size_t>(sampleCount));
        interpCatmullRom(m, 2, head.points.get(), samples.data(), kHeadContourSplineSteps);
        int32_t i0 = 0;
        int32_t i1 = 0;
        contourNearestSpan(samples.data(), sampleCount, t, &i0, &i1);
        for (int32_t k = 0; k < m; ++k) {
            // Dividing by m, not m - 1, leaves the last point short of i1: m = 4 over samples 10
            // to 30 picks 10, 15, 20 and 25.
            const float share = static_cast<float>(k) / static_cast<float>(m);
            const int32_t j =
                std::clamp(i0 + static_cast<int32_t>(share * static_cast<float>(i1 - i0)), 0, sampleCount - 1);
            mapContourPoint(&samples[2 * static_cast<size_t>(j)], range, bottom, scale, &out[2 * k]);
        }
    } else {
        for (int32_t i = 0; i < m; ++i)
            mapContourPoint(&head.points[2 * i], range, bottom, scale, &out[2 * i]);
    }

    for (int32_t i = 0; i < 2 * m; ++i)
        out[i] = std::clamp(out[i], kHeadContourMin, kHeadContourMax);
    // Done after the clamp so both ends sit exactly at y = 0, which sampling only approximates.
    out[1] = 0.0f;
    out[2 * m - 1] = 0.0f;
}

// On a fault, *text is left untouched.
int32_t formatFaceDataPrm(const PrmBlocks& prm, const HeadOutline& head, std::string* text)
{
    if (const char* fault = faceDataPrmFault(prm, head)) {
        std::fprintf(stderr, "FaceData.prm not written: %s\n", fault);
        return kRecogNoHeadContour;
    }
    const int32_t m = head.count;
    std::vector<float> contour(2 * static_cast<size_t>(m));
    transformHeadContour(prm, head, contour.data());

    std::string out;
    out.reserve(static_cast<size_t>(24 * (100 + m)));
    appendInt(out, prm.flag ? kFaceDataPrmFlagValue : 0);
    out += '\n';
    for (const float value : {0.0f, prm.scale, prm.contourBottom, prm.contourTop}) {
        appendFloat(out, value);
        out += '\n';
    }
    for (int32_t i = 0; i < kFaceDataPrmColorLines; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            if (c > 0)
                out += ' ';
            appendInt(out, kFaceDataPrmColorValue);
        }
        out += '\n';
    }
    for (int32_t k = 0; k < kPrmBlockCount; ++k) {
        // Drops any fraction, just as the check did, so the count written matches the points that
        // follow.
        const int32_t n = static_cast<int32_t>(prm.blockCounts[k]);
        appendInt(out, n);
        out += '\n';
        for (int32_t i = 0; i < n; ++i)
            appendPointLine(out, prm.blocks[k][i][0], prm.blocks[k][i][1]);
    }
    appendInt(out, m);
    out += '\n';
    for (int32_t i = 0; i < m; ++i)
        appendPointLine(out, contour[2 * static_cast<size_t>(i)], contour[2 * static_cast<size_t>(i) + 1]);
    *text = std::move(out);
    return kRecogOk;
}

int32_t writeFaceDataPrm(const PrmBlocks& prm, HeadOutline& head, const std::string& path)
{
    std::string text;
    const int32_t formatted = formatFaceDataPrm(prm, head, &text);
    if (formatted != kRecogOk)
        return formatted;
    if (path.empty()) {
        std::fprintf(stderr, "FaceData.prm not written: no path\n");
        return kRecogWriteFailed;
    }
    // A work file the synthesis reads back at once and every run writes
    // again: renamed into place without flushing it to the disk (after a
    // crash it may be missing or empty, never half old and half new).
    os::Error error;
    if (!os::writeFileAtomically(path, text, &error, os::Durability::Replaceable)) {
        std::fprintf(stderr, "FaceData.prm not written: %s: %s\n", path.c_str(), error.localizedDescription().c_str());
        return kRecogWriteFailed;
    }
    // Reached only on success: a failed call leaves the contour in place for another try, while a
    // second call after success reports no head contour.
    head.points.reset();
    head.count = 0;
    head.aux.reset();
    head.auxCount = 0;
    return kRecogOk;
}

} // namespace engine
