// Look-up-table cascades on several windows at once, one per lane.
//
// Included by cascade.cpp once for each lane width it builds (no include
// guard), inside a namespace that first declares LaneFloats, LaneInts,
// kLanes, laneSequence() (0, 1, ..., kLanes - 1), loadLaneInts(p),
// gatherLaneInts(base, offsets), lookupLaneFloats(row, bins, at) (row[at]
// in every lane, for a table row of `bins` entries) and anyLane(mask), and
// the plane and range records of the scanners.
//
// The windows read a plane of block sums (the sum of the block of the
// scale's size whose top-left pixel is that pixel, exactly as blockSum gives
// it), so a feature costs two reads per window; with a step of 1 the lanes'
// reads are neighbours. Each lane sums its learners in order and decides its
// stages as passCascade does, so lanes give passCascade's results to the bit.

// The lanes' block sums at p: adjacent windows read neighbouring sums, others
// the sums at the lanes' offsets from the first window.
template<bool Adjacent>
inline LaneInts readLanes(const int32_t* p, LaneInts lanes)
{
    if constexpr (Adjacent)
        return loadLaneInts(p);
    return gatherLaneInts(p, lanes);
}

// passCascade (look-up rules, no parent) on the lanes `live` of windows whose
// first reads its sums at window and lane k at window + lanes[k]; returns the
// lanes that pass every stage and their last stage totals in total.
template<bool Adjacent>
inline LaneInts passLookupLanes(
    const MachineParam& m, const int32_t* window, LaneInts lanes, float inverseArea, LaneInts live, LaneFloats& total)
{
    const float low = static_cast<float>(1 - m.tableRange);
    const float high = static_cast<float>(m.tableRange - 1);
    const LaneFloats zero = {};
    LaneFloats carry = zero;
    LaneFloats previous = zero;
    int32_t i = 0;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        LaneFloats sum = zero;
        const int32_t end = i + m.stageLearnerCounts[j];
        for (; i < end; ++i) {
            const LaneInts difference = readLanes<Adjacent>(window + m.blockOffsets[2 * i], lanes) -
                readLanes<Adjacent>(window + m.blockOffsets[2 * i + 1], lanes);
            // lookupBin: clamping before truncation gives the same bin, as
            // the bounds are whole numbers.
            LaneFloats v = __builtin_convertvector(difference, LaneFloats) * inverseArea;
            v = v < low ? zero + low : v;
            v = v > high ? zero + high : v;
            const LaneInts bins = (__builtin_convertvector(v, LaneInts) + m.tableRange) >> m.tableShift;
            sum += lookupLaneFloats(m.table + static_cast<size_t>(i) * m.tableBins, m.tableBins, bins);
        }
        const LaneFloats t = sum + carry;
        live &= ~(t < m.stageThresholds[j]);
        if (!anyLane(live))
            return live;
        carry = t - m.carryThresholds[j];
        previous = t;
    }
    total = previous;
    return live;
}

// Calls each(x, y, total) for every window of range (columns and rows step
// apart) that passes m's cascade, in row order, kLanes windows of a row at a
// time. A lane past the row's last window reads that window's sums.
template<typename Each>
void forPassingWindows(const MachineParam& m, const BlockSumPlane& plane, const WindowRange& range, int32_t step,
    float inverseArea, Each each)
{
    const LaneInts offsets = laneSequence() * step;
    for (int32_t y = range.y0; y <= range.y1; y += step) {
        const int32_t* row = plane.sums + static_cast<size_t>(y) * plane.width;
        for (int32_t x = range.x0; x <= range.x1; x += kLanes * step) {
            const int32_t room = range.x1 - x;
            const LaneInts inRange = offsets <= room;
            LaneFloats total;
            const LaneInts live = step == 1 ? passLookupLanes<true>(m, row + x, offsets, inverseArea, inRange, total)
                                            : passLookupLanes<false>(m, row + x, inRange ? offsets : LaneInts{} + room,
                                                  inverseArea, inRange, total);
            for (int32_t k = 0; k < kLanes; ++k)
                if (live[k])
                    each(x + k * step, y, total[k]);
        }
    }
}
