// The stage-2 image's resampling on several lanes at once.
//
// Included by stage2_image.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h. Each lane does the one-pixel operations in their order, so
// the image is the same to the bit.

#include "engine/recognize/pixel_lanes.h"

// Channel c of every lane's pixel.
inline LaneFloats channelLanes(LaneInts pixels, int32_t c)
{
    return __builtin_convertvector((pixels >> (8 * c)) & 0xFF, LaneFloats);
}

// One row of resampleStage2: the work rows from y0 (fy of the way to the
// next), the columns as originX + k * step.
void resampleRow(const uint32_t* work, float originX, float step, int32_t y0, float fy, const Stage2KernelTap* taps,
    int32_t tapCount, uint32_t left, uint32_t right, uint32_t* row)
{
    static_assert(kWorkSide % kLanes == 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(work);
    const LaneInts zero = {};
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    for (int32_t k = 0; k < kWorkSide; k += kLanes) {
        const LaneFloats sx = originX + __builtin_convertvector(lane + k, LaneFloats) * step;
        const LaneInts x0 = __builtin_convertvector(sx, LaneInts);
        const LaneFloats fx = sx - __builtin_convertvector(x0, LaneFloats);
        LaneFloats sum[kChannels] = {};
        for (int32_t t = 0; t < tapCount; ++t) {
            const LaneInts xa = clampLaneInts(x0 + taps[t].dx, 0, kLast);
            const LaneInts xb = clampLaneInts(x0 + (taps[t].dx + 1), 0, kLast);
            const int32_t rowA = std::clamp(y0 + taps[t].dy, 0, kLast) * kWorkSide;
            const int32_t rowB = std::clamp(y0 + taps[t].dy + 1, 0, kLast) * kWorkSide;
            const LaneInts p00 = gatherWords(bytes, (rowA + xa) << 2);
            const LaneInts p10 = gatherWords(bytes, (rowA + xb) << 2);
            const LaneInts p01 = gatherWords(bytes, (rowB + xa) << 2);
            const LaneInts p11 = gatherWords(bytes, (rowB + xb) << 2);
            for (int32_t c = 0; c < kChannels; ++c) {
                const LaneFloats top = channelLanes(p00, c) * (1.0f - fx) + channelLanes(p10, c) * fx;
                const LaneFloats bottom = channelLanes(p01, c) * (1.0f - fx) + channelLanes(p11, c) * fx;
                sum[c] += taps[t].weight * (top * (1.0f - fy) + bottom * fy);
            }
        }
        LaneInts pixels = zero + static_cast<int32_t>(kOpaque);
        for (int32_t c = 0; c < kChannels; ++c)
            pixels |= clampLaneInts(__builtin_convertvector(sum[c], LaneInts), 0, 255) << (8 * c);
        pixels =
            x0 < 0 ? zero + static_cast<int32_t>(left) : (x0 + 1 > kLast ? zero + static_cast<int32_t>(right) : pixels);
        std::memcpy(row + k, &pixels, sizeof pixels);
    }
}
