/*
 * Turns the 512 x 512 work image into the small picture that later segmentation reads, zoomed by
 * the contour range in the prm header. buildStage2Image checks its input first, then derives two
 * side colours, the sampling grid and a smoothing kernel, and hands all of them to resampleStage2,
 * which fills a 512 x 512 buffer that is halved twice. Resampling has a copy path for the unscaled
 * case and lane versions of differing width for the rest; these must agree bit for bit, so a
 * change to the arithmetic of one belongs in all. The functions share no state beyond their
 * arguments, and stage2.image is replaced only at the very end.
 */
#include "engine/recognize/stage2_image.h"

#include "engine/detect/image_helpers.h"
#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/detect/rgba_image.h"
#include "engine/detect/wide_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr int32_t kLast = kWorkSide - 1;
constexpr int32_t kChannels = 3;

// Channel c of four pixels.
inline Floats4 channel4(Ints4 pixels, int32_t c)
{
    // A pixel with top byte 255 is negative as a signed lane, so the shift can bring in copies of
    // the sign bit; the mask removes them along with the higher channels.
    return toFloats4((pixels >> (8 * c)) & 0xFF);
}

#if VESPERINE_WIDE_LANES
// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
VESPERINE_TARGET_AVX2_BEGIN
namespace stage2Lanes8 {
using namespace wide8;
#include "engine/recognize/stage2_resample_lanes.h"
} // namespace stage2Lanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace stage2Lanes16 {
using namespace wide16;
#include "engine/recognize/stage2_resample_lanes.h"
} // namespace stage2Lanes16
VESPERINE_TARGET_END
#endif

// A step of exactly one with a single tap of weight one at the centre (the
// contour factor 1, the only one the application sets): every fraction is 0,
// so each bilinear sum is the pixel under the sample itself, exactly.
bool isPlainCopy(const Stage2Sampling& sampling, const Stage2KernelTap* taps, int32_t tapCount)
{
    return sampling.step == 1.0f && tapCount == 1 && taps[0].dx == 0 && taps[0].dy == 0 && taps[0].weight == 1.0f;
}

// The resampling of a plain copy: work rows clamped into the picture,
// columns left or right of it in their background colours.
void copyStage2Rows(const uint32_t* work, const Stage2Sampling& sampling, uint32_t left, uint32_t right, uint32_t* out)
{
    for (int32_t r = 0; r < kWorkSide; ++r) {
        // Rows outside the picture repeat its edge row: with originY -128, output rows 0 to 128
        // all read work row 0.
        const uint32_t* source = work + std::clamp(sampling.originY + r, 0, kLast) * kWorkSide;
        uint32_t* row = out + r * kWorkSide;
        for (int32_t k = 0; k < kWorkSide; ++k) {
            const int32_t x = sampling.originX + k;
            // The right test is x + 1 > kLast, not x > kLast, to match the bilinear path, which
            // needs a right-hand neighbour; column 511 therefore takes the right colour. source[x]
            // is read only for x from 0 to 510.
            row[k] = x < 0 ? left : (x + 1 > kLast ? right : source[x] | kOpaque);
        }
    }
}

} // namespace

uint32_t stage2BackgroundColor(const uint32_t* work, const int32_t columns[2], const int32_t rows[2])
{
    uint32_t color = 0;
    for (int32_t c = 0; c < kChannels; ++c) {
        uint32_t sum = 0;
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t k = 0; k < 2; ++k)
                sum += (work[rows[r] * kWorkSide + columns[k]] >> (8 * c)) & 0xFFu;
        // Four bytes add up to at most 1020, so the sum cannot overflow and the quotient fits its
        // byte again.
        color |= (sum / 4) << (8 * c);
    }
    return color;
}

Stage2Sampling stage2Sampling(float bottom, float top)
{
    constexpr float kSide = static_cast<float>(kWorkSide);
    constexpr float kHalf = kSide / 2.0f;
    const float f = top - bottom;
    Stage2Sampling sampling;
    // The step is cut down to a multiple of 1/512: a factor of 0.7 gives trunc(358.4) / 512 =
    // 0.69921875.
    sampling.step = static_cast<float>(static_cast<int32_t>(kSide * f)) / kSide;
    // Horizontally the range is centred on column 256, while vertically it starts at bottom. For
    // -0.5 .. 1.5 the factor is 2 and both origins are -256.
    sampling.originX = static_cast<int32_t>(kHalf - kHalf * f);
    sampling.originY = static_cast<int32_t>(kSide * bottom);
    // The radius grows with the step, since wider spacing skips more pixels: step 0.5 gives 0,
    // step 2 gives 2, and step 41 is capped at 31.
    sampling.radius = std::min(static_cast<int32_t>(sampling.step), kStage2KernelMaxRadius);
    return sampling;
}

