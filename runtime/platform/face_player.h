// The face player's process-wide objects: the one render context the runtime
// draws with and the face on screen. The animation glue (item textures and
// layers, the director) acts on `currentFace`.
#pragma once

#include "runtime/lib/face_model.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

// Zeroed at start: no view rotation or translation.
extern RenderContext renderContext;

// The face on screen, or null.
extern FaceModel* currentFace;

} // namespace runtime
