/*
 * Runs a state machine that turns the frame's time and touch into head pose, expression weights,
 * overlay and part alphas, and sound events. updateFaceAnimation dispatches to one step function
 * by state; unless that step ends the update, it adds the change, channel and follow poses, hands
 * the sum and the weights to the face, and then looks at the touch. A press in the idle state
 * starts the change in, and a release in the changed state starts the change back. Everything
 * lasting sits in animationDirector, and the request functions only set fields there for a later
 * update to act on.
 */
#include "runtime/platform/animation_director.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "engine/detect/random.h"
#include "os/core/log.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/face_movement.h"
#include "runtime/lib/rendeng.h"
#include "runtime/platform/event_logs.h"
#include "runtime/platform/face_player.h"

namespace runtime {

FaceTouchState faceTouchState = {};
uint8_t touchBegan = 0;
uint8_t touchEnded = 0;
BloodTriggers bloodTriggers = {};
FacePartsAlphaSetters facePartsAlphaSetters = {};

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

AnimationDirector initialDirector()
{
    AnimationDirector director = {};
    // Both expressions index the weights, so they need a valid item index even before anything has
    // been selected.
    director.changeExpression = kItemExpressionBase;
    director.pendingChangeExpression = kItemExpressionBase;
    // Matches no entry of kAmbientSounds, so no sound counts as just played.
    director.lastAmbientSound = -1;
    return director;
}

// What a state step decided: the frame's result, and whether the update ends
// there (the runtime is not called and the touch not looked at).
struct StepResult {
    int32_t result;
    bool endsUpdate;
};

// Ending the update also leaves touchBegan and touchEnded as they are, so a press or release seen
// in such a frame waits for a later one that goes on.
StepResult endUpdate(int32_t result)
{
    return {result, true};
}

StepResult goOn(int32_t result)
{
    return {result, false};
}

// A fresh uniform draw in [0, 1].
float draw()
{
    return engine::animationUnit();
}

float sgn(float r)
{
    return r > 0.5f ? 1.0f : -1.0f;
}

void scalePose(HeadPose& pose, float factor)
{
    for (int k = 0; k < 3; ++k) {
        pose.rotation[k] *= factor;
        pose.position[k] *= factor;
    }
}

// The setters are optional; while none is installed the alpha is dropped and the rest of the step
// runs as usual.
void setPartsAlpha(int32_t set, float alpha)
{
    if (facePartsAlphaSetters.setAlpha)
        facePartsAlphaSetters.setAlpha(set, alpha);
}

void setPartsChangingAlpha(int32_t set, float t)
{
    if (facePartsAlphaSetters.setChangingAlpha)
        facePartsAlphaSetters.setChangingAlpha(set, t);
}

// Fills ints with 0 to 15 and floats with 0 to 1. The tables are drawn once when a state starts,
// so formulas that read them follow one steady path over its frames, while a direct draw() gives a
// new value in each frame.
void refillRandomTables(DirectorRandomTables& tables)
{
    for (int i = 0; i < kDirectorRandomCount; ++i) {
        tables.ints[i] = engine::animationRand() & 15;
        tables.floats[i] = draw();
    }
}

// --- Starting the states ---

void startChangeIn(AnimationDirector& d)
{
    reseedRandom();
    d.changeStartTime = d.animationTime;
    // Between 0.5 and 0.9 s, so the progress division in stepChangingIn never meets a zero
    // duration.
    d.changeInDuration = 0.5f + 0.4f * draw();
    refillRandomTables(d.tables);
    pushChangeEvent(d.changeExpression);
}

// Only sets the clock and a length of 0.5 to 0.9 s; the caller has to set the state.
void startChangeBack(AnimationDirector& d)
{
    reseedRandom();
    d.changeBackStartTime = d.animationTime;
    d.changeBackDuration = 0.5f + 0.4f * draw();
}

// Begins the cross-fade to pendingChangeExpression. changeExpression and activePartsSet keep the
// old face until stepSwitching finishes, because both are needed while it fades out. The length
// depends on the kind: 2 to 3.5 s for kind 0, 2 to 2.5 s for kind 1, and 1 to 1.5 s for the
// spinning kinds 2 and 3.
void startChangeSwitch(AnimationDirector& d)
{
    d.state = ANIMATION_SWITCHING;
    reseedRandom();
    refillRandomTables(d.tables);
    reseedRandom();
    d.switchStartTime = d.animationTime;
    d.switchKind = engine::animationRand() % 4;
    const float q = draw();
    switch (d.switchKind) {
    case 0:
        d.switchDuration = 2.0f + 1.5f * q;
        break;
    case 1:
        d.switchDuration = 2.0f + 0.5f * q;
        break;
    default:
        d.switchDuration = 1.0f + 0.5f * q;
        break;
    }
    // The marker that stops all voices is pushed before the change event of the new expression.
    pushMarkerEntry(markerEventLog, kMarkerStopAllVoices, eventClock);
    pushChangeEvent(d.pendingChangeExpression);
}

// Called for a new press in any state, but only the idle state starts a change. Its result
// replaces the one the step returned for this frame.
int32_t startChangeOnTouch(AnimationDirector& d)
{
    reseedRandom();
    if (d.state != ANIMATION_IDLE)
        return ANIMATION_RESULT_ENABLE;
    d.state = ANIMATION_CHANGING_IN;
    startChangeIn(d);
    return ANIMATION_RESULT_DISABLE;
}

// The face has entered the changed state: movements start afresh.
void enterChanged(AnimationDirector& d)
{
    d.state = ANIMATION_CHANGED;
    reseedRandom();
    d.changedSince = d.animationTime;
    refillRandomTables(d.tables);
    // Channel start times count from changedSince, which has just moved, so a channel left active
    // would compute its progress from the wrong origin.
    std::fill(std::begin(d.channels.active), std::end(d.channels.active), 0);
}

// --- State 0: idle ---

StepResult stepIdle(AnimationDirector& d)
{
    // While idleRunning is off, each frame only pushes the marker event and ends, without touching
    // the face or the touch flags.
    if (!d.idleRunning) {
        pushMarkerEvent();
        return endUpdate(ANIMATION_RESULT_DISABLE);
    }
    // A requested change holds back the automatic one until it is confirmed.
    const bool intervalOver = d.animationTime - d.idleStartTime >= d.idleInterval;
    if ((intervalOver && !d.changeRequested) || d.changeConfirmed) {
        // A confirmed change uses up its request, so it cannot start a second one after the face
        // returns to idle. An automatic start has no request to clear.
        if (!intervalOver || d.changeRequested) {
            d.changeConfirmed = 0;
            d.changeRequested = 0;
        }
        d.state = ANIMATION_CHANGING_IN;
        startChangeIn(d);
        return endUpdate(ANIMATION_RESULT_DISABLE);
    }
    std::fill(std::begin(d.weights), std::end(d.weights), 0.0f);
    // Moves a tenth of the remaining way to 1 in each frame: from 0 it goes to 0.1, 0.19, 0.271.
    d.overlayAlpha = 0.9f * d.overlayAlpha + 0.1f;
    setPartsAlpha(d.activePartsSet, 0.0f);
    scalePose(d.followPose, 0.9f);
    return goOn(ANIMATION_RESULT_ENABLE);
}

// --- State 1: changing in ---

// The head's movement into the change, one of four variants chosen by the
// change's random tables; u is the change's progress.
void changeInPose(const DirectorRandomTables& tables, float u, HeadPose& pose)
{
    const float* RF = tables.floats;
    pose = {};
    // The tables stay fixed during the change, so each frame takes the same variant. The low two
    // bits of a value from 0 to 15 select it.
    switch (tables.ints[0] & 3) {
    case 0: {
        const float s = sgn(RF[5]);
        pose.rotation[0] = (4 * RF[1] - 2) * directorRamp(u, 0.7f);
        // Reaches 18 to 56 degrees to one side, in full from the middle of the change on. With
        // RF[4] at 0.5 the target is 37 degrees, and at u = 0.25 the ramp gives half of it, 18.5.
        pose.rotation[2] = s * (18 + 38 * RF[4]) * directorRamp(u, 0.5f);
        pose.position[0] = -s * (0.2f + 0.2f * RF[6]) * directorRamp(u, 0.2f);
        pose.position[2] = (0.04f + 0.03f * RF[0]) * directorRamp(u, 0.4f);
        break;
    }
    case 1:
        pose.rotation[0] = -(5 + 5 * RF[1]) * directorRamp(u, 0.7f);
        pose.rotation[1] = 10 * RF[4] * (2 * RF[5] - 1) * directorRamp(u, 0.9f);
        pose.rotation[2] = 5 * RF[2] * (2 * RF[3] - 1) * directorRamp(u, 0.8f);
        pose.position[2] = 5 * (0.04f + 0.03f * RF[0]) * directorRamp(u, 0.8f);
        break;
    case 2: {
        const float s = sgn(RF[10]);
        pose.position[0] = s * (0.3f + 0.4f * RF[1]) * directorRamp(u, 0.4f);
        pose.position[1] = (0.05f + 0.7f * RF[2]) * directorRamp(u, 0.7f);
        pose.position[2] = (0.3f + 0.2f * RF[0]) * directorRamp(u, 0.9f);
        // Taken from the positions just computed, so the shifts must be set first and the head
        // turns in step with them. With RF[3] at 1, a position[1] of 0.4 gives -6 degrees.
        pose.rotation[0] = -15 * RF[3] * pose.position[1];
        pose.rotation[1] = 15 * RF[4] * pose.position[0];
        break;
    }
    default: {
        // A fresh shake in every frame.
        float q[8];
        for (float& value : q)
            value = draw();
        // Each product of two draws stays within plus or minus its factor, here 2 degrees, and
        // lies near zero more often than near the limit.
        pose.rotation[0] = 2 * q[2] * (2 * q[3] - 1);
        pose.rotation[1] = 12 * q[0] * (2 * q[1] - 1);
        pose.position[0] = 0.05f * q[4] * (2 * q[5] - 1);
        pose.position[1] = 0.05f * q[6] * (2 * q[7] - 1);
        pose.position[2] = (0.04f + 0.03f * RF[0]) * directorRamp(u, 0.4f);
        break;
    }
    }
}

StepResult stepChangingIn(AnimationDirector& d)
{
    const float e = d.animationTime - d.changeStartTime;
    // Tested before the division, so u stays below 1 in the rest of the step. The first frame of
    // the changed state is computed by the next update.
    if (e >= d.changeInDuration) {
        enterChanged(d);
        return endUpdate(ANIMATION_RESULT_ENABLE);
    }
    const float u = e / d.changeInDuration;
    // Uses the same ramp as the expression weight below, so overlay and weight add up to 1
    // throughout the change.
    d.overlayAlpha = 1 - directorRamp(u, 0.7f);
    float partsAlpha = 0;
    if (u >= 0.2f) {
        // Stretches the last 80 percent of the change over 0 to 1, so the parts appear later than
        // the expression: u = 0.2 gives v = 0 and u = 0.6 gives v = 0.5.
        const float v = 1.25f * (u - 0.2f);
        partsAlpha = v < 0.999f ? directorEase(v / 0.999f) : 1.0f;
    }
    setPartsAlpha(d.activePartsSet, partsAlpha);
    d.weights[d.changeExpression] = directorRamp(u, 0.7f);
    reseedRandom();
    changeInPose(d.tables, u, d.changePose);
    scalePose(d.followPose, 0.9f);
    return goOn(ANIMATION_RESULT_DISABLE);
}

// --- State 2: changed ---

// The movement of channel c at progress p (0..1), added to `sum`. `R` is the
// shared channel random table; some channels draw fresh numbers too.
void addChannelMovement(int c, float p, const float* R, HeadPose& sum)
{
    float* rot = sum.rotation;
    float* pos = sum.position;
    switch (c) {
    case 0: { // shiver
        const float a = 1.5f + 1.5f * R[100];
        const float omega = 6.2f * (8 + 5 * R[101]);
        // The bump is zero up to p = 0.01 and from 0.99 on, so the shiver starts and stops without
        // a jump. In between, omega gives roughly 8 to 13 swings.
        const float s = a * std::sin(omega * p) * directorBump(p, 0.5f, 0.49f);
        rot[2] += s;
        pos[0] -= 0.01f * s;
        break;
    }
    case 1: // twitch: between -6 and +2 degrees on each axis
        // Decided anew in each frame, so the twitch shows in about one frame of seven while the
        // channel runs.
        if (engine::animationRand() % 7 == 0) {
            for (int k = 0; k < 3; ++k)
                rot[k] += 8 * draw() - 6;
        }
        break;
    case 4: // jolt
        if (draw() >= 0.5f) {
            for (int k = 0; k < 3; ++k)
                rot[k] += 4 * draw() - 2;
            // A parabola that is 0 at p = 0 and p = 1 and 1 in the middle, so the shift grows and
            // dies away with the channel.
            const float g = 1 - 4 * (p - 0.5f) * (p - 0.5f);
            pos[0] += 0.5f * g * (0.5f * R[100] - 0.25f);
            pos[1] += 0.5f * g * (0.2f * R[101] - 0.1f);
        }
        break;
    case 7: { // glance, each part gated by a window drawn anew in every frame
        const float b = 2 * R[102] - 1;
        const float a = 1.3f * R[103] - 0.3f;
        // The added 0.16 keeps n at 0.4 or more, so the divisions hold even when a and b are both
        // zero. It also keeps a / n and b / n inside -1 to 1: a = 0 and b = 0.3 give n = 0.5 and b
        // / n = 0.6.
        const float n = std::sqrt(a * a + b * b + 0.16f);
        float gate[6];
        for (float& g : gate) {
            const float from = 0.2f + 0.2f * draw();
            const float to = 0.6f + 0.3f * draw();
            // With from in 0.2 to 0.4 and to in 0.6 to 0.9, a gate is closed before 0.2 and after
            // 0.9, open between 0.4 and 0.6, and flickers in the ranges between.
            g = from <= p && p <= to ? 1.0f : 0.0f;
        }
        rot[0] += 5 * (a / n) * gate[0];
        rot[1] -= 5 * (b / n) * gate[1];
        rot[2] += (8 * R[102] - 4) * gate[2];
        pos[0] += 0.08f * (b / n) * gate[3];
        pos[1] += 0.08f * (a / n) * gate[4];
        pos[2] += (0.024f / n) * gate[5];
        break;
    }
    case 8: { // shake
        const float amplitude = 0.5f + 2 * R[11];
        for (int k = 0; k < 3; ++k)
            rot[k] += amplitude * std::sin(6.2f * (1.8f + 2.5f * R[12 + k]) * p);
        break;
    }
    case 9: // tilt and nod
        rot[2] += sgn(R[20]) * (1 + 4 * R[21]) * directorBump(p, 0.7f, 0.2f);
        rot[0] -= (1 + R[22]) * directorBump(p, 0.8f, 0.1f);
        break;
    case 11: { // steady glance
        const float b = 2 * R[100] - 1;
        const float a = 1.3f * R[101] - 0.3f;
        const float n = std::sqrt(a * a + b * b + 0.16f);
        rot[0] += 2.5f * a / n;
        rot[1] -= 2.5f * b / n;
        rot[2] += 4 * R[102] - 2;
        pos[0] += 0.04f * b / n;
        pos[1] += 0.04f * a / n;
        pos[2] += 0.012f / n;
        break;
    }
    case 12: // lunge
        // parabolicFade does not come back down, so this shift and the next hold until the channel
        // stops, in full from p = 0.65 and p = 0.26. The two bumps below are back at zero by p =
        // 0.9.
        pos[0] += (0.03f * R[51] - 0.015f) * parabolicFade(p, 0.4f);
        pos[1] += (0.045f * R[50] - 0.0225f) * parabolicFade(p, 0.01f);
        pos[2] += (0.04f + 0.04f * R[52]) * directorBump(p, 0.65f, 0.25f);
        rot[0] -= (8 + 2 * R[53]) * directorBump(p, 0.7f, 0.2f);
        break;
    case 13: // nod
        // Two overlapping parts: the nod and lift run from p = 0.01 to 0.7, the sideways tilt from
        // 0.5 to 0.99.
        rot[0] -= (2.6f + 1.2f * R[5]) * directorBump(p, 0.355f, 0.345f);
        pos[1] += (0.03f + 0.04f * R[6]) * directorBump(p, 0.355f, 0.345f);
        rot[2] += (6 * R[7] - 3) * directorBump(p, 0.745f, 0.245f);
        break;
    default: // the other channels only run their timers
        break;
    }
}

// Channels 1, 4 and 7 come with a sound.
bool channelHasSound(int c)
{
    return c == 1 || c == 4 || c == 7;
}

constexpr int32_t kChannelSound = 14;
constexpr int32_t kAmbientSounds[] = {0, 1, 2, 3, 4, 15, 16};

// An ambient sound about every 5.5 s, never the same twice in a row.
void maybePlayAmbientSound(AnimationDirector& d, double dt)
{
    if (engine::animationRand() % rateDivisor(5.5f, dt) != 0)
        return;
    const int32_t sound = drawValueOtherThan(kAmbientSounds, d.lastAmbientSound);
    d.lastAmbientSound = sound;
    lastChangeSound = sound;
    pushChangeEntry(changeEventLog, sound, eventClock);
}

// Starts idle channels (each about once every 4.5 s), stops finished ones and
// sums the movements of the running ones into channelPose; e is the time
// since the face changed.
void runMovementChannels(AnimationDirector& d, float e, double dt)
{
    MovementChannels& ch = d.channels;
    // The divisor comes from the frame time, so the mean wait before a channel starts stays near
    // 4.5 s at different frame rates.
    const int32_t divisor = rateDivisor(4.5f, dt);
    HeadPose sum = {};
    for (int c = 0; c < kMovementChannels; ++c) {
        if (!ch.active[c]) {
            reseedRandom();
            if (engine::animationRand() % divisor != 0)
                continue;
            // All channels share this table, so starting one also changes the numbers that the
            // running ones read from here on.
            for (float& r : ch.randoms)
                r = draw();
            ch.active[c] = 1;
            ch.start[c] = e;
            // The mean and the spread both grow with the channel number: channel 0 lasts 0.25 to
            // 0.75 s, channel 13 from 1.29 to 3.61 s. The spread is smaller than the mean for each
            // channel, so the duration stays positive.
            ch.duration[c] = (0.5f + 0.15f * float(c)) + (0.25f + 0.07f * float(c)) * (2 * draw() - 1);
            if (channelHasSound(c) && engine::animationRand() % 2 == 0) {
                pushChangeEntry(changeEventLog, kChannelSound, eventClock);
                lastChangeSound = kChannelSound;
            }
            // A channel that has just started adds no movement until the next frame.
            continue;
        }
        const float p = (e - ch.start[c]) / ch.duration[c];
        if (p >= 1) {
            ch.active[c] = 0;
            // Pushed for each finished channel of this kind, whether or not its start drew the
            // sound.
            if (channelHasSound(c))
                pushMarkerEntry(markerEventLog, kChannelSound, eventClock);
            continue;
        }
        addChannelMovement(c, p, ch.randoms, sum);
    }
    // Replaces the previous sum instead of adding to it, so movements do not pile up from frame to
    // frame.
    d.channelPose = sum;
}

// The head and eyes follow the finger at (fx, fy) (face-image coordinates),
// anchored at the mouth.
void followFinger(AnimationDirector& d, float fx, float fy, const float mouth[2], float look[2])
{
    const float mx = mouth[0];
    const float my = mouth[1];
    d.eyeLookEase = 1;
    look[0] = 0.2f * (fx - mx);
    look[1] = 0.2f * (fy - (my - 0.04f));
    // The aim point is jittered in each frame, between 0.02 and 0.04 short of the finger on both
    // axes.
    const float jx = fx - 0.04f + 0.02f * draw();
    const float jy = fy - 0.04f + 0.02f * draw();
    HeadPose& f = d.followPose;
    // Smooths the motion by keeping 0.7 of the old pose and adding 0.3 of the target. With jy - my
    // held at 0.2 the target is 9 degrees, reached from 0 by way of 2.7 and 4.59. The components
    // without a target, rotation[2] and position[2], just decay.
    f.rotation[0] = 0.7f * f.rotation[0] + 0.3f * 45 * (jy - my);
    f.rotation[1] = 0.7f * f.rotation[1] + 0.3f * 45 * (mx - jx);
    f.rotation[2] = 0.7f * f.rotation[2];
    f.position[0] = 0.7f * f.position[0] + 0.3f * 0.14f * (jx - mx);
    f.position[1] = 0.7f * f.position[1] + 0.3f * 0.14f * (jy - my);
    f.position[2] = 0.7f * f.position[2];
}

StepResult stepChanged(
    AnimationDirector& d, const FaceTouchState& touch, float fx, float fy, const float mouth[2], float look[2])
{
    const float e = d.animationTime - d.changedSince;
    setPartsAlpha(d.activePartsSet, 1.0f);
    scalePose(d.changePose, 0.99f);

    // The held expression flickers.
    float& w = d.weights[d.changeExpression];
    // In about 3 frames of 100 the weight moves a tenth of the way to 1; in the others it moves a
    // hundredth of the way to a random value between 0.1 and 1. The weight therefore jumps up now
    // and then and drifts in between.
    if (engine::animationRand() % 100 < 3)
        w = 0.9f * w + 0.1f;
    else
        w = 0.99f * w + 0.01f * (1 - 0.9f * draw());

    if (touch.touching) {
        followFinger(d, fx, fy, mouth, look);
    } else {
        scalePose(d.channelPose, 0.99f);
        MovementChannels& ch = d.channels;
        // With no earlier frame on record there is no time step yet, so this frame only stores the
        // clock and leaves the channels alone.
        if (ch.timeSeen == 0 && ch.previousTime == 0) {
            ch.previousTime = e;
        } else {
            reseedRandom();
            ch.timeSeen = e;
            const double dt = double(e) - ch.previousTime;
            ch.previousTime = e;
            maybePlayAmbientSound(d, dt);
            runMovementChannels(d, e, dt);
        }
        scalePose(d.followPose, 0.9f);
    }
    // Handled after the movement, so this frame still shows the changed face and the switch begins
    // to move in the next one.
    if (d.switchRequested) {
        d.switchRequested = 0;
        startChangeSwitch(d);
        return goOn(ANIMATION_RESULT_DISABLE);
    }
    return goOn(ANIMATION_RESULT_KEEP);
}

// --- State 3: switching ---

// 0 before `from`, 1 after `to`, a half sine wave between.
float rise(float u, float from, float to)
{
    if (u <= from)
        return 0;
    if (u >= to)
        return 1;
    return 0.5f + 0.5f * std::sin(kPi * (u - from) / (to - from) - kPi / 2);
}

// The head's spin angle folded back by quarter turns into [lowest, lowest + 90).
float foldSpin(float theta, float firstLimit)
{
    // Takes off 90 for each limit that theta has reached. With a first limit of 35, theta = 100
    // passes only 35 and gives 10, while 350 passes 35, 125, 215 and 305 and gives -10. The result
    // stays from -55 up to but not including 35.
    float turn = 0;
    for (float limit = firstLimit; limit < 360 && theta >= limit; limit += 90)
        turn += 90;
    return theta - turn;
}

void switchMovement(AnimationDirector& d, float u, float e)
{
    const float* RF = d.tables.floats;
    HeadPose& pose = d.channelPose;
    if (d.switchKind == 0 || d.switchKind == 1) {
        // The rise windows and the side s come from the tables and hold for the whole switch. The
        // q values are drawn in each frame and make the angle tremble: at full rise kind 0 gives
        // 20 to 25 degrees on rotation[0], kind 1 gives 12 to 15 the other way.
        const float riseA = rise(u, 0.01f, 0.3f + 0.2f * RF[2]);
        const float riseB = rise(u, 0.03f + 0.04f * RF[6], 0.4f + 0.3f * RF[7]);
        const float riseC = rise(u, 0.005f, 0.15f + 0.2f * RF[5]);
        const float q1 = draw();
        const float q2 = draw();
        const float q3 = draw();
        const float s = sgn(RF[8]);
        pose = {};
        if (d.switchKind == 0) {
            pose.rotation[0] = riseA * (20 + 5 * q1);
            pose.rotation[1] = s * riseB * (11 + 4 * q2);
        } else {
            pose.rotation[0] = -riseA * (12 + 3 * q1);
            pose.rotation[1] = s * riseB * (7 + 3 * q2);
        }
        pose.position[1] = riseC * (0.05f + 0.01f * q3);
        return;
    }
    // Kinds 2 and 3 spin the head about the vertical axis.
    const float amplitude = d.switchKind == 2 ? 5.0f : 3.0f;
    const float q1 = draw();
    const float q2 = draw();
    const float raw = (500 + 500 * RF[0]) * e;
    // Reduces the angle, which grows by 500 to 1000 degrees per second, to a single turn. A raw
    // value of 1000 gives 280, which foldSpin then brings to 10.
    const float theta = raw - 360 * std::trunc(raw / 360);
    pose.rotation[0] = amplitude * (2 * q1 - 1);
    pose.rotation[1] = sgn(RF[1]) * foldSpin(theta, d.switchKind == 2 ? 35.0f : 45.0f);
    pose.rotation[2] = amplitude * (2 * q2 - 1);
    if (d.switchKind == 3) {
        // The item eyes vanish while the head spins, into hollow sockets.
        eyeItemsHollow = 1;
        // These alphas persist, unlike eyeItemsHollow, which each update clears first.
        // stepSwitching sets the alpha of the new set back to 1 at the end.
        itemTextureTables.eye.alpha[d.activePartsSet] = 0;
        itemTextureTables.eye.alpha[d.activePartsSet ^ 1] = 0;
    }
}

StepResult stepSwitching(AnimationDirector& d)
{
    const float e = d.animationTime - d.switchStartTime;
    if (e > d.switchDuration) {
        // The set must flip before the eye alpha is restored, so that the eyes of the set now in
        // use become visible again.
        d.activePartsSet ^= 1;
        d.changeExpression = d.pendingChangeExpression;
        itemTextureTables.eye.alpha[d.activePartsSet] = 1;
        enterChanged(d);
        return endUpdate(ANIMATION_RESULT_ENABLE);
    }
    const float u = e / d.switchDuration;
    const float t = directorRamp(u, 0.99f);
    setPartsChangingAlpha(d.activePartsSet, t);
    // The two weights add up to 1 during the fade. If the pending expression is the current one,
    // the second write wins, and its weight drops to 0 and grows back.
    d.weights[d.changeExpression] = 1 - t;
    d.weights[d.pendingChangeExpression] = t;
    switchMovement(d, u, e);
    scalePose(d.followPose, 0.9f);
    return goOn(ANIMATION_RESULT_KEEP);
}

// --- State 4: changing back ---

// 1 until `hold`, then down to 0 as half a sine wave.
float fallAfter(float u, float hold)
{
    // With hold = 0.3 the value is 1 up to u = 0.3, 0.5 at u = 0.65 and 0 at u = 1. hold must be
    // below 1, or the division fails.
    return u < hold ? 1.0f : 0.5f - 0.5f * std::sin(kPi * ((u - hold) / (1 - hold) - 0.5f));
}

StepResult stepChangingBack(AnimationDirector& d)
{
    const float e = d.animationTime - d.changeBackStartTime;
    if (e >= d.changeBackDuration) {
        d.state = ANIMATION_IDLE;
        // The update ends here; the next one runs stepIdle, which clears the weights if
        // idleRunning is set.
        pushMarkerEvent();
        return endUpdate(ANIMATION_RESULT_ENABLE);
    }
    const float u = e / d.changeBackDuration;
    // The overlay stays hidden for the first half and then eases in, while the expression is
    // already fading from u = 0.1 and the parts from 0.3.
    if (u < 0.5f) {
        d.overlayAlpha = 0;
    } else {
        const float v = 2 * (u - 0.5f);
        d.overlayAlpha = v < 0.99f ? directorEase(v / 0.99f) : 1.0f;
    }
    setPartsAlpha(d.activePartsSet, fallAfter(u, 0.3f));
    d.weights[d.changeExpression] = fallAfter(u, 0.1f);
    scalePose(d.changePose, 0.9f);
    scalePose(d.channelPose, 0.9f);
    scalePose(d.followPose, 0.9f);
    return goOn(ANIMATION_RESULT_KEEP);
}

// --- State 5: items shown ---

StepResult stepItemsShown(AnimationDirector& d)
{
    // Has no end of its own: the state lasts until leaveItemsMode or a reset. changePose and
    // channelPose keep their values, and only the follow pose dies away.
    d.overlayAlpha = 0;
    std::fill(std::begin(d.weights), std::end(d.weights), 0.0f);
    d.weights[d.changeExpression] = 1;
    setPartsAlpha(d.activePartsSet, 1.0f);
    scalePose(d.followPose, 0.9f);
    return goOn(ANIMATION_RESULT_KEEP);
}

} // namespace

