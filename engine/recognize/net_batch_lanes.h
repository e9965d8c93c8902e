// forwardNetBatch's samples on one set of lanes.
//
// Included by neural_net.cpp once for each lane width it builds (no include
// guard), inside a namespace that defines HiddenSums, whose run<kCount>
// makes the sums of four hidden units for kCount samples, and
// kSamplesAtOnce, the samples that run side by side.

// Output 0 of kCount samples, their sums over the hidden units in order;
// HiddenSums makes the hidden units' sums four units at a time.
template<int32_t kCount>
[[gnu::always_inline]] inline void forwardSamples(const NeuralNet* net, const float* const* inputs, float* outputs)
{
    const NeuronLayer& in = net->InputLayer;
    const NeuronLayer& hid = net->HiddenLayer;
    const int32_t nIn = in.NumberOfNodes;
    const int32_t nHid = hid.NumberOfNodes;
    const float* v = net->OutputLayer.inWeights;
    float s[kCount];
    std::fill(s, s + kCount, hid.childBiases[0] * hid.biasInputs[0]);
    int32_t j = 0;
    for (; j + kLaneCount <= nHid; j += kLaneCount) {
        Floats4 sums[kCount];
        HiddenSums::template run<kCount>(net, j, inputs, sums);
        for (int32_t c = 0; c < kCount; ++c)
            for (int32_t k = 0; k < kLaneCount; ++k)
                s[c] += sigmoid(sums[c][k]) * v[j + k];
    }
    for (; j < nHid; ++j) {
        const float* w = hid.inWeights + static_cast<size_t>(j) * nIn;
        for (int32_t c = 0; c < kCount; ++c) {
            float a = in.childBiases[j] * in.biasInputs[j];
            for (int32_t i = 0; i < nIn; ++i)
                a += w[i] * inputs[c][i];
            s[c] += sigmoid(a) * v[j];
        }
    }
    for (int32_t c = 0; c < kCount; ++c)
        outputs[c] = sigmoid(s[c]);
}

// Scores `count` samples, kAtOnce at a time: as many chains as keep the
// adders busy while the chains and the weight block fit the registers.
template<int32_t kAtOnce>
[[gnu::always_inline]] inline void forwardGroups(
    const NeuralNet* net, const float* const* inputs, int32_t count, float* outputs)
{
    int32_t c = 0;
    for (; c + kAtOnce <= count; c += kAtOnce)
        forwardSamples<kAtOnce>(net, inputs + c, outputs + c);
    const int32_t rest = count - c;
    if (rest == 0)
        return;
    // The last few samples fill a smaller or a padded group: chains that run
    // side by side cost little more than one, so padding is cheaper than
    // taking them one at a time. The places of missing samples repeat the
    // first of them.
    const float* rows[kAtOnce];
    float scores[kAtOnce];
    for (int32_t k = 0; k < kAtOnce; ++k)
        rows[k] = inputs[c + (k < rest ? k : 0)];
    if (rest > kAtOnce / 2)
        forwardSamples<kAtOnce>(net, rows, scores);
    else if constexpr (kAtOnce > kLaneCount)
        forwardGroups<kAtOnce / 2>(net, rows, rest, scores);
    else
        forwardSamples<kAtOnce>(net, rows, scores);
    std::copy(scores, scores + rest, outputs + c);
}

void forwardBatch(const NeuralNet* net, const float* const* inputs, int32_t count, float* outputs)
{
    forwardGroups<kSamplesAtOnce>(net, inputs, count, outputs);
}
