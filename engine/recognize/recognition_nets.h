#pragma once

#include "engine/detect/engine_paths.h"
#include "engine/recognize/neural_net.h"

#include <cstdint>

namespace engine {

constexpr int32_t kMouOrgNetCount = 2;
constexpr int32_t kBowOrgNetCount = 3;

// The perceptrons of stages 1 and 2 (the EyeOrg nets are in EyeFitRecord):
// the mouth nets, the brow nets and the jaw-line nets. Their layers are
// constructed with the record that holds them (constructRecognitionNets).
struct RecognitionNets {
    NeuralNet mouOrg[kMouOrgNetCount];
    NeuralNet bowOrg[kBowOrgNetCount];
    NeuralNet agoOrg2[kAgoOrg2NetCount];
};

} // namespace engine