AnimationDirector animationDirector = initialDirector();

// Half a sine wave from 0 to 1 with a flat start and end; 0.5 gives 0.5. Beyond 0 to 1 the sine
// turns back, so callers limit v first.
float directorEase(float v)
{
    return 0.5f + 0.5f * std::sin(kPi * (v - 0.5f));
}

// Eases from 0 to 1 while u goes from 0 to a, then holds 1.
float directorRamp(float u, float a)
{
    return u < a ? directorEase(u / a) : 1.0f;
}

// A parabola that is 1 at centre and 0 from width away on either side; the clamp cuts off its
// negative arms.
float directorBump(float p, float centre, float width)
{
    const float x = (p - centre) / width;
    return std::clamp(1 - x * x, 0.0f, 1.0f);
}

// Rises from 0 at a to 1 at a + 0.25, or at 1 if that comes first. With a = 0.4 and x = 0.525, t
// is -0.5 and the result 0.75. The two early returns also keep e - a from being zero at the
// division, even for a = 1.
float parabolicFade(float x, float a)
{
    const float e = std::min(a + 0.25f, 1.0f);
    if (x <= a)
        return 0;
    if (x >= e)
        return 1;
    const float t = (x - e) / (e - a);
    return std::clamp(1 - t * t, 0.0f, 1.0f);
}

