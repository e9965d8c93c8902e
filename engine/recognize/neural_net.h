#pragma once

#include <cstdint>

// Three-layer perceptrons with sigmoid units and their weight files.
//
// Every learned decision of the recognition stages (is this patch a mouth, a
// brow, an eye corner, a jaw point) is taken by a small fully connected net:
// an input layer, one hidden layer and an output layer. The weights come from
// big-endian binary files among the recognition data; nothing here trains.
//
// A net is used for one stage: initNet, then (for the groups that set them)
// setNetRate and setNetFactor, then loadNetWeights, then per sample
// setNetInput calls, forwardNet and getNetOutput, and freeNet at the end of
// the stage. A stage whose loadNetWeights does not return kNetLoadOk must
// fail instead of evaluating the net.
//
// Weight file: 32-bit big-endian words, floats as IEEE 754 single precision
// taken bit for bit, no header:
//   int32 inputs, int32 hidden,
//   float input-to-hidden weights (for each input i, for each hidden unit j),
//   float hidden biases (hidden),
//   int32 hidden, int32 outputs,
//   float hidden-to-output weights (for each hidden j, for each output k),
//   float output biases (outputs).
// A 4096-4-1 net's file is 65,588 bytes, a 1024-4-1 net's 16,436. Anything
// after the last item is not read.
namespace engine {

// Results of loadNetWeights.
constexpr int32_t kNetLoadOk = 0;
constexpr int32_t kNetLoadCannotOpen = 2;
constexpr int32_t kNetLoadSizeMismatch = 3;
constexpr int32_t kNetLoadNotFinite = 4;

// getNetOutput's answer for an index outside the output layer.
constexpr float kNetInvalidOutput = -1000000.0f;

// Outputs of every unit are kept inside [kNetOutputMin, kNetOutputMax].
constexpr float kNetOutputMin = 0.000001f;
constexpr float kNetOutputMax = 0.999999f;

// Training settings the recognition stages store (nothing reads them).
constexpr float kNetDefaultFactor = 0.9f;
constexpr float kNetStageRate = 0.0001f;

// One layer. All arrays are on the C heap and owned by the layer; null when
// the layer has no such array (or is not allocated).
struct NeuronLayer {
    int32_t NumberOfNodes;
    int32_t NumberOfChildNodes;  // units in the next layer, 0 for the output layer
    int32_t NumberOfParentNodes; // units in the previous layer, 0 for the input layer
    // With a parent: NumberOfNodes x NumberOfParentNodes, the weight from
    // parent unit k into unit j at j * NumberOfParentNodes + k.
    float* inWeights;
    // With a child: one row of NumberOfChildNodes per unit; not used by the
    // evaluation.
    float** outWeights;
    float* values;  // inputs (input layer), activations (hidden), outputs (output layer)
    float* targets; // desired outputs, stored by setNetTarget, never read
    float* errors;  // never used
    // With a child: the bias of each unit of the child layer, and the
    // constant input (-1) that multiplies it.
    float* childBiases;
    float* biasInputs;
    float rate;
    bool firstOption;
    bool factorEnabled;
    float factor;
    NeuronLayer* parent;
    NeuronLayer* child;
};

struct NeuralNet {
    NeuronLayer InputLayer;
    NeuronLayer HiddenLayer;
    NeuronLayer OutputLayer;
};

// Puts a layer in its unallocated state: no arrays, no links, sizes 0,
// firstOption and factorEnabled false, factor 0.9.
void constructNeuronLayer(NeuronLayer* layer);

// Sets the three layers' sizes and links and allocates their arrays.
// requires: the net is constructed or freed; inputs, hidden, outputs >= 1.
// ensures: every weight, value, target and error is 0, every bias input -1,
//   the hidden biases 0, and the output biases random multiples of 0.01 in
//   [-1, 1] drawn after engineSeedFromClock() (so the engine's random
//   sequence restarts at the clock seed, or at the seed a test fixed).
// Throws std::bad_alloc when memory runs out.
void initNet(NeuralNet* net, int32_t inputs, int32_t hidden, int32_t outputs);

// Stores the rate in all three layers.
void setNetRate(NeuralNet* net, float rate);

// Stores factorEnabled and factor in all three layers.
void setNetFactor(NeuralNet* net, bool enabled, float factor);

// Input `index` := value; indices outside the input layer are ignored.
void setNetInput(NeuralNet* net, int32_t index, float value);

// Target `index` of the output layer := value; indices outside are ignored.
void setNetTarget(NeuralNet* net, int32_t index, float value);

// Computes the outputs from the inputs, in single precision:
// hidden j = s(sum_i w_ji x_i - bias_j), output k = s(sum_j v_kj h_j - bias_k)
// with s(a) = 1 / (exp(-a) + 1) kept inside [kNetOutputMin, kNetOutputMax].
// Allocates nothing.
void forwardNet(NeuralNet* net);

// Samples forwardNetBatch scores together at most.
constexpr int32_t kNetBatchSize = 16;

// Output 0 of the net for each of `count` samples, inputs[c] holding sample
// c's value of every input: the same bits forwardNet and getNetOutput give
// one sample at a time, since each sample's sums still run over the inputs
// in order; the samples' sums run side by side instead of one after the
// other. Reads the net only (its values stay as they were) and allocates
// nothing; kNetInvalidOutput for every sample of a net without outputs.
// requires: 0 <= count <= kNetBatchSize, each inputs[c] holds the net's
//   number of inputs.
void forwardNetBatch(const NeuralNet* net, const float* const* inputs, int32_t count, float* outputs);

// Samples forwardNetColumns scores together.
constexpr int32_t kNetColumns = 16;

// forwardNetBatch for kNetColumns samples whose inputs are stored input by
// input: sample c's input i at inputs[i * kNetColumns + c]. Each of a
// unit's weights then multiplies a row of samples at once, and every
// output has the bits forwardNet gives. Reads the net only.
// requires: inputs holds kNetColumns values for every input of the net.
void forwardNetColumns(const NeuralNet* net, const float* inputs, float outputs[kNetColumns]);

// Output `index`; for an index outside the output layer writes
// "Error !! invalid Neuron Number" to standard error and returns
// kNetInvalidOutput.
float getNetOutput(const NeuralNet* net, int32_t index);

// Reads the weight file at `path` into an initialised net.
// returns: kNetLoadOk; kNetLoadCannotOpen, silently, when the file cannot be
//   opened or read; kNetLoadSizeMismatch when a size word differs from the
//   net's (message "File is wrong. Loading Failed." and "<Layer> <Field>
//   <net's value> : <file's value>" with both values in hexadecimal) or the
//   file ends before the last item (message naming the lengths);
//   kNetLoadNotFinite when a weight or bias is NaN or infinite (message
//   naming the word), which no trained net holds and which would make every
//   output NaN. The items read before a failing check stay in place.
//   Standard error keeps its number format.
[[nodiscard]] int32_t loadNetWeights(NeuralNet* net, const char* path);

// Frees the three layers' arrays and clears their pointers and sizes, so a
// second freeNet does nothing and a freed net answers like an empty one
// (no inputs, no outputs) until initNet allocates it again.
void freeNet(NeuralNet* net);

} // namespace engine
