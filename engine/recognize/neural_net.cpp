#include "engine/recognize/neural_net.h"

#include "engine/detect/lanes.h"
#include "engine/detect/random.h"
#include "os/core/Clock.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr float kBiasInput = -1.0f;
// Random output biases are (r mod kBiasLevels) / 100 - 1: multiples of 0.01
// in [-1, 1].
constexpr int32_t kBiasLevels = 201;
constexpr float kBiasScale = 100.0f;

constexpr size_t kWordBytes = 4;

float* allocFloats(int32_t count, float value)
{
    size_t n = count > 0 ? static_cast<size_t>(count) : 1;
    auto* array = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!array)
        throw std::bad_alloc();
    if (value != 0.0f)
        for (size_t i = 0; i < n; ++i)
            array[i] = value;
    return array;
}

// Sets the layer's size and links and allocates its arrays; the layer's
// NumberOfChildNodes and NumberOfParentNodes must be set. The out-weight rows
// share one block.
void allocNeuronLayer(NeuronLayer* layer, int32_t nodes, NeuronLayer* parent, NeuronLayer* child)
{
    layer->NumberOfNodes = nodes;
    layer->parent = parent;
    layer->child = child;
    layer->values = allocFloats(nodes, 0.0f);
    layer->targets = allocFloats(nodes, 0.0f);
    layer->errors = allocFloats(nodes, 0.0f);
    if (child) {
        int32_t childNodes = layer->NumberOfChildNodes;
        auto** rows = static_cast<float**>(std::calloc(static_cast<size_t>(nodes), sizeof(float*)));
        if (!rows)
            throw std::bad_alloc();
        layer->outWeights = rows;
        rows[0] = allocFloats(nodes * childNodes, 0.0f);
        for (int32_t j = 1; j < nodes; ++j)
            rows[j] = rows[0] + j * childNodes;
        layer->biasInputs = allocFloats(childNodes, kBiasInput);
        layer->childBiases = allocFloats(childNodes, 0.0f);
    }
    if (parent)
        layer->inWeights = allocFloats(nodes * layer->NumberOfParentNodes, 0.0f);
}

// Restarts the engine's random sequence at the clock seed and gives every
// child bias a random multiple of 0.01 in [-1, 1].
void randomizeChildBiases(NeuronLayer* layer)
{
    engineSeedFromClock(os::now().unixTime());
    for (int32_t k = 0; k < layer->NumberOfChildNodes; ++k) {
        int32_t level = engineRand() % kBiasLevels;
        if (level < 0)
            level = -level;
        layer->childBiases[k] = static_cast<float>(level) / kBiasScale - 1.0f;
    }
}

void freeNeuronLayer(NeuronLayer* layer)
{
    std::free(layer->values);
    std::free(layer->targets);
    std::free(layer->errors);
    std::free(layer->inWeights);
    if (layer->outWeights)
        std::free(layer->outWeights[0]);
    std::free(layer->outWeights);
    std::free(layer->biasInputs);
    std::free(layer->childBiases);
    layer->values = layer->targets = layer->errors = nullptr;
    layer->inWeights = layer->biasInputs = layer->childBiases = nullptr;
    layer->outWeights = nullptr;
    layer->NumberOfNodes = layer->NumberOfChildNodes = layer->NumberOfParentNodes = 0;
}

float sigmoid(float a)
{
    float s = 1.0f / (std::exp(-a) + 1.0f);
    if (s < kNetOutputMin)
        return kNetOutputMin;
    if (s > kNetOutputMax)
        return kNetOutputMax;
    return s;
}

// The words of a weight file, read front to back.
struct WeightReader {
    const char* path;
    const unsigned char* bytes;
    size_t size;
    size_t offset;
    long long expectedSize; // what the net's sizes demand
};

void reportWrongFile()
{
    std::fputs("File is wrong. Loading Failed.\n", stderr);
}

// Next big-endian word; false (reported) when the file has ended.
bool readWord(WeightReader* reader, uint32_t* word)
{
    if (reader->size - reader->offset < kWordBytes) {
        reportWrongFile();
        std::fprintf(stderr, "Weight file %s ends after %zu bytes, %lld expected\n", reader->path, reader->size,
            reader->expectedSize);
        return false;
    }
    const unsigned char* b = reader->bytes + reader->offset;
    *word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    reader->offset += kWordBytes;
    return true;
}

// Reads one size word and checks it against the net's value; the message
// gives both values in hexadecimal.
bool checkSize(WeightReader* reader, const char* field, int32_t expected)
{
    uint32_t word;
    if (!readWord(reader, &word))
        return false;
    if (static_cast<int32_t>(word) == expected)
        return true;
    reportWrongFile();
    std::fprintf(stderr, "%s %x : %x\n", field, static_cast<unsigned>(expected), word);
    return false;
}

