// Clamps and pixel reads on several lanes at once.
//
// Included (no include guard) by the lane headers that sample gray images,
// inside a namespace that sees one of the lane sets of wide_lanes.h; a
// source file includes it once for each namespace it builds.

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
