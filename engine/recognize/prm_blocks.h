#pragma once

#include "engine/recognize/stage2_values.h"

namespace engine {

// The point blocks and the contour's extent as FaceData.prm carries them.
struct PrmBlocks {
    bool flag = false;
    float scale = 0.0f;
    float contourBottom = 0.0f;
    float contourTop = 0.0f;
    float blockCounts[kPrmBlockCount] = {};
    float blocks[kPrmBlockCount][kPrmBlockPoints][2] = {};
};

} // namespace engine
