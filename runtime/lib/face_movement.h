// Automatic face movement: random eye saccades, blinks of three shapes, a
// slowly wandering head and the breathing oscillators that drive expression 4.
//
// `zuUpdateFace` advances all of it once per frame from a millisecond clock
// and writes the results into the face: the eye look targets, the eyelid
// curves, the head rotation and the expression weights. Every random draw
// comes from the engine's process-wide sequence (engine/detect/random.h), so
// a caller that seeds it gets the same movement again.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Blink shapes, indexed by BlinkGenerator::kind.
enum : int32_t { BLINK_QUICK = 0, BLINK_SQUINT = 1, BLINK_DOUBLE = 2, BLINK_KIND_COUNT = 3 };

// Length of a blink curve in milliseconds; a blink is over after it.
constexpr int kBlinkCurveLength = 1024;

// Eyelid closure (1 = closed) of each blink kind by milliseconds since the
// blink started; built by buildMovementTables.
extern float blinkCurveTables[BLINK_KIND_COUNT][kBlinkCurveLength];

// Fills blinkCurveTables. Called by zuInit; idempotent.
void buildMovementTables();

// Gives a movement state its starting values: all three head channels,
// the blink, the saccade and the oscillators enabled, everything else zero.
// Ensures: 1.
int initMovementState(FaceMovementState* state);

// 0.5 + 0.5 sin((180 x - 90) degrees) with x clamped to [0, 1].
float easeInOut(float x);
// easeInOut(easeInOut(x)).
float easeInOutTwice(float x);

// Advances one head channel to time t (milliseconds). When its duration has
// run out it draws a new target angle within +-amplitude and a new duration of
// 600 to 2070 ms (times the duration factor); the value eases from the old
// target to the new one.
void updateWanderChannel(WanderChannel* channel, uint32_t t);

// Fills the blink's four samples and weights: the blink curve sampled at four
// points spread over the frame from `previous` to `t`, the newest last,
// weights 1, 0.7, 0.49, 0.343. `start` is the blink's start time.
// Requires: blink->kind within 0..2.
void sampleBlinkCurve(BlinkGenerator* blink, uint32_t t, uint32_t previous, uint32_t start);

// Moves the eye target: a blink restarts the saccade clock and, with
// `glance`, jumps the target; a saccade nudges it every 630 ms within its
// ranges; a negative `dip` sets y. The shown x follows the target by at most
// 0.02 per call (0.01 with `headTurned`) and stays within [-0.1, 0.1].
void updateEyeSaccade(EyeSaccade* saccade, uint32_t t, bool blinkStarted, bool glance, bool headTurned, float dip);

// Advances the face's automatic movement to time t (milliseconds).
// Requires: face prepared (initMovementState) and zuInit has run.
// Ensures: 0 and nothing changed when t is not later than the last accepted
// update; else 1, with both eye look targets (x, y), the eyelid curves and
// closures (0), the head rotation (blended by motion.idleHeadBlend when it is above
// 0) and the expression weights (blended by expressions.blend; weight 4 set to
// the breathing oscillator) updated.
int zuUpdateFace(FaceModel* face, uint32_t t);

} // namespace runtime
