// sideContrastRatio on several lanes at once.
//
// Included by head_contour_search.cpp once for each wide lane width it
// builds (no include guard), inside a namespace that sees one of the lane
// sets of wide_lanes.h and ContrastSteps. Each lane computes its sample's
// position exactly as one scalar sample would; the pixel sums are integers,
// so their order does not matter. Sample k lies on line k / 16, inside the
// boundary for (k / 8) % 2 == 0; a set of lanes never spans two lines.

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
    return __builtin_convertvector(minLanes(maxLanes(v, LaneFloats{}), LaneFloats{} + last), LaneInts);
}

// The pixel offsets of samples k..k + kLanes - 1 at p on a width x height
// image.
inline LaneInts contrastOffsets(int32_t k, int32_t width, int32_t height, const float p[2], const ContrastSteps& steps)
{
    const int32_t line = k / kContrastLineSamples;
    const float bx = p[0] + steps.lineX[line];
    const float by = p[1] - steps.lineY[line];
    LaneFloats ux, uy;
    std::memcpy(&ux, steps.reachX + k % kContrastLineSamples, sizeof ux);
    std::memcpy(&uy, steps.reachY + k % kContrastLineSamples, sizeof uy);
    return truncClampedLanes((by + uy) * static_cast<float>(height), static_cast<float>(height - 1)) * width +
        truncClampedLanes((bx + ux) * static_cast<float>(width), static_cast<float>(width - 1));
}

float contrastRatio(const uint8_t* image, int32_t width, int32_t height, const float p[2], const float d[2])
{
    // Accumulator a sums the vectors whose lanes hold the same samples of
    // every line.
    constexpr int32_t kAccumulators = kContrastLineSamples / kLanes;
    const ContrastSteps steps = contrastSteps(d);
    const int32_t size = width * height;
    LaneInts sums[kAccumulators] = {};
    for (int32_t k = 0; k < kContrastSamples; k += kLanes)
        sums[(k / kLanes) % kAccumulators] += contrastPixels(image, contrastOffsets(k, width, height, p, steps), size);
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t a = 0; a < kAccumulators; ++a)
        for (int32_t j = 0; j < kLanes; ++j)
            ((a * kLanes + j) / kContrastDepth % 2 == 0 ? inside : outside) += sums[a][j];
    return static_cast<float>(inside) / (static_cast<float>(outside) + kContrastBias);
}

// Moves contrastRatio's samples to p: offsets holds every sample's pixel
// offset at the last position, sums the inside and the outside sum there; a
// sample whose offset changes trades its old pixel for its new one. The
// changed samples are listed first, each as one word (its new offset, its
// old offset and its side; offsets below kPackedOffsetLimit), and traded in
// one loop.
void moveContrastSamples(const uint8_t* image, int32_t width, int32_t height, const float p[2],
    const ContrastSteps& steps, int32_t* offsets, int32_t sums[2])
{
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    int32_t changes[kContrastSamples + kLanes];
    int32_t count = 0;
    for (int32_t k = 0; k < kContrastSamples; k += kLanes) {
        const LaneInts offset = contrastOffsets(k, width, height, p, steps);
        LaneInts old;
        std::memcpy(&old, offsets + k, sizeof old);
        std::memcpy(offsets + k, &offset, sizeof offset);
        const LaneInts side = (lane + k) / kContrastDepth % 2;
        count += appendLanes(changes + count, offset << 16 | old << 1 | side, differingLanes(offset, old));
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t change = changes[i];
        sums[change & 1] += image[change >> 16] - image[change >> 1 & (kPackedOffsetLimit - 1)];
    }
}
