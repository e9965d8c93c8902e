#pragma once

// The package writer: the last step of a synthesis.

#include "engine/synthesis/synth_state.h"

#include <cstdint>
#include <string>

namespace engine {

// Builds the face textures, the face model record and the face package at
// state.outputPath from what synthOnlyMain left in `state`, and releases the
// run's buffers (releaseSynthBuffers) at its end.
// requires: prepareSynthesis succeeded on `state`.
// ensures: 0 when the package is written; otherwise a nonzero value with
//   `error` set.
int32_t writeFacePackage(SynthState& state, std::string& error);

} // namespace engine
