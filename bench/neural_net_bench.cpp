// The recognition nets' scoring of sixteen candidates a call, at each lane
// width the machine has: forwardNetBatch on a net of the jaw search's size
// (1152 inputs, four hidden units, one output) with random weights.
#include "engine/detect/lanes.h"
#include "engine/recognize/neural_net.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void BM_ForwardNetBatch(benchmark::State& state)
{
    const auto width = static_cast<int32_t>(state.range(0));
    engine::limitLaneWidth(width);
    if (engine::laneWidth() != width) {
        engine::limitLaneWidth(16);
        state.SkipWithError("this machine lacks the lanes");
        return;
    }
    constexpr int32_t kInputs = 1152, kHidden = 4;
    engine::NeuralNet net;
    engine::constructNeuronLayer(&net.InputLayer);
    engine::constructNeuronLayer(&net.HiddenLayer);
    engine::constructNeuronLayer(&net.OutputLayer);
    engine::initNet(&net, kInputs, kHidden, 1);
    std::mt19937 random(16);
    std::uniform_real_distribution<float> weight(-0.1f, 0.1f), input(0.0f, 1.0f);
    for (int32_t k = 0; k < kInputs * kHidden; ++k)
        net.HiddenLayer.inWeights[k] = weight(random);
    for (int32_t k = 0; k < kHidden; ++k)
        net.OutputLayer.inWeights[k] = weight(random);
    std::vector<float> samples[engine::kNetBatchSize];
    const float* inputs[engine::kNetBatchSize];
    for (int32_t c = 0; c < engine::kNetBatchSize; ++c) {
        for (int32_t i = 0; i < kInputs; ++i)
            samples[c].push_back(input(random));
        inputs[c] = samples[c].data();
    }
    float outputs[engine::kNetBatchSize];
    for (auto _ : state) {
        engine::forwardNetBatch(&net, inputs, engine::kNetBatchSize, outputs);
        benchmark::DoNotOptimize(outputs);
    }
    state.SetItemsProcessed(state.iterations() * engine::kNetBatchSize);
    engine::freeNet(&net);
    engine::limitLaneWidth(16);
}
BENCHMARK(BM_ForwardNetBatch)->Arg(4)->Arg(8)->Arg(16);

} // namespace
