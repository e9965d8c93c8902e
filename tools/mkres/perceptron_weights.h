#pragma once

// Weight files of the recognition perceptrons (n inputs, 4 hidden units, one
// output), one file per net, in the four groups named after their
// directories: MouOrg (mouth), BowOrg (brows), EyeOrg (eye points and
// outline), AgoOrg2 (jaw line).
//
// Until the project trains them, the other nets are set by hand: where the
// sampling pattern of a net makes clear what it judges, hidden unit 0 is a
// contrast detector (the mean of the samples that should be bright minus the
// mean of those that should be dark) and the output rises with that
// contrast; a net whose meaning the pattern does not show has all weights 0
// and answers 0.5 everywhere. The choice for every net is documented beside
// its recipe in perceptron_weights.cpp.

#include <array>
#include <cstdint>
#include <vector>

namespace mkres {

constexpr int32_t kHiddenUnits = 4;

struct NetWeights {
    int32_t inputs = 0;
    std::vector<float> inputToHidden; // weight from input i into hidden j at j x inputs + i
    std::array<float, kHiddenUnits> hiddenBiases{};
    std::array<float, kHiddenUnits> hiddenToOutput{};
    float outputBias = 0;
};

// Role of one input sample in a contrast detector.
enum SampleRole : int8_t { kIgnored = 0, kBright = 1, kDark = -1 };

// All weights and biases 0.
NetWeights zeroNet(int32_t inputs);

// Hidden unit 0 computes 20 (mean bright - mean dark - 0.05) from the inputs
// (gray values / 255), the output unit 8 h0 - 4; the other hidden units have
// zero weights. So the output rises from about 0.02 at a contrast of -0.3
// over 0.14 without contrast to 0.98 at +0.3.
// requires: at least one bright and one dark sample.
NetWeights contrastNet(const std::vector<SampleRole>& roles);

// The weight file: every item a 32-bit big-endian word (floats bit for
// bit): inputs, hidden units, input-to-hidden weights (input outer, hidden
// unit inner), hidden biases, hidden units, outputs, hidden-to-output
// weights, output bias. 4 x (4 n + 13) bytes.
std::vector<uint8_t> encodeNetWeights(const NetWeights& net);

// The EyeOrg nets trained from the labelled eye points (tools/train,
// committed under resources/engine), by index in eyeOrgNetIds: the corner
// nets and the lid-point nets.
constexpr std::array<int32_t, 17> kTrainedEyeOrgNets = {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

// The AgoOrg2 nets trained from the labelled jaws (tools/train), by index in
// agoOrg2NetIds: the three chin nets and the two jaw-side nets.
constexpr std::array<int32_t, 5> kTrainedAgoOrg2Nets = {0, 1, 2, 4, 5};

// The nets made here, in the order of their weight paths (data_paths.h).
// The mouth nets (mmode32, mmode33), the brow nets (bmode23, bmode24), the
// EyeOrg nets of kTrainedEyeOrgNets and the AgoOrg2 nets of
// kTrainedAgoOrg2Nets are trained (tools/train) and
// committed under resources/engine; their recipes here are what the bundle
// held before, kept as the baseline the trainer measures against.
NetWeights bowOrgSelectorNet();       // bmode20
NetWeights eyeOrgNet(int32_t index);  // 0 .. 21: mode0 .. mode54
NetWeights agoOrg2Net(int32_t index); // 0 .. 6: hmode0, 10, 11, 5, 6, 7, 8

} // namespace mkres
