// sideContrastRatio on several lanes at once.
//
// Included by head_contour_search.cpp once for each wide lane width it
// builds (no include guard), inside a namespace that sees one of the lane
// sets of wide_lanes.h, ContrastSteps and the normal search's packing. Each
// lane computes its sample's position exactly as one scalar sample would;
// the pixel sums are integers, so their order does not matter. Sample k
// lies on line k / 16, inside the boundary for (k / 8) % 2 == 0; in
// contrastRatio a set of lanes holds samples of one line, in contrastScores
// one sample at consecutive positions.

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

// v moved up one lane, previous's last lane in lane 0: lane j holds what
// lane j - 1 held, with previous as the set of lanes before v.
template<int32_t... J>
inline LaneInts afterLastOf(LaneInts previous, LaneInts v, std::integer_sequence<int32_t, J...>)
{
    return __builtin_shufflevector(previous, v, (kLanes - 1 + J)...);
}

// The pixel offsets on the head grid of samples at kLanes positions: the
// column from (bx + rx) 64, the row from (by + ry) 64, both clamped into
// the grid unless kOnGrid says that they lie in it already.
template<bool kOnGrid>
inline LaneInts gridOffsets(LaneFloats bx, LaneFloats by, LaneFloats rx, LaneFloats ry)
{
    constexpr float kSide = static_cast<float>(kHeadGridSide);
    constexpr float kLast = static_cast<float>(kHeadGridLast);
    const LaneFloats x = (bx + rx) * kSide;
    const LaneFloats y = (by + ry) * kSide;
    if constexpr (kOnGrid)
        return __builtin_convertvector(y, LaneInts) * kHeadGridSide + __builtin_convertvector(x, LaneInts);
    else
        return truncClampedLanes(y, kLast) * kHeadGridSide + truncClampedLanes(x, kLast);
}

// The smallest and the largest line shifts and reaches of ContrastSteps.
struct ContrastBounds {
    float lineX[2], lineY[2], reachX[2], reachY[2];
};

ContrastBounds contrastBounds(const ContrastSteps& steps)
{
    const auto bounds = [](const float* v, int32_t n, float out[2]) {
        const auto [low, high] = std::minmax_element(v, v + n);
        out[0] = *low;
        out[1] = *high;
    };
    ContrastBounds b;
    bounds(steps.lineX, kContrastLines, b.lineX);
    bounds(steps.lineY, kContrastLines, b.lineY);
    bounds(steps.reachX, kContrastLineSamples, b.reachX);
    bounds(steps.reachY, kContrastLineSamples, b.reachY);
    return b;
}

// Every sample at the positions (x, y) lies on the grid, so that clamping
// changes none: a sample's column is ((x + lineX) + reachX) 64 and its row
// ((y - lineY) + reachY) 64, each step rounded, and a rounded sum or
// product with a positive factor never falls when a term grows, so the
// smallest and the largest shifts and reaches bound every sample's.
inline bool onGrid(LaneFloats x, LaneFloats y, const ContrastBounds& b)
{
    constexpr float kSide = static_cast<float>(kHeadGridSide);
    constexpr float kLast = static_cast<float>(kHeadGridLast);
    const LaneFloats left = ((x + b.lineX[0]) + b.reachX[0]) * kSide;
    const LaneFloats right = ((x + b.lineX[1]) + b.reachX[1]) * kSide;
    const LaneFloats top = ((y - b.lineY[1]) + b.reachY[0]) * kSide;
    const LaneFloats bottom = ((y - b.lineY[0]) + b.reachY[1]) * kSide;
    const LaneInts inside = (left >= 0.0f) & (right <= kLast) & (top >= 0.0f) & (bottom <= kLast);
    return differingLanes(inside, LaneInts{} - 1) == 0;
}

// The changes over the positions (x, y) of the samples set in moved, listed
// from changes on as contrastScores lists them; last holds each sample's
// pixel offset at the position before. Returns how many.
template<bool kOnGrid>
int32_t listMoved(const uint64_t* moved, LaneFloats x, LaneFloats y, const ContrastSteps& steps, const int32_t* last,
    int32_t* changes)
{
    constexpr auto kShift = std::make_integer_sequence<int32_t, kLanes>();
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    int32_t changed = 0;
    for (int32_t w = 0; w < kContrastSamples / 64; ++w) {
        for (uint64_t bits = moved[w]; bits != 0; bits &= bits - 1) {
            const int32_t k = w * 64 + std::countr_zero(bits);
            const int32_t l = k / kContrastLineSamples;
            const int32_t m = k % kContrastLineSamples;
            const LaneInts offset = gridOffsets<kOnGrid>(
                x + steps.lineX[l], y - steps.lineY[l], LaneFloats{} + steps.reachX[m], LaneFloats{} + steps.reachY[m]);
            const LaneInts before = afterLastOf(LaneInts{} + last[k], offset, kShift);
            const LaneInts tag = lane | m / kContrastDepth << kPackedLaneBits;
            changed += appendLanes(changes + changed, offset << kPackedNewShift | before << kPackedOldShift | tag,
                differingLanes(offset, before));
        }
    }
    return changed;
}

