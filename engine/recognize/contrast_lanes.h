// sideContrastRatio on several lanes at once.
//
// Included by head_contour_search.cpp once for each wide lane width it
// builds (no include guard), inside a namespace that sees one of the lane
// sets of wide_lanes.h and the tables kContrastShift and kContrastReach of
// the samples. Each lane computes its sample's position exactly as one
// scalar sample would; the pixel sums are integers, so their order does not
// matter.

// The byte at offset of image (size bytes, at least 4) in every lane; a word
// that would pass the end is read ending there and shifted down.
inline LaneInts contrastPixels(const uint8_t* image, LaneInts offset, int32_t size)
{
    const LaneInts safe = offset < size - 4 ? offset : LaneInts{} + (size - 4);
    return gatherWords(image, safe) >> ((offset - safe) << 3) & 255;
}

// trunc(v) limited to 0..last in every lane, as truncClamped4.
inline LaneInts truncClampedLanes(LaneFloats v, float last)
{
    const LaneFloats zero = {};
    const LaneFloats low = v > 0.0f ? v : zero;
    return __builtin_convertvector(low < last ? low : zero + last, LaneInts);
}

float contrastRatio(const uint8_t* image, int32_t width, int32_t height, const float p[2], const float d[2])
{
    // Sample k of the kContrastSamples lies on line k / 16, inside the
    // boundary for (k / 8) % 2 == 0; accumulator a sums the vectors whose
    // lanes hold the same samples of every 16.
    constexpr int32_t kAccumulators = 2 * kContrastDepth / kLanes;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float lastColumn = static_cast<float>(width - 1);
    const float lastRow = static_cast<float>(height - 1);
    const int32_t size = width * height;
    LaneInts sums[kAccumulators] = {};
    for (int32_t k = 0; k < kContrastSamples; k += kLanes) {
        LaneFloats s, u;
        std::memcpy(&s, kContrastShift.data() + k, sizeof s);
        std::memcpy(&u, kContrastReach.data() + k, sizeof u);
        const LaneFloats bx = p[0] + s * d[1];
        const LaneFloats by = p[1] - s * d[0];
        const LaneInts offset = truncClampedLanes((by + u * d[1]) * h, lastRow) * width +
            truncClampedLanes((bx + u * d[0]) * w, lastColumn);
        sums[(k / kLanes) % kAccumulators] += contrastPixels(image, offset, size);
    }
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t a = 0; a < kAccumulators; ++a)
        for (int32_t j = 0; j < kLanes; ++j)
            ((a * kLanes + j) / kContrastDepth % 2 == 0 ? inside : outside) += sums[a][j];
    return static_cast<float>(inside) / (static_cast<float>(outside) + kContrastBias);
}
