#include "tools/train/net_training.h"

#include "engine/recognize/neural_net.h"
#include "tests/support/ScratchDirectory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace train {
namespace {

// A net trained on a simple teacher learns it, and the engine's own loader
// and forward pass give the trainer's outputs from its weight file.
TEST(NetTraining, LearnsTheTeacherAndTheEngineAgrees)
{
    constexpr int32_t kInputs = 16;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    NetSamples samples(kInputs);
    std::vector<float> x(kInputs);
    // Teacher: high when the left half is brighter than the right.
    for (int32_t k = 0; k < 3000; ++k) {
        float left = 0, right = 0;
        for (int32_t i = 0; i < kInputs; ++i) {
            x[i] = unit(rng);
            (i < kInputs / 2 ? left : right) += x[i];
        }
        samples.add(x.data(), left > right ? 0.9f : 0.1f);
    }
    NetPlan plan;
    plan.epochs = 30;
    plan.learningRate = 0.01f;
    const mkres::NetWeights net = trainNet(samples, plan, [](const std::string&) {});
    // A net that learned nothing answers 0.5 and errs 0.16 on average.
    EXPECT_LT(netError(net, samples), 0.04);

    const test_support::ScratchDirectory scratch;
    const std::string path = scratch / "net.weights";
    const std::vector<uint8_t> bytes = mkres::encodeNetWeights(net);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    engine::NeuralNet loaded;
    engine::constructNeuronLayer(&loaded.InputLayer);
    engine::constructNeuronLayer(&loaded.HiddenLayer);
    engine::constructNeuronLayer(&loaded.OutputLayer);
    engine::initNet(&loaded, kInputs, 4, 1);
    ASSERT_EQ(engine::loadNetWeights(&loaded, path.c_str()), engine::kNetLoadOk);
    for (int32_t k = 0; k < 20; ++k) {
        for (int32_t i = 0; i < kInputs; ++i) {
            x[i] = unit(rng);
            engine::setNetInput(&loaded, i, x[i]);
        }
        engine::forwardNet(&loaded);
        EXPECT_NEAR(engine::getNetOutput(&loaded, 0), netOutput(net, x.data()), 1e-5f);
    }
    engine::freeNet(&loaded);
}

} // namespace
} // namespace train
