// The mouth image on several lanes at once.
//
// Included by mouth_line.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h. Each lane maps and samples its pixel with the four-lane
// loop's operations in their order, so the image is the same to the byte.

#include "engine/recognize/pixel_lanes.h"

// sampleGrayF4 in every lane: gray is side x side.
inline LaneFloats sampleGrayLanes(const uint8_t* gray, LaneFloats x, LaneFloats y, int32_t side)
{
    constexpr float kLimit = 1.0e9f; // sampleGrayF's saturation
    const LaneFloats zero = {};
    const auto saturate = [&](LaneFloats c) {
        const LaneFloats low = c > -kLimit ? c : zero - kLimit;
        return kLimit < low ? zero + kLimit : low;
    };
    x = saturate(x);
    y = saturate(y);
    const LaneInts x0 = clampLaneInts(__builtin_convertvector(x, LaneInts), 0, side - 1);
    const LaneInts y0 = clampLaneInts(__builtin_convertvector(y, LaneInts), 0, side - 1);
    const LaneInts x1 = clampLaneInts(x0 + 1, 0, side - 1);
    const LaneInts y1 = clampLaneInts(y0 + 1, 0, side - 1);
    const LaneFloats fx = clampLanes(x - __builtin_convertvector(x0, LaneFloats), 0.0f, 1.0f);
    const LaneFloats fy = clampLanes(y - __builtin_convertvector(y0, LaneFloats), 0.0f, 1.0f);
    const int32_t size = side * side;
    const LaneInts top = pixelPairs(gray, y0 * side + x0, size);
    const LaneInts bottom = pixelPairs(gray, y1 * side + x0, size);
    const LaneInts same = x1 == x0;
    const LaneFloats v00 = __builtin_convertvector(top & 255, LaneFloats);
    const LaneFloats v10 = __builtin_convertvector(same ? top & 255 : top >> 8 & 255, LaneFloats);
    const LaneFloats v01 = __builtin_convertvector(bottom & 255, LaneFloats);
    const LaneFloats v11 = __builtin_convertvector(same ? bottom & 255 : bottom >> 8 & 255, LaneFloats);
    return (1.0f - fx) * (1.0f - fy) * v00 + fx * (1.0f - fy) * v10 + (1.0f - fx) * fy * v01 + fx * fy * v11;
}

// One row of buildMouthImage: across is the row's offset b * frame.w.
void mouthImageRow(const MouthFrame& frame, const float across[2], const uint8_t* invertedCrop, uint8_t* row)
{
    using LaneBytes = uint8_t __attribute__((vector_size(kLanes)));
    constexpr float kCrop = static_cast<float>(kCropSide512);
    static_assert(kMouthImageSide % kLanes == 0);
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    for (int32_t k = 0; k < kMouthImageSide; k += kLanes) {
        const LaneFloats a = __builtin_convertvector(lane + k, LaneFloats) / kSide - 0.5f;
        const LaneFloats x = frame.m[0] + a * frame.u[0] + across[0];
        const LaneFloats y = frame.m[1] + a * frame.u[1] + across[1];
        const LaneFloats v = sampleGrayLanes(invertedCrop, kCrop * x, kCrop * y, kCropSide512);
        const LaneBytes bytes = __builtin_convertvector(__builtin_convertvector(v, LaneInts), LaneBytes);
        std::memcpy(row + k, &bytes, sizeof bytes);
    }
}
