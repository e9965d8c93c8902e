// The animation director: what the face on screen (currentFace) does in each
// displayed frame. A small state machine on the display's clock decides
// whether the still photo covers the face (idle), the face dissolves into a
// frightening expression (changing in), holds it while the head twitches,
// shivers and nods (changed), cross-fades to another expression and parts set
// (switching), or returns to the photo (changing back); a sixth state holds
// the face still while the face-part picker is open.
//
// Every frame the director hands the runtime the head pose, the expression
// weights and the eye look point, advances the runtime's own movement, sets
// the alpha of the photo plate (drawStateOverlay) and of the face parts, and
// logs the frame's sound starts and stops (event_logs.h).
//
// Random numbers come from the animation's sequence the runtime's movement
// uses (engine/detect/random.h); before each random step the director
// reseeds it with ++randomSeedCounter (face_player.h), so a fixed counter
// replays the same animation. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

enum AnimationStateValue : int32_t {
    ANIMATION_IDLE = 0,
    ANIMATION_CHANGING_IN = 1,
    ANIMATION_CHANGED = 2,
    ANIMATION_SWITCHING = 3,
    ANIMATION_CHANGING_BACK = 4,
    ANIMATION_ITEMS_SHOWN = 5,
};

// Results of updateFaceAnimation for the display's shuffle button.
enum : int32_t {
    ANIMATION_RESULT_KEEP = 0,
    ANIMATION_RESULT_ENABLE = 1,
    ANIMATION_RESULT_DISABLE = 2,
};

constexpr int kDirectorExpressions = 32;
// Item index i of the expression picker is expression i + 16 of the table.
constexpr int32_t kItemExpressionBase = 16;
constexpr int kMovementChannels = 16;
constexpr int kDirectorRandomCount = 128;
constexpr int kChannelRandomCount = 256;

// The touch on the face, written by the display's touch handlers. Positions
// are normalised to the view, y growing upward; times are absolute seconds.
struct FaceTouchState {
    uint8_t touching;
    float startX, startY;
    float x, y;
    float dx, dy;
    double startTime;
    double time; // of the last touch event; stamps the frame's sound events
    float interval;
};

extern FaceTouchState faceTouchState;
// Set by the display when a touch begins on the face; read and cleared by the
// director, so a press and release that both fall between two frames still
// count as a touch.
extern uint8_t touchBegan;
// Set by the display when a touch ends as a tap; read and cleared by the
// director.
extern uint8_t touchEnded;

// The display's particle triggers. The director clears both every frame and
// never raises them.
struct BloodTriggers {
    uint8_t spray;
    uint8_t blood;
    float sprayPoint[2];
    float bloodPoint[2];
};
extern BloodTriggers bloodTriggers;

// One component of the head pose: rotation (x, y, z, degrees) and position
// (x, y, z, face model units).
struct HeadPose {
    float rotation[3];
    float position[3];
};

// The random tables a change or switch draws its shape from.
struct DirectorRandomTables {
    int32_t ints[kDirectorRandomCount]; // 0..15
    float floats[kDirectorRandomCount]; // 0..1
};

// The movement channels of the changed face; times are seconds since the
// face entered the changed state.
struct MovementChannels {
    float randoms[kChannelRandomCount]; // refilled whenever a channel starts
    uint8_t active[kMovementChannels];
    float start[kMovementChannels];
    float duration[kMovementChannels];
    double previousTime; // the previous changed frame's time; never reset
    double timeSeen;     // nonzero once a changed frame has measured a step
};

