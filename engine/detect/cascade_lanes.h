// Look-up-table cascades on several windows at once, one per lane.
//
// Included by cascade.cpp once for each lane width it builds (no include
// guard), inside a namespace that first declares LaneFloats, LaneInts,
// kLanes, laneSequence() (0, 1, ..., kLanes - 1), loadLaneInts(p),
// gatherLaneInts(base, at) (base[at] in every lane),
// lookupLaneFloats(row, bins, at) (row[at] in every lane, for a table row of
// `bins` entries) and anyLane(mask), and the plane and range records of the
// scanners.
//
// The windows read a plane of block sums stored by column phase
// (BlockSumPlane), so a feature costs two reads of neighbouring sums for all
// lanes. Each lane sums its learners in order and decides its stages as
// passCascade does, so lanes give passCascade's results to the bit.

// Stages stageBegin to stageEnd - 1 of m's look-up cascade, whose first
// learner is firstLearner, on the lanes `live`, feature i's two
// block sums differing by difference(i) in each lane, each lane starting
// from its carry (0 for a classifier of its own, parent total - parent
// threshold for a branch). Returns the lanes that pass every stage and
// their last stage's totals in total. UnitBlocks: blocks of one pixel, whose
// mean difference is the difference itself.
template<bool UnitBlocks, typename Difference>
inline LaneInts passLookupStages(const MachineParam& m, int32_t stageBegin, int32_t stageEnd, int32_t firstLearner,
    Difference difference, float inverseArea, LaneFloats carry, LaneInts live, LaneFloats& total)
{
    const LaneInts low = LaneInts{} + (1 - m.tableRange);
    const LaneInts high = LaneInts{} + (m.tableRange - 1);
    const LaneFloats zero = {};
    LaneFloats previous = zero;
    int32_t i = firstLearner;
    for (int32_t j = stageBegin; j < stageEnd; ++j) {
        LaneFloats sum = zero;
        const int32_t end = i + m.stageLearnerCounts[j];
        for (; i < end; ++i) {
            // meanDifference, then lookupBin's clamp (a live window's mean
            // difference lies within +-255, so the truncation cannot
            // overflow; a lane past the row's end reads values of no use).
            LaneInts v = difference(i);
            if constexpr (!UnitBlocks)
                v = __builtin_convertvector(__builtin_convertvector(v, LaneFloats) * inverseArea, LaneInts);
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

// passCascade (look-up rules, no parent) on the lanes `live` of neighbouring
// windows of a row, the first at window: feature i's sums lie at
// window + offsets[2 * i] and window + offsets[2 * i + 1]. Each lane sums
// its learners in order and decides its stages as passCascade does.
template<bool UnitBlocks>
inline LaneInts passLookupLanes(const MachineParam& m, const int32_t* offsets, const int32_t* window, float inverseArea,
    LaneInts live, LaneFloats& total)
{
    const auto difference = [&](int32_t i) {
        return loadLaneInts(window + offsets[2 * i]) - loadLaneInts(window + offsets[2 * i + 1]);
    };
    return passLookupStages<UnitBlocks>(m, 0, m.stageCount, 0, difference, inverseArea, LaneFloats{}, live, total);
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

// passCascade (look-up rules) of branch m on count windows anywhere in a
// plane of block sums: window w reads feature i's sums at
// sums[at[w] + offsets[2 * i]] and sums[at[w] + offsets[2 * i + 1]] and
// starts from its parent's total parentTotals[w]. Sets passed[w] and, for a
// window that passes, totals[w] to its last stage total. The windows run
// stage by stage, kLanes at a time, and those a stage rejects leave the
// rest packed together, so that lanes stay full while few windows are left.
template<bool UnitBlocks>
void passLookupWindows(const MachineParam& m, const int32_t* offsets, const int32_t* sums, float inverseArea,
    int32_t count, const int32_t* at, const float* parentTotals, bool* passed, float* totals)
{
    // Live windows in order, and each one's carry into the next stage.
    int32_t live[kMaxPooledWindows];
    float carries[kMaxPooledWindows];
    for (int32_t w = 0; w < count; ++w) {
        live[w] = w;
        carries[w] = parentTotals[w] - m.parentThreshold;
        passed[w] = false;
    }
    const LaneInts sequence = laneSequence();
    int32_t first = 0;
    for (int32_t j = 0; j < m.stageCount && count > 0; ++j) {
        const int32_t stageFirst = first;
        first += m.stageLearnerCounts[j];
        int32_t kept = 0;
        for (int32_t g = 0; g < count; g += kLanes) {
            const int32_t lanes = std::min(kLanes, count - g);
            // Lanes past the last window repeat it.
            LaneInts windows;
            LaneFloats carry;
            for (int32_t k = 0; k < kLanes; ++k) {
                const int32_t w = live[g + std::min(k, lanes - 1)];
                windows[k] = at[w];
                carry[k] = carries[g + std::min(k, lanes - 1)];
            }
            const auto difference = [&](int32_t i) {
                return gatherLaneInts(sums, windows + offsets[2 * i]) -
                    gatherLaneInts(sums, windows + offsets[2 * i + 1]);
            };
            LaneFloats total = {};
            const LaneInts passing = passLookupStages<UnitBlocks>(
                m, j, j + 1, stageFirst, difference, inverseArea, carry, sequence < lanes, total);
            // kept never passes g + k, so each live entry is read before
            // its place is written.
            for (int32_t k = 0; k < lanes; ++k) {
                if (!passing[k])
                    continue;
                const int32_t w = live[g + k];
                totals[w] = total[k];
                carries[kept] = total[k] - m.carryThresholds[j];
                live[kept++] = w;
            }
        }
        count = kept;
    }
    for (int32_t n = 0; n < count; ++n)
        passed[live[n]] = true;
}
