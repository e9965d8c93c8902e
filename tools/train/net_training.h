#pragma once

// Training of the recognition perceptrons: n inputs, 4 sigmoid hidden units,
// one sigmoid output, evaluated as the engine's forwardNet does (each unit
// adds its weighted inputs to minus its bias; outputs clamped to
// [0.000001, 0.999999]). Inputs are the gray samples the stage feeds the net
// (0..1); the teacher says what the output should be at that sample.

#include "tools/mkres/perceptron_weights.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace train {

// Training samples of one net: inputs stored as bytes (gray value x 255,
// rounded), each with its teacher value and weight.
struct NetSamples {
    int32_t inputs = 0;
    std::vector<uint8_t> values; // size() x inputs
    std::vector<float> targets;
    std::vector<float> weights;

    explicit NetSamples(int32_t n = 0)
        : inputs(n)
    {
    }
    size_t size() const { return targets.size(); }
    void add(const float* sampleInputs, float target, float weight = 1.0f);
};

struct NetPlan {
    int32_t epochs = 40;
    int32_t batch = 64;
    float learningRate = 0.003f;
    float weightDecay = 1e-4f;
    uint32_t seed = 1;
};

// Output of the net for one sample's inputs, as forwardNet computes it.
float netOutput(const mkres::NetWeights& net, const float* inputs);

// Trains an n-4-1 net on the samples (Adam on the weighted squared error).
mkres::NetWeights trainNet(
    const NetSamples& samples, const NetPlan& plan, const std::function<void(const std::string&)>& log);

// Weighted mean squared error of a net on samples.
double netError(const mkres::NetWeights& net, const NetSamples& samples);

} // namespace train
