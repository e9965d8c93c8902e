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
}

} // namespace engine
