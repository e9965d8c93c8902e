// The torso ramp's levels on several lanes at once.
//
// Included by depth_maps.cpp once for each lane width it builds (no include
// guard), inside a namespace that sees one lane set (LaneFloats, LaneInts,
// kLanes, differingLanes), literalRampLevel and kRampLevelGuard. Each lane
// computes its row's level exactly as rampLevel does for that row alone.

// Single-precision series of 127.5 (1 - sin((t - 0.5) pi)), the exact
// ramp level before truncation, for t in 0 .. 1: within 2e-4 of it (series
// to the 11th power, within 6e-8 of the sine; a few roundings).
template<typename F>
F seriesRampLevel(F t)
{
    const F a = (t - 0.5f) * kPi;
    const F a2 = a * a;
    const F sine = a *
        (1.0f +
            a2 *
                (-1.0f / 6.0f +
                    a2 *
                        (1.0f / 120.0f +
                            a2 * (-1.0f / 5040.0f + a2 * (1.0f / 362880.0f + a2 * (-1.0f / 39916800.0f))))));
    return 127.5f * (1.0f - sine);
}

// out[row] for the rows from `from` on, kLanes at a time, of a column whose
// ramp starts at row `start` and runs `length` rows: the level of
// t = (start - row) / length. Returns the first row it did not make (fewer
// than kLanes rows before `to`).
inline int32_t rampLevelLanes(int32_t start, float length, int32_t from, int32_t to, uint8_t* out)
{
    using LaneBytes = uint8_t __attribute__((vector_size(kLanes)));
    int32_t order[kLanes];
    for (int32_t k = 0; k < kLanes; ++k)
        order[k] = k;
    LaneInts lane;
    std::memcpy(&lane, order, sizeof lane);
    int32_t row = from;
    for (; row + kLanes <= to; row += kLanes) {
        const LaneFloats t = __builtin_convertvector((start - row) - lane, LaneFloats) / length;
        const LaneFloats level = seriesRampLevel(t);
        const LaneInts whole = __builtin_convertvector(level, LaneInts);
        const LaneFloats fraction = level - __builtin_convertvector(whole, LaneFloats);
        // Lanes far from a whole number hold their byte (0 .. 255) in whole.
        const LaneBytes bytes = __builtin_convertvector(whole, LaneBytes);
        std::memcpy(out + row, &bytes, sizeof bytes);
        const LaneInts near = (fraction <= kRampLevelGuard) | (fraction >= 1.0f - kRampLevelGuard);
        // Most groups have no such lane: one test of the lanes' mask.
        for (uint32_t lanes = differingLanes(near, LaneInts{}); lanes != 0; lanes &= lanes - 1) {
            const int32_t k = std::countr_zero(lanes);
            out[row + k] = literalRampLevel(t[k]);
        }
    }
    return row;
}
