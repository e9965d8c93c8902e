#pragma once

#include <cstdint>

namespace engine {

// Sample grids of the stage-1 nets.
constexpr int32_t kMouthGridSide = 64;
constexpr int32_t kBrowPatchSide = 32;

// Sample positions of the stage-1 nets, (x, y) in pixels of the sampled
// pyramid level, row-major.
struct Stage1Grids {
    float mouthA[kMouthGridSide][kMouthGridSide][2] = {};
    float mouthB[kMouthGridSide][kMouthGridSide][2] = {};
    float browFace[kMouthGridSide][kMouthGridSide][2] = {};
    float browPatch[kBrowPatchSide][kBrowPatchSide][2] = {};
};

} // namespace engine
