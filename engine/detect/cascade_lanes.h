// Look-up-table cascades on several windows at once, one per lane.
//
// Included by cascade.cpp once for each lane width it builds (no include
// guard), inside a namespace that first declares LaneFloats, LaneInts,
// kLanes, laneSequence() (0, 1, ..., kLanes - 1), loadLaneInts(p),
// lookupLaneFloats(row, bins, at) (row[at] in every lane, for a table row of
// `bins` entries) and anyLane(mask), and the plane and range records of the
// scanners.
//
// The windows read a plane of block sums stored by column phase
// (BlockSumPlane), so a feature costs two reads of neighbouring sums for all
// lanes. Each lane sums its learners in order and decides its stages as
// passCascade does, so lanes give passCascade's results to the bit.

// passCascade (look-up rules, no parent) on the lanes `live` of neighbouring
// windows of a row, the first at window: feature i's sums lie at
// window + offsets[2 * i] and window + offsets[2 * i + 1]. Returns the lanes
// that pass every stage and their last stage totals in total. UnitBlocks:
// blocks of one pixel, whose mean difference is the difference itself.
template<bool UnitBlocks>
inline LaneInts passLookupLanes(const MachineParam& m, const int32_t* offsets, const int32_t* window, float inverseArea,
    LaneInts live, LaneFloats& total)
{
    const LaneInts low = LaneInts{} + (1 - m.tableRange);
    const LaneInts high = LaneInts{} + (m.tableRange - 1);
    const LaneFloats zero = {};
    LaneFloats carry = zero;
    LaneFloats previous = zero;
    int32_t i = 0;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        LaneFloats sum = zero;
        const int32_t end = i + m.stageLearnerCounts[j];
        for (; i < end; ++i) {
            const LaneInts difference =
                loadLaneInts(window + offsets[2 * i]) - loadLaneInts(window + offsets[2 * i + 1]);
            // meanDifference, then lookupBin's clamp (a live window's mean
            // difference lies within +-255, so the truncation cannot
            // overflow; a lane past the row's end reads values of no use).
            LaneInts v = difference;
            if constexpr (!UnitBlocks)
                v = __builtin_convertvector(__builtin_convertvector(difference, LaneFloats) * inverseArea, LaneInts);
            v = v < low ? low : v;
            v = v > high ? high : v;
            const LaneInts bins = (v + m.tableRange) >> m.tableShift;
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

// Calls each(x, y, total) for every window of range (columns and rows the
// plane's step apart) that passes m's cascade, in row order, kLanes windows
// of a row at a time; offsets are planeOffsets' for m.
template<typename Each>
void forPassingWindows(const MachineParam& m, const int32_t* offsets, const BlockSumPlane& plane,
    const WindowRange& range, float inverseArea, Each each)
{
    const int32_t step = plane.step;
    const int32_t columns = (range.x1 - range.x0) / step + 1;
    const LaneInts sequence = laneSequence();
    for (int32_t y = range.y0; y <= range.y1; y += step) {
        const int32_t* row = plane.sums + static_cast<size_t>(y) * plane.rowStride;
        for (int32_t c = 0; c < columns; c += kLanes) {
            LaneFloats total;
            const LaneInts inRange = sequence < columns - c;
            const LaneInts live = inverseArea == 1.0f
                ? passLookupLanes<true>(m, offsets, row + c, inverseArea, inRange, total)
                : passLookupLanes<false>(m, offsets, row + c, inverseArea, inRange, total);
            for (int32_t k = 0; k < kLanes; ++k)
                if (live[k])
                    each(range.x0 + (c + k) * step, y, total[k]);
        }
    }
}