// Reads outer x inner floats stored outer-major into destination[n * outer + o].
// Returns kNetLoadOk or the failure (reported).
int32_t readWeights(WeightReader* reader, float* destination, int32_t outer, int32_t inner)
{
    uint32_t word;
    for (int32_t o = 0; o < outer; ++o) {
        for (int32_t n = 0; n < inner; ++n) {
            if (!readWord(reader, &word))
                return kNetLoadSizeMismatch;
            const float weight = std::bit_cast<float>(word);
            if (!std::isfinite(weight)) {
                reportWrongFile();
                std::fprintf(stderr, "Weight file %s holds a weight that is not a finite number at byte %zu\n",
                    reader->path, reader->offset - kWordBytes);
                return kNetLoadNotFinite;
            }
            destination[static_cast<size_t>(n) * outer + o] = weight;
        }
    }
    return kNetLoadOk;
}

} // namespace

void constructNeuronLayer(NeuronLayer* layer)
{
    *layer = NeuronLayer{};
    layer->firstOption = false;
    layer->factorEnabled = false;
    layer->factor = kNetDefaultFactor;
}

void initNet(NeuralNet* net, int32_t inputs, int32_t hidden, int32_t outputs)
{
    NeuronLayer* in = &net->InputLayer;
    NeuronLayer* hid = &net->HiddenLayer;
    NeuronLayer* out = &net->OutputLayer;
    try {
        in->NumberOfChildNodes = hidden;
        in->NumberOfParentNodes = 0;
        allocNeuronLayer(in, inputs, nullptr, hid);

        hid->NumberOfChildNodes = outputs;
        hid->NumberOfParentNodes = inputs;
        allocNeuronLayer(hid, hidden, in, out);
        randomizeChildBiases(hid);

        out->NumberOfChildNodes = 0;
        out->NumberOfParentNodes = hidden;
        allocNeuronLayer(out, outputs, hid, nullptr);
    } catch (const std::bad_alloc&) {
        freeNet(net);
        throw;
    }
}

void setNetRate(NeuralNet* net, float rate)
{
    net->InputLayer.rate = net->HiddenLayer.rate = net->OutputLayer.rate = rate;
}

void setNetFactor(NeuralNet* net, bool enabled, float factor)
{
    for (NeuronLayer* layer : {&net->InputLayer, &net->HiddenLayer, &net->OutputLayer}) {
        layer->factorEnabled = enabled;
        layer->factor = factor;
    }
}

void setNetInput(NeuralNet* net, int32_t index, float value)
{
    if (index >= 0 && index < net->InputLayer.NumberOfNodes)
        net->InputLayer.values[index] = value;
}

void setNetTarget(NeuralNet* net, int32_t index, float value)
{
    if (index >= 0 && index < net->OutputLayer.NumberOfNodes)
        net->OutputLayer.targets[index] = value;
}

namespace {

// Four weight rows w0..w3 at inputs i..i+3 read as a 4 x 4 block and turned:
// columns[c] holds the four rows' weights of input i + c, one row a lane.
[[gnu::always_inline]] inline void weightColumns(
    const float* w0, const float* w1, const float* w2, const float* w3, int32_t i, Floats4 columns[kLaneCount])
{
    const Floats4 r0 = loadFloats4(w0 + i), r1 = loadFloats4(w1 + i);
    const Floats4 r2 = loadFloats4(w2 + i), r3 = loadFloats4(w3 + i);
    const Floats4 lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const Floats4 hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const Floats4 lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Floats4 hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    columns[0] = __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5);
    columns[1] = __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7);
    columns[2] = __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5);
    columns[3] = __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7);
}

// The weight rows of hidden units j..j+3 and the four bias terms their sums
// start from.
struct HiddenBlock {
    int32_t inputs;
    const float* w0;
    const float* w1;
    const float* w2;
    const float* w3;
    Floats4 bias;
};

[[gnu::always_inline]] inline HiddenBlock hiddenBlock(const NeuralNet* net, int32_t j)
{
    const NeuronLayer& in = net->InputLayer;
    const int32_t nIn = in.NumberOfNodes;
    const float* w0 = net->HiddenLayer.inWeights + static_cast<size_t>(j) * nIn;
    const Floats4 bias = {in.childBiases[j] * in.biasInputs[j], in.childBiases[j + 1] * in.biasInputs[j + 1],
        in.childBiases[j + 2] * in.biasInputs[j + 2], in.childBiases[j + 3] * in.biasInputs[j + 3]};
    return {nIn, w0, w0 + nIn, w0 + 2 * static_cast<size_t>(nIn), w0 + 3 * static_cast<size_t>(nIn), bias};
}

} // namespace

