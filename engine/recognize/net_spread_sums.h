// netLanes4's HiddenSums on wider lanes: a vector holds the four sums of
// kSpread samples, one sample a part of four lanes.
//
// Included by neural_net.cpp once for each wide lane width (no include
// guard), inside a namespace that defines SpreadFloats, a vector of
// 4 * kSpread floats, and kSpread. Four inputs of the kSpread samples are
// read as one vector and each input spread over its sample's part, so that
// one multiply and one add take kSpread samples' terms. Each lane still adds
// its terms in input order.

// The vector's lanes as a pack: f(std::integer_sequence of 0..4 * kSpread - 1).
template<typename F>
[[gnu::always_inline]] inline SpreadFloats forEachLane(F f)
{
    return f(std::make_integer_sequence<int32_t, 4 * kSpread>());
}

// v in each part, doubled in two steps (one four-to-sixteen shuffle is
// built through memory).
template<int32_t kParts>
[[gnu::always_inline]] inline auto spread(Floats4 v)
{
    using Floats8 = float __attribute__((vector_size(32)));
    const Floats8 twice = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
    if constexpr (kParts == 2) {
        return twice;
    } else {
        static_assert(kParts == 4);
        return __builtin_shufflevector(twice, twice, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// Lane t of each part over the whole part.
template<int32_t t>
[[gnu::always_inline]] inline SpreadFloats laneOfEachPart(SpreadFloats v)
{
    return forEachLane([&]<int32_t... L>(
        std::integer_sequence<int32_t, L...>) { return __builtin_shufflevector(v, v, (L / 4 * 4 + t)...); });
}

// Inputs i..i+3 of samples x[0..kParts-1], a sample a part.
template<int32_t kParts>
[[gnu::always_inline]] inline auto inputsOf(const float* const* x, int32_t i)
{
    if constexpr (kParts == 2) {
        return __builtin_shufflevector(loadFloats4(x[0] + i), loadFloats4(x[1] + i), 0, 1, 2, 3, 4, 5, 6, 7);
    } else {
        // Each part loaded straight into its place.
        static_assert(kParts == 4);
        __m512 v = _mm512_zextps128_ps512(_mm_loadu_ps(x[0] + i));
        v = _mm512_mask_broadcast_f32x4(v, 0x00F0, _mm_loadu_ps(x[1] + i));
        v = _mm512_mask_broadcast_f32x4(v, 0x0F00, _mm_loadu_ps(x[2] + i));
        v = _mm512_mask_broadcast_f32x4(v, 0xF000, _mm_loadu_ps(x[3] + i));
        using Floats16 = float __attribute__((vector_size(64)));
        return reinterpret_cast<Floats16>(v);
    }
}

// Weight rows w0..w3 at inputs i..i+3 as columns (weightColumns), each
// column in every part.
template<int32_t kParts>
[[gnu::always_inline]] inline void spreadColumns(
    const float* w0, const float* w1, const float* w2, const float* w3, int32_t i, SpreadFloats columns[kLaneCount])
{
    if constexpr (kParts == 2) {
        Floats4 turned[kLaneCount];
        weightColumns(w0, w1, w2, w3, i, turned);
        for (int32_t t = 0; t < kLaneCount; ++t)
            columns[t] = spread<kParts>(turned[t]);
    } else {
        // The block read a row a part, each column gathered from it.
        const float* const rows[] = {w0, w1, w2, w3};
        const auto block = inputsOf<kParts>(rows, i);
        columns[0] = __builtin_shufflevector(block, block, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12);
        columns[1] = __builtin_shufflevector(block, block, 1, 5, 9, 13, 1, 5, 9, 13, 1, 5, 9, 13, 1, 5, 9, 13);
        columns[2] = __builtin_shufflevector(block, block, 2, 6, 10, 14, 2, 6, 10, 14, 2, 6, 10, 14, 2, 6, 10, 14);
        columns[3] = __builtin_shufflevector(block, block, 3, 7, 11, 15, 3, 7, 11, 15, 3, 7, 11, 15, 3, 7, 11, 15);
    }
}

struct HiddenSums {
    template<int32_t kCount>
    [[gnu::always_inline]] static void run(
        const NeuralNet* net, int32_t j, const float* const* x, Floats4 sums[kCount]);
};

template<int32_t kCount>
[[gnu::always_inline]] inline void HiddenSums::run(
    const NeuralNet* net, int32_t j, const float* const* x, Floats4 sums[kCount])
{
    static_assert(kCount % kSpread == 0);
    constexpr int32_t kGroups = kCount / kSpread;
    const auto [nIn, w0, w1, w2, w3, bias] = hiddenBlock(net, j);
    SpreadFloats a[kGroups];
#pragma GCC unroll 8
    for (int32_t g = 0; g < kGroups; ++g)
        a[g] = spread<kSpread>(bias);
    int32_t i = 0;
    for (; i + kLaneCount <= nIn; i += kLaneCount) {
        SpreadFloats c[kLaneCount];
        spreadColumns<kSpread>(w0, w1, w2, w3, i, c);
        const SpreadFloats c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
#pragma GCC unroll 8
        for (int32_t g = 0; g < kGroups; ++g) {
            const SpreadFloats v = inputsOf<kSpread>(x + kSpread * g, i);
            a[g] += c0 * laneOfEachPart<0>(v);
            a[g] += c1 * laneOfEachPart<1>(v);
            a[g] += c2 * laneOfEachPart<2>(v);
            a[g] += c3 * laneOfEachPart<3>(v);
        }
    }
    for (; i < nIn; ++i) {
        const SpreadFloats column = spread<kSpread>(Floats4{w0[i], w1[i], w2[i], w3[i]});
#pragma GCC unroll 8
        for (int32_t g = 0; g < kGroups; ++g) {
            const float* const* s = x + kSpread * g;
            a[g] += column * forEachLane([&]<int32_t... L>(std::integer_sequence<int32_t, L...>) {
                return SpreadFloats{s[L / 4][i]...};
            });
        }
    }
    // The parts of a group's vector are its samples' sums in order.
    std::memcpy(sums, a, sizeof a);
}
