// forwardNetColumns on one set of lanes.
//
// Included by neural_net.cpp once for each lane width it builds (no include
// guard), inside a namespace that defines ColumnFloats, a vector of
// kColumnLanes floats.

// Sums of hidden units j..j + kUnits - 1 of all kNetColumns samples into
// sums[u][c]: each the unit's bias term, then every input's term in input
// order, one sample a lane. A unit's weight of an input multiplies a whole
// row of samples at once.
template<int32_t kUnits>
[[gnu::always_inline]] inline void hiddenColumns(
    const NeuralNet* net, int32_t j, const float* x, float (*sums)[kNetColumns])
{
    constexpr int32_t kParts = kNetColumns / kColumnLanes;
    const NeuronLayer& in = net->InputLayer;
    const int32_t nIn = in.NumberOfNodes;
    const float* w[kUnits];
    ColumnFloats a[kUnits][kParts];
    for (int32_t u = 0; u < kUnits; ++u) {
        w[u] = net->HiddenLayer.inWeights + static_cast<size_t>(j + u) * nIn;
        const float bias = in.childBiases[j + u] * in.biasInputs[j + u];
        for (int32_t p = 0; p < kParts; ++p)
            a[u][p] = ColumnFloats{} + bias;
    }
    for (int32_t i = 0; i < nIn; ++i) {
        ColumnFloats row[kParts];
        std::memcpy(row, x + static_cast<size_t>(i) * kNetColumns, sizeof row);
#pragma GCC unroll 4
        for (int32_t u = 0; u < kUnits; ++u) {
            const float weight = w[u][i];
#pragma GCC unroll 4
            for (int32_t p = 0; p < kParts; ++p)
                a[u][p] += weight * row[p];
        }
    }
    for (int32_t u = 0; u < kUnits; ++u)
        std::memcpy(sums[u], a[u], sizeof a[u]);
}

// Output 0 of the kNetColumns samples: their sums over the hidden units in
// order, as forwardSamples makes them.
void forwardColumns(const NeuralNet* net, const float* x, float* outputs)
{
    const NeuronLayer& hid = net->HiddenLayer;
    const int32_t nHid = hid.NumberOfNodes;
    const float* v = net->OutputLayer.inWeights;
    float s[kNetColumns];
    std::fill(s, s + kNetColumns, hid.childBiases[0] * hid.biasInputs[0]);
    const auto addUnits = [&](int32_t j, int32_t units, const float(*sums)[kNetColumns]) {
        for (int32_t u = 0; u < units; ++u)
            for (int32_t c = 0; c < kNetColumns; ++c)
                s[c] += sigmoid(sums[u][c]) * v[j + u];
    };
    constexpr int32_t kBlock = 4;
    float sums[kBlock][kNetColumns];
    int32_t j = 0;
    for (; j + kBlock <= nHid; j += kBlock) {
        hiddenColumns<kBlock>(net, j, x, sums);
        addUnits(j, kBlock, sums);
    }
    for (; j < nHid; ++j) {
        hiddenColumns<1>(net, j, x, sums);
        addUnits(j, 1, sums);
    }
    for (int32_t c = 0; c < kNetColumns; ++c)
        outputs[c] = sigmoid(s[c]);
}