int32_t stage2Kernel(int32_t radius, Stage2KernelTap taps[kStage2KernelMaxTaps])
{
    // The clamp bounds the loops to 63 x 63 positions, which is exactly the room the caller's
    // array must have.
    radius = std::clamp(radius, 0, kStage2KernelMaxRadius);
    int32_t count = 0;
    float sum = 0.0f;
    for (int32_t dy = -radius; dy <= radius; ++dy) {
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            float weight = 1.0f;
            if (radius > 0) {
                // For radius 2, x is 1 at the centre, 0.5 beside it, about 0.29 at a corner and 0
                // at distance 2, so nine taps remain.
                const float x = 1.0f - std::sqrt(static_cast<float>(dx * dx + dy * dy)) / static_cast<float>(radius);
                weight = x >= 0.0f ? sineEase(x) : 0.0f;
            }
            // Dropping zero weights shortens the per-pixel loop and leaves radius 1 with its
            // centre tap alone, which is what lets factor 1 qualify as a plain copy.
            if (weight == 0.0f)
                continue;
            taps[count++] = {dx, dy, weight};
            sum += weight;
        }
    }
    // Scaling the weights to a sum of one keeps flat areas at their own value, up to float
    // rounding.
    const float norm = 1.0f / sum;
    for (int32_t i = 0; i < count; ++i)
        taps[i].weight *= norm;
    return count;
}

void resampleStage2(const uint32_t* work, const Stage2Sampling& sampling, const Stage2KernelTap* taps, int32_t tapCount,
    uint32_t left, uint32_t right, uint32_t* out)
{
    // Four output pixels of a row a pass (or the widest lanes'), one a lane;
    // each lane does the one-pixel operations in their order. Lanes left or right of the
    // picture are worked out on clamped columns and then replaced.
    static_assert(kWorkSide % kLaneCount == 0);
    if (isPlainCopy(sampling, taps, tapCount)) {
        copyStage2Rows(work, sampling, left, right, out);
        return;
    }
    const float originX = static_cast<float>(sampling.originX);
    const Floats4 lane = {0.0f, 1.0f, 2.0f, 3.0f};
    for (int32_t r = 0; r < kWorkSide; ++r) {
        const float sy = static_cast<float>(sampling.originY) + static_cast<float>(r) * sampling.step;
        const int32_t y0 = static_cast<int32_t>(sy);
        const float fy = sy - static_cast<float>(y0);
        uint32_t* row = out + r * kWorkSide;
#if VESPERINE_WIDE_LANES
        // The width is chosen at run time. Each continue moves on to the next output row; any
        // other width falls through to the four-lane loop below.
        switch (laneWidth()) {
        case stage2Lanes16::kLanes:
            stage2Lanes16::resampleRow(work, originX, sampling.step, y0, fy, taps, tapCount, left, right, row);
            continue;
        case stage2Lanes8::kLanes:
            stage2Lanes8::resampleRow(work, originX, sampling.step, y0, fy, taps, tapCount, left, right, row);
            continue;
        default:
            break;
        }
#endif
        for (int32_t k = 0; k < kWorkSide; k += kLaneCount) {
            // With factor 2, k = 128 samples column -256 + 2 * 128 = 0, the first inside the
            // picture, and k = 384 samples 512, already past it.
            const Floats4 sx = originX + (static_cast<float>(k) + lane) * sampling.step;
            const Ints4 x0 = truncToInts4(sx);
            const Floats4 fx = sx - toFloats4(x0);
            Floats4 sum[kChannels] = {};
            for (int32_t t = 0; t < tapCount; ++t) {
                // Columns are clamped per tap, so the kernel repeats edge pixels near the border
                // and lanes outside the picture still read valid memory.
                const Ints4 xa = clampInts4(x0 + taps[t].dx, 0, kLast);
                const Ints4 xb = clampInts4(x0 + (taps[t].dx + 1), 0, kLast);
                const uint32_t* rowA = work + std::clamp(y0 + taps[t].dy, 0, kLast) * kWorkSide;
                const uint32_t* rowB = work + std::clamp(y0 + taps[t].dy + 1, 0, kLast) * kWorkSide;
                Ints4 p00, p10, p01, p11;
                for (int32_t i = 0; i < kLaneCount; ++i) {
                    p00[i] = static_cast<int32_t>(rowA[xa[i]]);
                    p10[i] = static_cast<int32_t>(rowA[xb[i]]);
                    p01[i] = static_cast<int32_t>(rowB[xa[i]]);
                    p11[i] = static_cast<int32_t>(rowB[xb[i]]);
                }
                for (int32_t c = 0; c < kChannels; ++c) {
                    // Keep the grouping of these float operations: regrouping can change the last
                    // bit, and with it the truncated channel value.
                    const Floats4 top = channel4(p00, c) * (1.0f - fx) + channel4(p10, c) * fx;
                    const Floats4 bottom = channel4(p01, c) * (1.0f - fx) + channel4(p11, c) * fx;
                    sum[c] += taps[t].weight * (top * (1.0f - fy) + bottom * fy);
                }
            }
            Ints4 pixels = splatInts4(static_cast<int32_t>(kOpaque));
            // Truncation sends a position between -1 and 0 to x0 = 0 with a negative fraction, so
            // the sum can leave 0 .. 255; the clamp stops it spilling into the neighbouring
            // channels.
            for (int32_t c = 0; c < kChannels; ++c)
                pixels |= clampInts4(truncToInts4(sum[c]), 0, 255) << (8 * c);
            pixels = x0 < 0 ? splatInts4(static_cast<int32_t>(left))
                            : (x0 + 1 > kLast ? splatInts4(static_cast<int32_t>(right)) : pixels);
            std::memcpy(row + k, &pixels, sizeof pixels);
        }
    }
}

