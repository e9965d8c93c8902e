// The face's pose as the automatic movement (face_movement.h) and the
// director leave it each frame and the drawing reads it: the head's turn and
// place, where the eyes look and how far the lids are closed.
#pragma once

#include <cstdint>

namespace runtime {

// One automatic head-angle channel: eases from `from` to `to` over `durationMs`.
struct WanderChannel {
    int32_t enabled;
    int32_t elapsedMs;
    uint32_t startMs;
    int32_t durationMs;
    float value; // current angle in degrees
    float from;
    float to;
    float amplitude;
    float durationFactor;
    int32_t easeKind;
};

struct BlinkGenerator {
    int32_t enabled;
    int32_t elapsedMs;
    uint32_t startMs;
    int32_t intervalMs;
    float intervalFactor;
    int32_t kindWeights[3];
    float strength;
    int32_t kind; // 0 quick blink, 1 squint, 2 double blink
    float samples[4];
    float sampleWeights[4];
};

struct EyeSaccade {
    int32_t enabled;
    int32_t elapsedMs;
    uint32_t startMs;
    int32_t intervalMs;
    float x;
    float shownX;
    float y;
    float xRange;
    float yRange;
    float intervalFactor;
};

// State of the automatic movement (blinks, saccades, head wander, breathing
// oscillators); zero at creation, given its starting values when the face is
// prepared.
struct FaceMovementState {
    uint32_t lastUpdateMs;
    WanderChannel headChannel[3]; // x, y, z
    BlinkGenerator blink;
    EyeSaccade saccade;
    int32_t oscillatorsEnabled;
    int32_t oscillator4DrivesExpression4;
    float oscPhase[32]; // degrees
    float oscOutput[32];
    float phaseDivisorRest; // phases 1 to 6
    float phaseDivisor0;    // phase 0
    float oscGain[32];
};

struct EyeLookTarget {
    float x;
    float y;
    float z;
};

// Blink-curve samples of one eye over the last frame and their draw weights.
struct EyelidCurve {
    float samples[4];
    float weights[4];
};

struct FaceMotion {
    float idleHeadBlend; // weight of the automatic head movement; 0: not applied
    float headMovementGain[3];
    FaceMovementState movement;
    EyeLookTarget eyeLook[2]; // ZU_SIDE_RIGHT, ZU_SIDE_LEFT
    float headRotation[3];    // degrees about x, y, z
    float headPosition[3];
    EyelidCurve eyelidCurves[2];
    float eyelidClosure[2];

    // A new face's values: still, the automatic head movement applied in
    // full on every axis.
    void reset();
};

} // namespace runtime
