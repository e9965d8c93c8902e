#pragma once

#include "engine/recognize/recognition_state.h"

// The recognition record the engine's tests work on: one for the whole test
// program, made on first use. The fixtures put it back to a fresh record
// before and after each test.
namespace engine {

inline RecognitionState& testRecord()
{
    static const RecognitionStateOwner record = makeRecognitionState();
    return *record;
}

// Tolerance of the tests' comparisons of the stages' float results.
constexpr float kTolerance = 1e-5f;

} // namespace engine