void forwardNet(NeuralNet* net)
{
    const NeuronLayer& in = net->InputLayer;
    NeuronLayer& hid = net->HiddenLayer;
    NeuronLayer& out = net->OutputLayer;
    const int32_t nIn = in.NumberOfNodes;
    const int32_t nHid = hid.NumberOfNodes;
    if (out.NumberOfNodes == 0)
        return;

    // Four hidden units a pass, one per lane: every unit's sum still runs
    // over the inputs in order, so the result is the same to the bit as one
    // unit at a time. Four inputs' weights of the four units are read as a
    // 4 x 4 block and turned so that each input's four weights share a
    // vector.
    const float* x = in.values;
    int32_t j = 0;
    for (; j + kLaneCount <= nHid; j += kLaneCount) {
        const float* w0 = hid.inWeights + static_cast<size_t>(j) * nIn;
        const float* w1 = w0 + nIn;
        const float* w2 = w1 + nIn;
        const float* w3 = w2 + nIn;
        Floats4 a = {in.childBiases[j] * in.biasInputs[j], in.childBiases[j + 1] * in.biasInputs[j + 1],
            in.childBiases[j + 2] * in.biasInputs[j + 2], in.childBiases[j + 3] * in.biasInputs[j + 3]};
        int32_t i = 0;
        for (; i + kLaneCount <= nIn; i += kLaneCount) {
            Floats4 c[kLaneCount];
            weightColumns(w0, w1, w2, w3, i, c);
            const Floats4 v = loadFloats4(x + i);
            a += c[0] * v[0];
            a += c[1] * v[1];
            a += c[2] * v[2];
            a += c[3] * v[3];
        }
        for (; i < nIn; ++i)
            a += Floats4{w0[i], w1[i], w2[i], w3[i]} * x[i];
        for (int32_t k = 0; k < kLaneCount; ++k)
            hid.values[j + k] = sigmoid(a[k]);
    }
    for (; j < nHid; ++j) {
        const float* w = hid.inWeights + static_cast<size_t>(j) * nIn;
        float a = in.childBiases[j] * in.biasInputs[j];
        for (int32_t i = 0; i < nIn; ++i)
            a += w[i] * x[i];
        hid.values[j] = sigmoid(a);
    }
    for (int32_t k = 0; k < out.NumberOfNodes; ++k) {
        const float* v = out.inWeights + static_cast<size_t>(k) * nHid;
        float s = hid.childBiases[k] * hid.biasInputs[k];
        for (int32_t j = 0; j < nHid; ++j)
            s += hid.values[j] * v[j];
        out.values[k] = sigmoid(s);
    }
}

namespace {
namespace netLanes4 {

// Hidden units j..j+3 of kCount samples: sums[c] gets sample c's four sums,
// each the bias term and then every input's term in input order. The
// weights of four inputs are read as a 4 x 4 block and turned once for all
// the samples, so that each input's four weights share a vector; the
// samples' sums are independent chains that run side by side.
struct HiddenSums {
    template<int32_t kCount>
    [[gnu::always_inline]] static void run(
        const NeuralNet* net, int32_t j, const float* const* x, Floats4 sums[kCount]);
};

template<int32_t kCount>
[[gnu::always_inline]] inline void HiddenSums::run(
    const NeuralNet* net, int32_t j, const float* const* x, Floats4 sums[kCount])
{
    const auto [nIn, w0, w1, w2, w3, bias] = hiddenBlock(net, j);
    Floats4 a[kCount];
#pragma GCC unroll 16
    for (int32_t c = 0; c < kCount; ++c)
        a[c] = bias;
    int32_t i = 0;
    for (; i + kLaneCount <= nIn; i += kLaneCount) {
        Floats4 columns[kLaneCount];
        weightColumns(w0, w1, w2, w3, i, columns);
#pragma GCC unroll 4
        for (int32_t t = 0; t < kLaneCount; ++t) {
#pragma GCC unroll 16
            for (int32_t c = 0; c < kCount; ++c)
                a[c] += columns[t] * x[c][i + t];
        }
    }
    for (; i < nIn; ++i) {
        const Floats4 column = {w0[i], w1[i], w2[i], w3[i]};
#pragma GCC unroll 16
        for (int32_t c = 0; c < kCount; ++c)
            a[c] += column * x[c][i];
    }
#pragma GCC unroll 16
    for (int32_t c = 0; c < kCount; ++c)
        sums[c] = a[c];
}

// Eight chains fill the sixteen vector registers with the weight block.
constexpr int32_t kSamplesAtOnce = 8;

#include "engine/recognize/net_batch_lanes.h"

using ColumnFloats = Floats4;
constexpr int32_t kColumnLanes = kLaneCount;

#include "engine/recognize/net_column_lanes.h"

} // namespace netLanes4
} // namespace

