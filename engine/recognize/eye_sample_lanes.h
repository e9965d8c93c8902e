// Eye pattern samples on several lanes at once.
//
// Included by eye_patterns.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h, UpperSideCurve, UpperSideRow and bilinearBytes.
//
// The bilinear sum of a sample is made of integers below 2^16, so lanes sum
// them as integers and give sampleAtPadded's value to the bit.

// toQ4 in every lane: maxLanes gives 0 where q is not a number, as toQ4's
// test does.
inline LaneInts toQ4Lanes(LaneFloats pixel)
{
    const LaneFloats zero = {};
    return __builtin_convertvector(minLanes(maxLanes(kQ4PerPixel * pixel, zero), zero + kQ4Limit), LaneInts);
}

// sampleAtPadded in every lane: one gathered word, the sample's cell, holds
// its four neighbours. Their weights (16 - fx, fx across, 16 - fy, fy down)
// are integers, so the order of the products and sums does not matter.
inline LaneInts cellOffsets(LaneInts qx, LaneInts qy)
{
    return ((qy >> 4) * kEyePaddedSide + (qx >> 4)) << 2;
}

// The sample of each lane's cell at the Q4 position (qx, qy).
inline LaneFloats weighCells(LaneInts cell, LaneInts qx, LaneInts qy)
{
    const LaneInts fx = qx & 15, fy = qy & 15;
    const LaneInts across = ((16 - fx) | fx << 8) * 0x10001;
    const LaneInts down = (16 - fy) | fy << 16;
    return __builtin_convertvector(bilinearBytes(cell, across, down) >> 8, LaneFloats) / 255.0f;
}

inline LaneFloats samplePaddedLanes(const uint32_t* padded, LaneFloats x, LaneFloats y)
{
    const LaneInts qx = toQ4Lanes(x), qy = toQ4Lanes(y);
    return weighCells(gatherWords(reinterpret_cast<const uint8_t*>(padded), cellOffsets(qx, qy)), qx, qy);
}

// out[i] := the sample at positions[i] + (dx, dy), i < count.
void samplePattern(const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* out)
{
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        LaneFloats x, y;
        loadPairs(positions[i], x, y);
        const LaneFloats v = samplePaddedLanes(padded, x + dx, y + dy);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < count; ++i)
        out[i] = sampleAtPadded(padded, positions[i][0] + dx, positions[i][1] + dy);
}

// out[i * kNetColumns + c] := the sample at positions[i] + (shifts[0][c],
// shifts[1][c]), i < count, one shift a lane.
void sampleShiftColumns(
    const uint32_t* padded, const float (*positions)[2], int32_t count, const float (*shifts)[kNetColumns], float* out)
{
    for (int32_t part = 0; part < kNetColumns; part += kLanes) {
        LaneFloats dx, dy;
        std::memcpy(&dx, shifts[0] + part, sizeof dx);
        std::memcpy(&dy, shifts[1] + part, sizeof dy);
        for (int32_t i = 0; i < count; ++i) {
            const LaneFloats v = samplePaddedLanes(padded, positions[i][0] + dx, positions[i][1] + dy);
            std::memcpy(out + static_cast<size_t>(i) * kNetColumns + part, &v, sizeof v);
        }
    }
}

// out[i * kNetColumns + c] := the sample at positions[i] + (dx + c, dy), i <
// count, one shift a lane. Where every lane's position is exactly 16
// sixteenths past the one before, the lanes' cells are consecutive words and
// one plain load reads them; elsewhere (rounding, the clamps at the patch's
// sides) each lane's cell is gathered.
void sampleRowColumns(
    const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* out)
{
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    const LaneInts nextCells = lane * 16;
    const LaneFloats zero = {};
    for (int32_t part = 0; part < kNetColumns; part += kLanes) {
        const LaneFloats shift = dx + __builtin_convertvector(lane + part, LaneFloats);
        for (int32_t i = 0; i < count; ++i) {
            const LaneInts qx = toQ4Lanes(positions[i][0] + shift), qy = toQ4Lanes(zero + (positions[i][1] + dy));
            LaneInts cell;
            if (differingLanes(qx, qx[0] + nextCells) == 0)
                std::memcpy(&cell, padded + (qy[0] >> 4) * kEyePaddedSide + (qx[0] >> 4), sizeof cell);
            else
                cell = gatherWords(reinterpret_cast<const uint8_t*>(padded), cellOffsets(qx, qy));
            const LaneFloats v = weighCells(cell, qx, qy);
            std::memcpy(out + static_cast<size_t>(i) * kNetColumns + part, &v, sizeof v);
        }
    }
}

