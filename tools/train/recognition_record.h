#pragma once

#include "engine/recognize/recognition_state.h"

// The recognition record the trainers run the engine's stages on: one for
// the trainer program, made on first use. Like the engine, it serves one
// stage run at a time.
namespace train {

engine::RecognitionState& trainingRecord();

} // namespace train
