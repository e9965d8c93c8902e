#include "engine/recognize/candidate_scores.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace engine {
namespace {

// A 1-2-1 net with the given weights into its hidden units and out of them.
struct SmallNet {
    NeuralNet net;
    SmallNet(float inWeight, float outWeight)
    {
        constructNeuronLayer(&net.InputLayer);
        constructNeuronLayer(&net.HiddenLayer);
        constructNeuronLayer(&net.OutputLayer);
        initNet(&net, 1, 2, 1);
        net.HiddenLayer.inWeights[0] = inWeight;
        net.HiddenLayer.inWeights[1] = inWeight / 2.0f;
        net.OutputLayer.inWeights[0] = outWeight;
        net.OutputLayer.inWeights[1] = outWeight + 1.0f;
    }
    ~SmallNet() { freeNet(&net); }

    float alone(float input)
    {
        setNetInput(&net, 0, input);
        forwardNet(&net);
        return getNetOutput(&net, 0);
    }
};

TEST(CandidateColumns, TakesEveryCandidateInOrderWithItsOwnOutputs)
{
    // Whole groups and a last, smaller one (or none), with two nets of
    // their own inputs; the lanes past a last group's candidates hold inputs
    // above every candidate's.
    SmallNet first(0.5f, 2.0f), second(-0.75f, 3.0f);
    const NeuralNet* nets[2] = {&first.net, &second.net};
    // Inputs that differ from lane to lane and from net to net, so that
    // each output tells its candidate.
    const auto input = [](int32_t g, int32_t k) { return static_cast<float>((k * (7 + g)) % 11) / 10.0f; };
    for (int32_t count : {1, 5, kNetColumns, kNetColumns + 1, 2 * kNetColumns + 7}) {
        SCOPED_TRACE(count);
        std::vector<float> column[2] = {std::vector<float>(kNetColumns), std::vector<float>(kNetColumns)};
        float lanes[2][kNetColumns];
        const auto sample = [&](int32_t waiting) {
            for (int32_t g = 0; g < 2; ++g)
                for (int32_t c = 0; c < kNetColumns; ++c)
                    column[g][static_cast<size_t>(c)] = c < waiting ? lanes[g][c] : 100.0f;
        };
        std::vector<int32_t> taken;
        std::vector<std::array<float, 2>> outputs;
        const auto take = [&](int32_t candidate, const float* output) {
            taken.push_back(candidate);
            outputs.push_back({output[0], output[1]});
        };
        float* columns[2] = {column[0].data(), column[1].data()};
        CandidateColumns<int32_t> scores(nets, columns, 2);
        for (int32_t k = 0; k < count; ++k) {
            for (int32_t g = 0; g < 2; ++g)
                lanes[g][scores.lane()] = input(g, k);
            scores.add(k, sample, take);
        }
        scores.finish(sample, take);
        ASSERT_EQ(taken.size(), static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            const size_t at = static_cast<size_t>(k);
            EXPECT_EQ(taken[at], k);
            EXPECT_EQ(outputs[at][0], first.alone(input(0, k))) << k;
            EXPECT_EQ(outputs[at][1], second.alone(input(1, k))) << k;
        }
    }
}

} // namespace
} // namespace engine