// Gives the number of frames of length dt in one period, for a one-in-n chance per frame: period
// 5.5 and dt 0.03125 give 176. The ratio is limited before the cast, because converting a double
// too large for int32_t is undefined, and the lower bound of 2 keeps the modulo from dividing by
// zero or hitting in each frame.
int32_t rateDivisor(float period, double dt)
{
    if (dt == 0)
        return INT32_MAX;
    const double ratio = double(period) / dt;
    if (ratio >= double(INT32_MAX))
        return INT32_MAX;
    return std::max(int32_t(ratio), int32_t{2});
}

// touch must not be null; the two unnamed parameters are ignored.
int32_t updateFaceAnimation(float time, float, FaceTouchState* touch, const float*)
{
    AnimationDirector& d = animationDirector;
    FaceModel* face = currentFace;
    photoEyesEnabled = 1;
    eyeItemsHollow = 0;
    resetEventLogs(changeEventLog, markerEventLog);
    bloodTriggers.spray = 0;
    bloodTriggers.blood = 0;
    d.animationTime = time;
    // Set before the state step, because the events pushed there are stamped with this clock.
    eventClock = touch->time;
    reseedRandom();

    float mouth[2];
    zuGetMouthPosition(face, mouth);
    reseedRandom();
    // The steps start from the weights the face holds now, so those that write only one or two
    // entries leave the others unchanged.
    zuGetExpressionWeights(face, d.weights);
    float look[2] = {0, 0};

    // The face image, 480 points wide, is drawn from x = -80 in the 320-point view.
    const float fx = (touch->x + 0.25f) * 320.0f / 480.0f;
    // For x, 0.25 is 80 / 320, and the factor turns view widths into image widths, so a touch at
    // 0.5 stays at 0.5. y only loses a fixed offset.
    const float fy = touch->y - 35.0f / 480.0f;

    StepResult step;
    switch (d.state) {
    case ANIMATION_IDLE:
        step = stepIdle(d);
        break;
    case ANIMATION_CHANGING_IN:
        step = stepChangingIn(d);
        break;
    case ANIMATION_CHANGED:
        step = stepChanged(d, *touch, fx, fy, mouth, look);
        break;
    case ANIMATION_SWITCHING:
        step = stepSwitching(d);
        break;
    case ANIMATION_CHANGING_BACK:
        step = stepChangingBack(d);
        break;
    default:
        step = stepItemsShown(d);
        break;
    }
    if (step.endsUpdate)
        return step.result;

    zuSetExpressionBlend(face, 0);
    zuSetIdleHeadBlend(face, 0);
    float position[3];
    float rotation[3];
    for (int k = 0; k < 3; ++k) {
        position[k] = d.changePose.position[k] + d.channelPose.position[k] + d.followPose.position[k];
        rotation[k] = d.changePose.rotation[k] + d.channelPose.rotation[k] + d.followPose.rotation[k];
    }
    zuSetHeadPosition(face, position);
    zuSetHeadRotation(face, rotation);
    zuSetExpressionWeights(face, d.weights);
    // Time goes over in whole milliseconds. Zero or less becomes 0, since converting a negative
    // float to an unsigned integer is undefined.
    zuUpdateFace(face, time > 0 ? uint32_t(time * 1000.0f) : 0u);
    zuSetEyeLookPoint(face, d.eyeLookEase, look);

    // A press counts even when its release came before this frame.
    const bool pressed = touch->touching || touchBegan;
    touchBegan = 0;
    // Only the first frame of a press gets here. It returns before touchEnded is read, so the
    // release of a quick tap is handled in a later frame; by then the face is changing in, the
    // release is used up without effect, and the change runs on.
    if (pressed && !d.wasTouching) {
        d.wasTouching = 1;
        return startChangeOnTouch(d);
    }
    if (d.wasTouching && !touch->touching)
        reseedRandom();
    if (touchEnded) {
        touchEnded = 0;
        // A release outside the changed state is consumed, not saved for later.
        if (d.state != ANIMATION_CHANGED)
            return ANIMATION_RESULT_KEEP;
        d.state = ANIMATION_CHANGING_BACK;
        startChangeBack(d);
        return ANIMATION_RESULT_DISABLE;
    }
    d.wasTouching = touch->touching;
    return step.result;
}

