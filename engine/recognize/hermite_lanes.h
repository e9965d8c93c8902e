// The jaw-side strip's Hermite rows on several lanes at once.
//
// Included by pattern_evaluator.cpp once for each wide lane width it builds
// (no include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h. Each lane does hermitePoint's operations in its order, so
// the positions are the same to the bit.

// Positions start .. start + count - 1 of one segment's row, kLanes at a
// time; a last part shorter than kLanes is done again from count - kLanes
// on (the same values written twice), or one by one when count is below
// kLanes.
inline void hermiteSegmentLanes(
    const HermiteSegment& s, const HermiteWeights& weights, int32_t start, int32_t count, float* out)
{
    const auto lanes = [&](int32_t j) {
        LaneFloats h[4];
        for (int32_t q = 0; q < 4; ++q)
            std::memcpy(&h[q], weights.h[q] + start + j, sizeof h[q]);
        const LaneFloats x = h[0] * s.k[0] + h[1] * s.n[0] + h[2] * s.tangentK[0] + h[3] * s.tangentN[0];
        const LaneFloats y = h[0] * s.k[1] + h[1] * s.n[1] + h[2] * s.tangentK[1] + h[3] * s.tangentN[1];
        storePairs(out + 2 * j, s.scale[0] * x, s.scale[1] * y);
    };
    int32_t j = 0;
    for (; j + kLanes <= count; j += kLanes)
        lanes(j);
    if (j < count && count >= kLanes) {
        lanes(count - kLanes);
        return;
    }
    for (; j < count; ++j)
        hermitePoint(s, weights, start + j, out + 2 * j);
}

// hermiteRows on kLanes lanes.
inline void hermiteRowsLanes(const HermiteSegment* segments, int32_t rows, const int32_t start[kStripSegments + 1],
    const HermiteWeights& weights, int32_t cols, float* positions)
{
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t m = 0; m < kStripSegments; ++m) {
            hermiteSegmentLanes(segments[i * kStripSegments + m], weights, start[m], start[m + 1] - start[m],
                positions + 2 * (i * cols + start[m]));
        }
    }
}
