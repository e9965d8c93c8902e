// Net inputs of a sample grid on several lanes at once.
//
// Included by stage1_parts.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h. Each lane does gridSample's operations in its order, so the
// inputs are the same to the bit.

inline LaneFloats clampLanes(LaneFloats v, float lo, float hi)
{
    const LaneFloats zero = {};
    return v < lo ? zero + lo : (hi < v ? zero + hi : v);
}

inline LaneInts clampLaneInts(LaneInts v, int32_t lo, int32_t hi)
{
    const LaneInts zero = {};
    return v < lo ? zero + lo : (hi < v ? zero + hi : v);
}

// The pixels at offset and offset + 1 of gray (size bytes, at least 4) as
// the low two bytes of every lane; a word that would pass the end is read
// ending there and shifted down. The byte at offset + 1 is only meaningful
// where offset + 1 < size.
inline LaneInts pixelPairs(const uint8_t* gray, LaneInts offset, int32_t size)
{
    const LaneInts safe = offset < size - 4 ? offset : LaneInts{} + (size - 4);
    return gatherWords(gray, safe) >> ((offset - safe) << 3);
}

// inputs[k] := gridSample(grid, k, gray, side) for k < n; side at least 2.
void sampleGrid(const float* grid, int32_t n, const uint8_t* gray, int32_t side, float* inputs)
{
    constexpr float kLimit = 1.0e9f; // sampleGrayF's saturation
    const LaneFloats zero = {};
    const auto saturate = [&](LaneFloats c) {
        const LaneFloats low = c > -kLimit ? c : zero - kLimit;
        return kLimit < low ? zero + kLimit : low;
    };
    const float last = static_cast<float>(side - 1);
    const int32_t size = side * side;
    int32_t k = 0;
    for (; k + kLanes <= n; k += kLanes) {
        LaneFloats x, y;
        loadPairs(grid + 2 * k, x, y);
        x = saturate(clampLanes(x, 0.0f, last));
        y = saturate(clampLanes(y, 0.0f, last));
        const LaneInts x0 = clampLaneInts(__builtin_convertvector(x, LaneInts), 0, side - 1);
        const LaneInts y0 = clampLaneInts(__builtin_convertvector(y, LaneInts), 0, side - 1);
        const LaneInts x1 = clampLaneInts(x0 + 1, 0, side - 1);
        const LaneInts y1 = clampLaneInts(y0 + 1, 0, side - 1);
        const LaneFloats fx = clampLanes(x - __builtin_convertvector(x0, LaneFloats), 0.0f, 1.0f);
        const LaneFloats fy = clampLanes(y - __builtin_convertvector(y0, LaneFloats), 0.0f, 1.0f);
        const LaneInts top = pixelPairs(gray, y0 * side + x0, size);
        const LaneInts bottom = pixelPairs(gray, y1 * side + x0, size);
        const LaneInts same = x1 == x0;
        const LaneFloats v00 = __builtin_convertvector(top & 255, LaneFloats);
        const LaneFloats v10 = __builtin_convertvector(same ? top & 255 : top >> 8 & 255, LaneFloats);
        const LaneFloats v01 = __builtin_convertvector(bottom & 255, LaneFloats);
        const LaneFloats v11 = __builtin_convertvector(same ? bottom & 255 : bottom >> 8 & 255, LaneFloats);
        const LaneFloats sample =
            (1.0f - fx) * (1.0f - fy) * v00 + fx * (1.0f - fy) * v10 + (1.0f - fx) * fy * v01 + fx * fy * v11;
        const LaneFloats unit = sample / 255.0f;
        std::memcpy(inputs + k, &unit, sizeof unit);
    }
    for (; k < n; ++k)
        inputs[k] = gridSample(grid, k, gray, side);
}