// Accepted only in the idle state. From then on the automatic change is held back, and an earlier
// confirmation is dropped so that the new request waits for its own.
int32_t requestFaceChange()
{
    AnimationDirector& d = animationDirector;
    if (d.state != ANIMATION_IDLE)
        return 0;
    d.changeRequested = 1;
    d.changeConfirmed = 0;
    return 1;
}

// Takes effect in the next idle update. Outside the idle state it cancels the request, and without
// a request it does nothing.
void confirmFaceChange()
{
    AnimationDirector& d = animationDirector;
    if (d.state != ANIMATION_IDLE) {
        d.changeRequested = 0;
        d.changeConfirmed = 0;
    } else if (d.changeRequested) {
        d.changeConfirmed = 1;
    }
}

namespace {

// The change expression indexes the director's weights.
bool isDirectorItem(int32_t item)
{
    if (item >= 0 && item < kDirectorItemExpressions)
        return true;
    os::log(
        "expression item %d is beyond the director's %d; the change expression stays", item, kDirectorItemExpressions);
    return false;
}

}

void selectChangeExpression(int32_t item)
{
    if (isDirectorItem(item))
        animationDirector.changeExpression = item + kItemExpressionBase;
}

// Returns the item unchanged when refused, and the full expression index when accepted.
// stepChanged picks up the request in a later update.
int32_t requestChangeSwitch(int32_t item)
{
    AnimationDirector& d = animationDirector;
    if (d.state != ANIMATION_CHANGED || !isDirectorItem(item))
        return item;
    d.pendingChangeExpression = item + kItemExpressionBase;
    d.switchRequested = 1;
    return item + kItemExpressionBase;
}

void enterItemsMode()
{
    animationDirector.state = ANIMATION_ITEMS_SHOWN;
}

void leaveItemsMode()
{
    animationDirector.state = ANIMATION_IDLE;
    pushMarkerEvent();
}

// Prepares the director for another face. The selected expression, the active parts set and the
// ambient sound memory are kept.
void resetDirector()
{
    AnimationDirector& d = animationDirector;
    d.changePose = {};
    d.channelPose = {};
    d.followPose = {};
    d.changeRequested = 0;
    d.changeConfirmed = 0;
    d.switchRequested = 0;
    d.overlayAlpha = 1;
    d.state = ANIMATION_IDLE;
    // The interval of the face shown before ran on that face's clock.
    d.idleRunning = 0;
    std::fill(std::begin(d.weights), std::end(d.weights), 0.0f);
}

// Also restores the globals around the director, so that tests in one process do not see each
// other's touches or events.
void resetDirectorForTesting()
{
    animationDirector = initialDirector();
    faceTouchState = {};
    touchBegan = 0;
    touchEnded = 0;
    bloodTriggers = {};
    changeEventLog = {};
    markerEventLog = {};
    eventClock = 0;
    lastChangeSound = -1;
    lastChangeEventSound = -1;
}

} // namespace runtime
