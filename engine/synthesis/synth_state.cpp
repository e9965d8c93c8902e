/*
 * Empties a run's images, points and maps, and lends out one zeroed work buffer that this emptying
 * leaves alone.
 */
#include "engine/synthesis/synth_state.h"

#include <algorithm>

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
    for (std::vector<uint8_t>* plane :
        {&state.maps.backgroundMask, &state.maps.depthMap, &state.maps.eyeMask, &state.maps.mouthMask,
            &state.maps.faceAlpha, &state.maps.eyelidAlpha, &state.maps.torsoMap, &state.maps.lipMask})
        *plane = {};
    state.maps.faceColour = {};
    state.maps.eyelidColour = {};
    state.maps.lipColour = {};
}

// Each call zeroes the same buffer and may move it, so an earlier pointer's contents are lost.
uint8_t* clearedScratch(SynthState& state, size_t bytes)
{
    // The size never shrinks: asking for 100 bytes after 400 clears all 400.
    state.scratch.assign(std::max(bytes, state.scratch.size()), 0);
    return state.scratch.data();
}

} // namespace engine
