#include "engine/recognize/candidate_scores.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// A 1-2-1 net whose output rises with its one input.
struct RisingNet {
    NeuralNet net;
    RisingNet()
    {
        constructNeuronLayer(&net.InputLayer);
        constructNeuronLayer(&net.HiddenLayer);
        constructNeuronLayer(&net.OutputLayer);
        initNet(&net, 1, 2, 1);
        net.HiddenLayer.inWeights[0] = 0.5f;
        net.HiddenLayer.inWeights[1] = 0.25f;
        net.OutputLayer.inWeights[0] = 2.0f;
        net.OutputLayer.inWeights[1] = 3.0f;
    }
    ~RisingNet() { freeNet(&net); }

    float alone(float input)
    {
        setNetInput(&net, 0, input);
        forwardNet(&net);
        return getNetOutput(&net, 0);
    }
};

TEST(CandidateColumns, TakesEveryCandidateInOrderWithItsOwnOutput)
{
    // Whole groups and a last, smaller one (or none); the lanes past a
    // last group's candidates hold an input above every candidate's.
    RisingNet rising;
    for (int32_t count : {1, 5, kNetColumns, kNetColumns + 1, 2 * kNetColumns + 7}) {
        SCOPED_TRACE(count);
        std::vector<float> column(kNetColumns);
        float lanes[kNetColumns];
        const auto sample = [&](int32_t waiting, float* columns) {
            for (int32_t c = 0; c < kNetColumns; ++c)
                columns[c] = c < waiting ? lanes[c] : 100.0f;
        };
        std::vector<int32_t> taken;
        std::vector<float> outputs;
        const auto take = [&](int32_t candidate, float output) {
            taken.push_back(candidate);
            outputs.push_back(output);
        };
        CandidateColumns<int32_t> scores(&rising.net, column.data());
        // Inputs that differ from lane to lane, so that each output tells
        // its candidate.
        const auto input = [](int32_t k) { return static_cast<float>((k * 7) % 11) / 10.0f; };
        for (int32_t k = 0; k < count; ++k) {
            lanes[scores.lane()] = input(k);
            scores.add(k, sample, take);
        }
        scores.finish(sample, take);
        ASSERT_EQ(taken.size(), static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_EQ(taken[static_cast<size_t>(k)], k);
            EXPECT_EQ(outputs[static_cast<size_t>(k)], rising.alone(input(k))) << k;
        }
    }
}

} // namespace
} // namespace engine