// The samples at (x, y) into out and at (xNext, y) into next, where xNext
// lies about one pixel past x. Where every lane's xNext is exactly 16
// sixteenths past its x, its sample has the same weights in the next cell,
// and one gather of pairs of cells serves both; elsewhere (rounding, the
// clamps at the patch's sides) each is gathered alone.
inline void samplePairLanes(
    const uint32_t* padded, LaneFloats x, LaneFloats xNext, LaneFloats y, float* out, float* next)
{
    const LaneInts qx = toQ4Lanes(x), qxNext = toQ4Lanes(xNext), qy = toQ4Lanes(y);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(padded);
    LaneFloats v, w;
    if (differingLanes(qxNext, qx + 16) == 0) {
        LaneInts cell, cellNext;
        gatherCellPairs(bytes, cellOffsets(qx, qy), cell, cellNext);
        v = weighCells(cell, qx, qy);
        w = weighCells(cellNext, qx, qy);
    } else {
        v = weighCells(gatherWords(bytes, cellOffsets(qx, qy)), qx, qy);
        w = weighCells(gatherWords(bytes, cellOffsets(qxNext, qy)), qxNext, qy);
    }
    std::memcpy(out, &v, sizeof v);
    std::memcpy(next, &w, sizeof w);
}

// out[i] := the sample at the ring offset (u, v) = offsets[i] taken through
// m: (m[0] u + m[1] v + m[2], m[3] u + m[4] v + m[5]), i < count.
void sampleTransformed(const uint32_t* padded, const float (*offsets)[2], int32_t count, const float m[6], float* out)
{
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        LaneFloats u, v;
        loadPairs(offsets[i], u, v);
        const LaneFloats s = samplePaddedLanes(padded, m[0] * u + m[1] * v + m[2], m[3] * u + m[4] * v + m[5]);
        std::memcpy(out + i, &s, sizeof s);
    }
    for (; i < count; ++i) {
        const float u = offsets[i][0], v = offsets[i][1];
        out[i] = sampleAtPadded(padded, m[0] * u + m[1] * v + m[2], m[3] * u + m[4] * v + m[5]);
    }
}

// sampleTransformed with m into out and with m[2] replaced by m2Next into
// next.
void sampleTransformedPair(const uint32_t* padded, const float (*offsets)[2], int32_t count, const float m[6],
    float m2Next, float* out, float* next)
{
    int32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        LaneFloats u, v;
        loadPairs(offsets[i], u, v);
        const LaneFloats x = m[0] * u + m[1] * v;
        samplePairLanes(padded, x + m[2], x + m2Next, m[3] * u + m[4] * v + m[5], out + i, next + i);
    }
    for (; i < count; ++i) {
        const float u = offsets[i][0], v = offsets[i][1];
        const float x = m[0] * u + m[1] * v, y = m[3] * u + m[4] * v + m[5];
        out[i] = sampleAtPadded(padded, x + m[2], y);
        next[i] = sampleAtPadded(padded, x + m2Next, y);
    }
}

