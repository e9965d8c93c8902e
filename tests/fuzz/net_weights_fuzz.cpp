// Perceptron weight files: the net takes the sizes the file's own size words
// announce (within small bounds), so the fuzzer reaches the weights; a
// loaded net holds only finite weights and evaluates.
#include "engine/detect/random.h"
#include "engine/recognize/neural_net.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

namespace {

constexpr int32_t kMaxInputs = 4096;
constexpr int32_t kMaxUnits = 64;

int32_t wordAt(const uint8_t* data, size_t size, size_t index, int32_t fallback, int32_t limit)
{
    if (size < 4 * (index + 1))
        return fallback;
    const uint8_t* p = data + 4 * index;
    const int32_t value =
        static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
    return value >= 1 && value <= limit ? value : fallback;
}

bool finite(const float* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::engineFixClockSeed(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int32_t inputs = wordAt(data, size, 0, 3, kMaxInputs);
    const int32_t hidden = wordAt(data, size, 1, 2, kMaxUnits);
    // The output count follows the first layer's weights and the second
    // size word.
    const int32_t outputs = wordAt(data, size, 2 + size_t(inputs) * hidden + hidden + 1, 1, kMaxUnits);
    const std::filesystem::path path = fuzz::scratchDirectory() / "net.bin";
    fuzz::writeFile(path, data, size);

    engine::NeuralNet net;
    engine::constructNeuronLayer(&net.InputLayer);
    engine::constructNeuronLayer(&net.HiddenLayer);
    engine::constructNeuronLayer(&net.OutputLayer);
    engine::initNet(&net, inputs, hidden, outputs);
    if (engine::loadNetWeights(&net, path.c_str()) == engine::kNetLoadOk) {
        fuzz::check(finite(net.HiddenLayer.inWeights, int64_t(inputs) * hidden) &&
                finite(net.InputLayer.childBiases, hidden) &&
                finite(net.OutputLayer.inWeights, int64_t(hidden) * outputs) &&
                finite(net.HiddenLayer.childBiases, outputs),
            "a loaded net holds a weight that is not finite");
        for (int32_t i = 0; i < inputs; ++i)
            engine::setNetInput(&net, i, float(i % 7) / 7.0f);
        engine::forwardNet(&net);
        for (int32_t k = 0; k < outputs; ++k)
            engine::getNetOutput(&net, k);
    }
    engine::freeNet(&net);
    return 0;
}