struct AnimationDirector {
    int32_t state;
    uint8_t changeRequested; // a caller holds the next change until it confirms
    uint8_t changeConfirmed;
    uint8_t switchRequested;
    int32_t changeExpression;        // shown while changed
    int32_t pendingChangeExpression; // a switch's target
    int32_t activePartsSet;          // 0 or 1
    float animationTime;             // the current update's time, seconds
    uint8_t idleRunning;             // an idle interval runs on the current face's clock
    float idleStartTime, idleInterval;
    float changeStartTime, changeInDuration;
    float changeBackStartTime, changeBackDuration;
    float changedSince;
    float switchStartTime;
    int32_t switchKind;
    float switchDuration;
    float overlayAlpha; // of the photo plate in the idle, changing-in and changing-back states
    DirectorRandomTables tables;
    MovementChannels channels;
    int32_t lastAmbientSound;
    float weights[kDirectorExpressions]; // handed to the runtime; index = expression
    HeadPose changePose;                 // the change-in's pose, decaying while changed
    HeadPose channelPose;                // the movement channels' sum, or a switch's movement
    HeadPose followPose;                 // following the finger
    float eyeLookEase;                   // 0 until a finger was first followed, then 1
    uint8_t wasTouching;
};

// The one director. Starts idle with no interval running, expressions 16,
// parts set 0 and lastAmbientSound -1.
extern AnimationDirector animationDirector;

// How the director shows the face parts of a parts set; the application's
// face-part loader installs them. Unset entries do nothing.
struct FacePartsAlphaSetters {
    void (*setAlpha)(int32_t set, float alpha);     // every part of the set
    void (*setChangingAlpha)(int32_t set, float t); // the set at 1 - t, the other at t
};
extern FacePartsAlphaSetters facePartsAlphaSetters;

// One frame. `time` is the display's clock in seconds since the face's
// animation started; `delta` and `accelerometer` are not used.
// Requires: currentFace set and prepared.
// Ensures: ANIMATION_RESULT_ENABLE, _DISABLE or _KEEP for the shuffle button;
// both event logs hold this frame's events only.
int32_t updateFaceAnimation(float time, float delta, FaceTouchState* touch, const float* accelerometer);

// While idle: holds the coming change until confirmFaceChange; 1. Otherwise 0
// and nothing changes.
int32_t requestFaceChange();
// Outside idle: forgets a request. Idle with a request: the next update starts
// the change.
void confirmFaceChange();
// Expression items the director can show: 0 to kDirectorItemExpressions - 1
// (the weights' room above kItemExpressionBase).
constexpr int32_t kDirectorItemExpressions = kDirectorExpressions - kItemExpressionBase;
// changeExpression = item + 16. An item outside the director's room is
// refused (logged), leaving the change expression as it was.
void selectChangeExpression(int32_t item);
// While changed: the next update switches to expression item + 16; returns
// item + 16. Otherwise, or for an item outside the director's room, returns
// item and does nothing.
int32_t requestChangeSwitch(int32_t item);
// The face-part picker opened: the change expression at full weight, no photo.
void enterItemsMode();
// The picker closed: idle again, with a new idle interval.
void leaveItemsMode();

// The director's part of opening a face: poses, control bytes and weights
// zero, overlay alpha 1, idle, and no idle interval running, so the face's
// first update starts a fresh one on the display's clock (which restarts at 0
// for every face). eyeLookEase and wasTouching stay.
void resetDirector();

// The director as at process start (tests).
void resetDirectorForTesting();

// Shared shapes of the animation, exposed for tests.
// ease(v) = 0.5 + 0.5 sin(pi (v - 0.5)).
float directorEase(float v);
// ease(u / a) below a, else 1.
float directorRamp(float u, float a);
// 1 - ((p - centre) / width)^2, clamped to [0, 1].
float directorBump(float p, float centre, float width);
// 0 up to a, rising as a parabola to 1 at min(a + 0.25, 1), 1 beyond.
float parabolicFade(float x, float a);
// The draw divisor of an event that happens once per `period` seconds on
// average in frames of dt seconds: trunc(period / dt), at least 2; the
// largest i32 for dt = 0 (nothing happens in a frame that takes no time).
int32_t rateDivisor(float period, double dt);

} // namespace runtime