// buildUpperSideRings on lanes. Lanes 0 to 7 of a row hold the ring's points
// 11 and 0 to 6 (0 to 5 scaled), so segment s's Catmull-Rom points are
// those of lanes s to s + 3, and each sample takes its segment's by a
// permutation. Whole sets of lanes are written: the positions past a row's
// end are the next row's, which that row writes again.
void placeUpperSideRings(
    const UpperSideCurve& curve, const float outline[24], const float centre[2], float (*positions)[2])
{
    LaneInts lane;
    for (int32_t j = 0; j < kLanes; ++j)
        lane[j] = j;
    LaneFloats ox = {}, oy = {};
    for (int32_t j = 0; j < 8; ++j) {
        const int32_t i = (j + kEyeOutlinePoints - 1) % kEyeOutlinePoints;
        ox[j] = outline[2 * i];
        oy[j] = outline[2 * i + 1];
    }
    const LaneInts scaled = (lane >= 1) & (lane <= kUpperSidePoints);
    const auto shifted = [&](LaneFloats v, int32_t by) { return permuteLanes(v, (lane + by) & (kLanes - 1)); };
    // p1, m1, p2 and m2 of segment s in lane s.
    const auto weighted = [&](LaneFloats r, LaneFloats* table) {
        table[0] = shifted(r, 1);
        table[1] = (shifted(r, 2) - r) / 2.0f;
        table[2] = shifted(r, 2);
        table[3] = (shifted(r, 3) - shifted(r, 1)) / 2.0f;
    };
    int32_t first = 0;
    for (int32_t row = 0; row < kUpperSideRows; ++row) {
        const float sigma = kUpperSideFirstScale + static_cast<float>(row) * kUpperSideScaleStep;
        LaneFloats x[kUpperSideWeights], y[kUpperSideWeights];
        weighted(scaled ? centre[0] + sigma * (ox - centre[0]) : ox, x);
        weighted(scaled ? centre[1] + sigma * (oy - centre[1]) : oy, y);
        const int32_t end = first + upperSideRowCount(row);
        for (int32_t k = first; k < end; k += kLanes) {
            LaneInts segment;
            std::memcpy(&segment, curve.segment + k, sizeof segment);
            LaneFloats h[kUpperSideWeights];
            for (int32_t c = 0; c < kUpperSideWeights; ++c)
                std::memcpy(&h[c], curve.h[c] + k, sizeof h[c]);
            const auto along = [&](const LaneFloats* table) {
                return kEyePatchUnit *
                    (h[0] * permuteLanes(table[0], segment) + h[1] * permuteLanes(table[1], segment) +
                        h[2] * permuteLanes(table[2], segment) + h[3] * permuteLanes(table[3], segment));
            };
            storePairs(positions[k], along(x), along(y));
        }
        first = end;
    }
}

// The upper-side ring samples of kNetColumns outlines stored input by
// input, as sampleUpperSideColumns says, kLanes outlines at a time. One
// outline a lane: each segment's Catmull-Rom points are whole vectors, and
// each sample's position is made as buildUpperSideRings makes it.
void upperSideColumns(const UpperSideCurve& curve, const uint32_t* padded, const float (*outlines)[kNetColumns],
    const float centre[2], float* out)
{
    constexpr int32_t kValues = 2 * kEyeOutlinePoints;
    for (int32_t part = 0; part < kNetColumns; part += kLanes) {
        LaneFloats o[kValues];
        for (int32_t i = 0; i < kValues; ++i)
            std::memcpy(&o[i], outlines[i] + part, sizeof o[i]);
        int32_t k = 0;
        for (int32_t row = 0; row < kUpperSideRows; ++row) {
            const float sigma = kUpperSideFirstScale + static_cast<float>(row) * kUpperSideScaleStep;
            LaneFloats ring[kValues];
            for (int32_t i = 0; i < kValues; ++i)
                ring[i] = i < 2 * kUpperSidePoints ? centre[i % 2] + sigma * (o[i] - centre[i % 2]) : o[i];
            const auto at = [&ring](int32_t point, int32_t axis) {
                return ring[2 * ((point + kEyeOutlinePoints) % kEyeOutlinePoints) + axis];
            };
            const int32_t end = k + upperSideRowCount(row);
            while (k < end) {
                // p1, m1, p2 and m2 of the segment, x and y.
                const int32_t segment = curve.segment[k];
                LaneFloats p1[2], m1[2], p2[2], m2[2];
                for (int32_t axis = 0; axis < 2; ++axis) {
                    p1[axis] = at(segment, axis);
                    p2[axis] = at(segment + 1, axis);
                    m1[axis] = (p2[axis] - at(segment - 1, axis)) / 2.0f;
                    m2[axis] = (at(segment + 2, axis) - p1[axis]) / 2.0f;
                }
                for (; k < end && curve.segment[k] == segment; ++k) {
                    const float h0 = curve.h[0][k], h1 = curve.h[1][k], h2 = curve.h[2][k], h3 = curve.h[3][k];
                    const LaneFloats x = kEyePatchUnit * (h0 * p1[0] + h1 * m1[0] + h2 * p2[0] + h3 * m2[0]);
                    const LaneFloats y = kEyePatchUnit * (h0 * p1[1] + h1 * m1[1] + h2 * p2[1] + h3 * m2[1]);
                    const LaneFloats v = samplePaddedLanes(padded, x, y);
                    std::memcpy(out + static_cast<size_t>(k) * kNetColumns + part, &v, sizeof v);
                }
            }
        }
    }
}
