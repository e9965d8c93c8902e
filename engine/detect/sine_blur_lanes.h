// The raised-cosine blur's weighted sums of one block of pixels on eight or
// sixteen lanes.
//
// Included by image_filter.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that declares one lane set of
// wide_lanes.h (LaneFloats, kLanes), byteFloats for it and sees kBlock.
// Each lane adds its pixel's terms in tap order, one multiply and one add
// per term, as the four-lane form does, so every width gives the same sums.

// kLanes values at p as floats.
inline LaneFloats laneValues(const float* p)
{
    LaneFloats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline LaneFloats laneValues(const uint8_t* p)
{
    return byteFloats(p);
}

// sums[j] = the sum over k of weights[k] * taps[k][x + j], for j < kBlock.
template<typename T>
void blockTapSums(const T* const* taps, const float* weights, int32_t tapCount, int32_t x, float* sums)
{
    constexpr int32_t kRegisters = kBlock / kLanes;
    LaneFloats acc[kRegisters] = {};
    for (int32_t k = 0; k < tapCount; ++k) {
        const float w = weights[k];
        for (int32_t i = 0; i < kRegisters; ++i)
            acc[i] += w * laneValues(taps[k] + x + i * kLanes);
    }
    std::memcpy(sums, acc, sizeof acc);
}