// contrastRatio on the head grid at positions 0..count - 1 as scores (their
// x in qx, their y in qy; the three hold count rounded up to kLanes
// entries): a set of lanes holds one sample at kLanes consecutive
// positions. A sample whose pixel differs from its pixel at the position
// before trades the old pixel for the new one; the changes of a set of
// positions are listed, each as one word (new offset, old offset, side and
// lane), traded per lane, and the sums run on from position to position.
// The sums are integers, so every score is the one contrastRatio gives.
//
// The positions move one way along the normal, and a sample's column and
// row are worked out from a position by rounded sums and a product with a
// positive factor, none of which falls when a term grows, then clamped: so
// each of them moves one way only, and a sample that is on the same pixel
// at the last position of a set as at the last position before the set is
// on it throughout. Only the samples whose pixel at the set's last position
// changed are worked out at every position of the set.
void contrastScores(
    const uint8_t* image, int32_t count, const float* qx, const float* qy, const ContrastSteps& steps, float* scores)
{
    static_assert(kLanes <= 1 << kPackedLaneBits && kLanes <= kNormalSearchLanes);
    constexpr int32_t kWords = kContrastSamples / 64;
    static_assert(kContrastSamples % 64 == 0 && 64 % kLanes == 0);
    const ContrastBounds bounds = contrastBounds(steps);
    // Every sample's offset at the last position worked out; before the
    // first position every sample is on pixel 0.
    alignas(64) int32_t last[kContrastSamples] = {};
    alignas(64) int32_t end[kContrastSamples];
    int32_t sums[2] = {kContrastSamples / 2 * image[0], kContrastSamples / 2 * image[0]};
    int32_t changes[kContrastSamples * kLanes];
    for (int32_t first = 0; first < count; first += kLanes) {
        LaneFloats x, y;
        std::memcpy(&x, qx + first, sizeof x);
        std::memcpy(&y, qy + first, sizeof y);
        // Each sample's offset at the set's last position, and which
        // samples moved since the set before (all of them in the first set,
        // whose start is no position).
        const float xe = x[kLanes - 1];
        const float ye = y[kLanes - 1];
        uint64_t moved[kWords] = {};
        for (int32_t k = 0; k < kContrastSamples; k += kLanes) {
            const int32_t l = k / kContrastLineSamples;
            LaneFloats rx, ry;
            std::memcpy(&rx, steps.reachX + k % kContrastLineSamples, sizeof rx);
            std::memcpy(&ry, steps.reachY + k % kContrastLineSamples, sizeof ry);
            const LaneInts offset =
                gridOffsets<false>(LaneFloats{} + (xe + steps.lineX[l]), LaneFloats{} + (ye - steps.lineY[l]), rx, ry);
            LaneInts before;
            std::memcpy(&before, last + k, sizeof before);
            std::memcpy(end + k, &offset, sizeof offset);
            moved[k / 64] |= static_cast<uint64_t>(first == 0 ? (1u << kLanes) - 1 : differingLanes(offset, before))
                << (k % 64);
        }
        const int32_t changed = onGrid(x, y, bounds) ? listMoved<true>(moved, x, y, steps, last, changes)
                                                     : listMoved<false>(moved, x, y, steps, last, changes);
        std::memcpy(last, end, sizeof last);
        // Per side and lane, the change of the sum from the position before.
        int32_t traded[2 << kPackedLaneBits] = {};
        for (int32_t i = 0; i < changed; ++i) {
            const int32_t change = changes[i];
            traded[change & ((2 << kPackedLaneBits) - 1)] +=
                image[change >> kPackedNewShift] - image[change >> kPackedOldShift & (kHeadGridPixels - 1)];
        }
        for (int32_t j = 0; j < kLanes; ++j) {
            sums[0] += traded[j];
            sums[1] += traded[(1 << kPackedLaneBits) + j];
            scores[first + j] = static_cast<float>(sums[0]) / (static_cast<float>(sums[1]) + kContrastBias);
        }
    }
}