#if VESPERINE_WIDE_LANES
VESPERINE_TARGET_AVX2_BEGIN
namespace {
namespace netLanes8 {

using Floats8 = float __attribute__((vector_size(32)));

constexpr int32_t kSpread = 2;
using SpreadFloats = Floats8;

#include "engine/recognize/net_spread_sums.h"

// Sixteen samples are eight pairs: eight chains of vectors.
constexpr int32_t kSamplesAtOnce = 16;

#include "engine/recognize/net_batch_lanes.h"

using ColumnFloats = Floats8;
constexpr int32_t kColumnLanes = 8;

#include "engine/recognize/net_column_lanes.h"

} // namespace netLanes8
} // namespace
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace {
namespace netLanes16 {

using Floats16 = float __attribute__((vector_size(64)));

constexpr int32_t kSpread = 4;
using SpreadFloats = Floats16;

#include "engine/recognize/net_spread_sums.h"

// Sixteen samples are four quads: four chains of vectors.
constexpr int32_t kSamplesAtOnce = 16;

#include "engine/recognize/net_batch_lanes.h"

using ColumnFloats = Floats16;
constexpr int32_t kColumnLanes = 16;

#include "engine/recognize/net_column_lanes.h"

} // namespace netLanes16
} // namespace
VESPERINE_TARGET_END
#endif

void forwardNetBatch(const NeuralNet* net, const float* const* inputs, int32_t count, float* outputs)
{
    if (net->OutputLayer.NumberOfNodes == 0) {
        std::fill(outputs, outputs + count, kNetInvalidOutput);
        return;
    }
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case 16:
        netLanes16::forwardBatch(net, inputs, count, outputs);
        return;
    case 8:
        netLanes8::forwardBatch(net, inputs, count, outputs);
        return;
    default:
        break;
    }
#endif
    netLanes4::forwardBatch(net, inputs, count, outputs);
}

void forwardNetColumns(const NeuralNet* net, const float* inputs, float outputs[kNetColumns])
{
    if (net->OutputLayer.NumberOfNodes == 0) {
        std::fill(outputs, outputs + kNetColumns, kNetInvalidOutput);
        return;
    }
#if VESPERINE_WIDE_LANES
    switch (laneWidth()) {
    case 16:
        netLanes16::forwardColumns(net, inputs, outputs);
        return;
    case 8:
        netLanes8::forwardColumns(net, inputs, outputs);
        return;
    default:
        break;
    }
#endif
    netLanes4::forwardColumns(net, inputs, outputs);
}

float getNetOutput(const NeuralNet* net, int32_t index)
{
    if (index >= 0 && index < net->OutputLayer.NumberOfNodes)
        return net->OutputLayer.values[index];
    std::fputs("Error !! invalid Neuron Number\n", stderr);
    return kNetInvalidOutput;
}

int32_t loadNetWeights(NeuralNet* net, const char* path)
{
    const std::optional<os::Bytes> file = os::readFile(path);
    if (!file)
        return kNetLoadCannotOpen;
    const os::Bytes& bytes = *file;

    NeuronLayer& in = net->InputLayer;
    NeuronLayer& hid = net->HiddenLayer;
    NeuronLayer& out = net->OutputLayer;
    const long long nIn = in.NumberOfNodes;
    const long long nHid = in.NumberOfChildNodes;
    const long long nOut = hid.NumberOfChildNodes;
    WeightReader reader{path, bytes.data(), bytes.size(), 0,
        static_cast<long long>(kWordBytes) * (4 + nIn * nHid + nHid + nHid * nOut + nOut)};

    int32_t result = kNetLoadOk;
    const auto weights = [&](float* destination, int32_t outer, int32_t inner) {
        result = readWeights(&reader, destination, outer, inner);
        return result == kNetLoadOk;
    };
    bool loaded = checkSize(&reader, "InputLayer NumberOfNodes", in.NumberOfNodes) &&
        checkSize(&reader, "InputLayer NumberOfChildNodes", in.NumberOfChildNodes) &&
        weights(hid.inWeights, in.NumberOfNodes, in.NumberOfChildNodes) &&
        weights(in.childBiases, 1, in.NumberOfChildNodes) &&
        checkSize(&reader, "HiddenLayer NumberOfNodes", hid.NumberOfNodes) &&
        checkSize(&reader, "HiddenLayer NumberOfChildNodes", hid.NumberOfChildNodes) &&
        weights(out.inWeights, hid.NumberOfNodes, hid.NumberOfChildNodes) &&
        weights(hid.childBiases, 1, hid.NumberOfChildNodes);
    if (loaded)
        return kNetLoadOk;
    return result != kNetLoadOk ? result : kNetLoadSizeMismatch;
}

void freeNet(NeuralNet* net)
{
    freeNeuronLayer(&net->InputLayer);
    freeNeuronLayer(&net->HiddenLayer);
    freeNeuronLayer(&net->OutputLayer);
}

} // namespace engine
