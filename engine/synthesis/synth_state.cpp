#include "engine/synthesis/synth_state.h"

namespace engine {

void releaseSynthBuffers(SynthState& state)
{
    state.modelImage = {};
    state.textureImage = {};
    for (PointSlot& slot : state.pointTable)
        slot = {};
    state.contourPoints = {};
    state.contourCount = 0;
    state.pointsReady = false;
    for (std::vector<uint8_t>* plane : {&state.backgroundMask, &state.depthMap, &state.eyeMask, &state.mouthMask,
             &state.faceAlpha, &state.eyelidAlpha, &state.torsoMap, &state.lipMask})
        *plane = {};
    state.faceColour = {};
    state.eyelidColour = {};
    state.lipColour = {};
}

} // namespace engine
