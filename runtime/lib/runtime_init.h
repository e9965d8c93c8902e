// The face runtime's one-time initialisation: it builds the deformation grid
// and the blink curves, so it sits above the modules that own them while
// runtime_core stays below every module of the runtime.
#pragma once

#include "runtime/lib/runtime_core.h"

namespace runtime {

// One-time initialisation, before any face exists.
// Requires: no face alive (every face's per-vertex arrays are sized by the grid).
// Ensures: runtimeErrorCode cleared, `context` kept, the grid built from
// `spec` (null: 48 x 48, flag 1) and the blink curves built; 1. A spec with
// columns or rows outside 20..80 gives 0 with error 1 and leaves the previous
// grid in place.
int zuInit(RenderContext* context, const GridSpec* spec);

} // namespace runtime