int32_t buildStage2Image(const WorkImage& work, const PrmBlocks& prm, Stage2Values& stage2)
{
    if (!work.pixels) {
        std::fprintf(stderr, "stage-2 image: no work image\n");
        return kRecogNoImage;
    }
    const float factor = prm.contourTop - prm.contourBottom;
    // The comparison is negated so that a NaN factor, which fails both tests, is refused too. A
    // range of 0.5 .. 0.5 (factor 0) and one of -100 .. 100 (factor 200) are refused as well.
    if (!(factor > 0.0f && factor <= kStage2MaxContourFactor) || !std::isfinite(prm.contourBottom)) {
        std::fprintf(stderr, "stage-2 image: contour range %g .. %g refused\n", prm.contourBottom, prm.contourTop);
        return kRecogBadSetting;
    }
    const uint32_t left = stage2BackgroundColor(work.pixels.get(), kStage2BackgroundLeft, kStage2BackgroundRows);
    const uint32_t right = stage2BackgroundColor(work.pixels.get(), kStage2BackgroundRight, kStage2BackgroundRows);
    const Stage2Sampling sampling = stage2Sampling(prm.contourBottom, prm.contourTop);
    // Room for the largest kernel, 3969 taps of 12 bytes, is about 47 KB, kept on the heap rather
    // than the stack.
    const std::unique_ptr<Stage2KernelTap[]> taps(new Stage2KernelTap[kStage2KernelMaxTaps]);
    const int32_t tapCount = stage2Kernel(sampling.radius, taps.get());

    const std::unique_ptr<uint32_t[]> resampled(new uint32_t[kWorkPixelCount]);
    resampleStage2(work.pixels.get(), sampling, taps.get(), tapCount, left, right, resampled.get());
    // Halved in place to 256, then into the stage-2 image.
    halveRgbaImage(resampled.get(), resampled.get(), kWorkSide);
    auto image = std::make_unique_for_overwrite<uint32_t[]>(kStage2Side * kStage2Side);
    halveRgbaImage(resampled.get(), image.get(), kWorkSide / 2);
    // The move releases any earlier image; coming after every check, it leaves that image in place
    // when the function returns an error.
    stage2.image = std::move(image);
    return kRecogOk;
}

} // namespace engine
