/*
 * Gives a face its automatic movement: the head drifts, the eyes dart, the lids blink and slow
 * sine waves feed the expression weights. buildMovementTables must run before blinks are sampled
 * and initMovementState before the first update; zuUpdateFace then takes a rising time in
 * milliseconds. Each update advances head, blink and eyes in that order and writes the results
 * into the face. The timers live in FaceMovementState, where a start time of 0 means not started.
 */
#include "runtime/lib/face_movement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/detect/image_helpers.h"
#include "engine/detect/random.h"

namespace runtime {

// Lid closure by blink kind and milliseconds since the blink began. Zero until buildMovementTables
// runs, so blinks sampled earlier show no closure.
float blinkCurveTables[BLINK_KIND_COUNT][kBlinkCurveLength];

namespace {

using engine::animationRand;

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr double kRandMax = 2147483647.0;

// Starting values of a prepared face.
constexpr float kHeadAmplitudeDegrees = 6.0f;
constexpr int32_t kHeadEaseKinds[3] = {2, 1, 0}; // x, y, z
constexpr int32_t kBlinkKindWeights[BLINK_KIND_COUNT] = {5, 1, 1};
constexpr float kSaccadeRangeX = 0.1f;
constexpr float kSaccadeRangeY = 0.05f;
constexpr float kOscillatorStartPhase = -90.0f;

// Head wander: durations 600 + 30 k ms, k < 50.
constexpr int32_t kWanderBaseMs = 600;
constexpr int32_t kWanderSteps = 50;
constexpr int32_t kWanderStepMs = 30;
constexpr int32_t kEaseOnce = 1;

// Blinks: intervals 1200 + 30 k ms, k < 50; a glance with 3 draws in 5.
constexpr int32_t kBlinkBaseMs = 1200;
constexpr int32_t kBlinkSteps = 50;
constexpr int32_t kBlinkStepMs = 30;
constexpr int32_t kGlanceModulus = 5;
constexpr int32_t kGlanceBelow = 3;
constexpr double kBlinkStrengthBase = 0.5;
constexpr double kBlinkStrengthSpread = 0.8;
// The squint closes, holds until 1000 ms, then opens along its table's tail.
constexpr int32_t kSquintHoldFrom = 200;
constexpr int32_t kSquintOpenAt = 1000;
constexpr int32_t kSquintOpenShift = 800;
constexpr float kSampleWeights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
// How far a squint lowers the eyes, per unit of closure.
constexpr float kSquintDip = -0.07f;

// Saccades: 21 steps of a random offset centred on 0.
constexpr int32_t kSaccadeSteps = 21;
constexpr int32_t kSaccadeCentre = 10;
constexpr double kGlanceStepX = 0.005;
constexpr double kGlanceStepY = 0.001;
constexpr double kSaccadeStepX = 0.002;
constexpr double kSaccadeStepY = 0.0006;
constexpr float kSaccadeIntervalMs = 30.0f * 21.0f;
constexpr float kEyeFollowStep = 0.02f;
constexpr float kEyeFollowStepHeadTurned = 0.01f;
constexpr float kEyeLimitX = 0.1f;

// Oscillators: degrees per 30 ms of each phase.
constexpr int kOscillatorPhases = 7;
constexpr float kPhaseRates[kOscillatorPhases] = {3.5f, 3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
constexpr float kPhaseTickMs = 30.0f;
constexpr float kFullTurn = 360.0f;

// Blink curve pieces: the Gaussian tail exp(-(i / 120)^2).
constexpr double kTailWidthMs = 400.0 * 0.3;

// At i = 400, where the blink curves cut the tail off, about 0.000015 is left, so dropping to 0
// makes no visible step.
float gaussianTail(int i)
{
    const double x = static_cast<double>(i) / kTailWidthMs;
    return static_cast<float>(std::exp(-x * x));
}

float easeOver(int i, int length)
{
    return easeInOut(static_cast<float>(i) / static_cast<float>(length));
}

float quickBlink(int i)
{
    if (i < 80)
        return easeOver(i, 80);
    if (i < 90)
        return 1.0f;
    if (i < 490)
        return gaussianTail(i - 90);
    return 0.0f;
}

// Closes only to 0.4. The flat stretch from 100 to 400 must cover entries 200 and 201, where
// sampleBlinkCurve pauses and resumes.
float squint(int i)
{
    constexpr float kDepth = 0.4f;
    if (i < 100)
        return kDepth * easeOver(i, 100);
    if (i < 400)
        return kDepth;
    if (i < 500)
        return kDepth * (1.0f - easeOver(i - 400, 100));
    return 0.0f;
}

float doubleBlink(int i)
{
    if (i < 80)
        return 0.7f * easeOver(i, 80);
    if (i < 160)
        return 0.7f * (1.0f - easeOver(i - 80, 80));
    if (i < 240)
        return 0.8f * easeOver(i - 160, 80);
    if (i < 250)
        return 0.8f;
    if (i < 650)
        return 0.8f * gaussianTail(i - 250);
    return 0.0f;
}

// Unsigned subtraction keeps the result right when the millisecond counter wraps. The result may
// be negative: t = 100 with start = 120 gives -20, as for the previous update's time when a blink
// has just begun.
int32_t elapsedSince(uint32_t t, uint32_t start)
{
    return static_cast<int32_t>(t - start);
}

// Random offset of `step` units: -10 to 10 steps.
double randomSteps(double step)
{
    return static_cast<double>(animationRand() % kSaccadeSteps - kSaccadeCentre) * step;
}

float clampSymmetric(float v, float limit)
{
    return std::clamp(v, -limit, limit);
}

// Starts a new blink at t when the current interval has run out.
// Ensures: true when a blink started; `glance` then says whether the eyes jump.
bool scheduleBlink(BlinkGenerator& blink, uint32_t t, bool& glance)
{
    if (blink.startMs == 0)
        blink.startMs = t;
    blink.elapsedMs = elapsedSince(t, blink.startMs);
    if (blink.elapsedMs < blink.intervalMs || !blink.enabled)
        return false;
    const double u = animationRand() / kRandMax;
    blink.strength = static_cast<float>(std::min(1.0, kBlinkStrengthBase + kBlinkStrengthSpread * u));
    blink.elapsedMs = 0;
    blink.startMs = t;
    const int32_t span = animationRand() % kBlinkSteps * kBlinkStepMs + kBlinkBaseMs;
    blink.intervalMs = static_cast<int32_t>(blink.intervalFactor * static_cast<float>(span));

    // One draw decides both kind and glance. With weights 5, 1, 1 and r = 12, 12 % 7 = 5 picks the
    // squint and 12 % 5 = 2 makes the eyes jump. Weights that sum to 0 end in the double blink.
    const int32_t r = animationRand();
    const int32_t total = blink.kindWeights[0] + blink.kindWeights[1] + blink.kindWeights[2];
    const int32_t pick = total > 0 ? r % total : 0;
    if (pick < blink.kindWeights[0])
        blink.kind = BLINK_QUICK;
    else if (pick < blink.kindWeights[0] + blink.kindWeights[1])
        blink.kind = BLINK_SQUINT;
    else
        blink.kind = BLINK_DOUBLE;
    glance = r % kGlanceModulus < kGlanceBelow;
    return true;
}

float sinDegrees(float degrees)
{
    return std::sin(degrees * kDegreesToRadians);
}

// Outputs 0, 1 and 4 begin at 0 because the phases start at -90 degrees, where the sine is -1.
// Outputs past 4 are not written here.
void computeOscillators(FaceMovementState& state)
{
    const float* phase = state.oscPhase;
    const float* gain = state.oscGain;
    float* out = state.oscOutput;
    out[0] = (0.3f * sinDegrees(phase[2]) + 0.3f) * gain[0];
    out[1] = (0.3f * sinDegrees(phase[3]) + 0.3f) * gain[1];
    out[2] = easeInOut(0.3f * (sinDegrees(phase[5]) + sinDegrees(phase[6])) + 0.1f) * gain[2];
    out[3] = (0.25f * (sinDegrees(phase[1]) + sinDegrees(phase[4])) + 0.1f) * gain[3];
    out[4] = (0.5f * sinDegrees(phase[0]) + 0.5f) * gain[4];
}

// A larger divisor slows the waves; it must not be 0. With divisor 1, phase 0 gains 3.5 degrees
// per 30 ms, a full turn in about 3.1 seconds.
void advanceOscillators(FaceMovementState& state, uint32_t elapsedMs)
{
    const float ticks = static_cast<float>(elapsedMs) / kPhaseTickMs;
    for (int k = 0; k < kOscillatorPhases; ++k) {
        const float divisor = k == 0 ? state.phaseDivisor0 : state.phaseDivisorRest;
        float& phase = state.oscPhase[k];
        phase += ticks * kPhaseRates[k] / divisor;
        // A long pause between two updates may pass several turns.
        if (phase >= kFullTurn)
            phase = std::fmod(phase, kFullTurn);
    }
}

} // namespace

void buildMovementTables()
{
    for (int i = 0; i < kBlinkCurveLength; ++i) {
        blinkCurveTables[BLINK_QUICK][i] = quickBlink(i);
        blinkCurveTables[BLINK_SQUINT][i] = squint(i);
        blinkCurveTables[BLINK_DOUBLE][i] = doubleBlink(i);
    }
}

float easeInOut(float x)
{
    return engine::sineEase(x);
}

float easeInOutTwice(float x)
{
    return easeInOut(easeInOut(x));
}

int initMovementState(FaceMovementState* state)
{
    ZU_ASSERT(state != NULL);
    // Zeroed start times and intervals make every timer due, so the first update starts a head
    // move and a blink at once.
    std::memset(state, 0, sizeof *state);
    for (int k = 0; k < 3; ++k) {
        WanderChannel& channel = state->headChannel[k];
        channel.enabled = 1;
        channel.amplitude = kHeadAmplitudeDegrees;
        channel.durationFactor = 1.0f;
        channel.easeKind = kHeadEaseKinds[k];
    }
    BlinkGenerator& blink = state->blink;
    blink.enabled = 1;
    blink.intervalFactor = 1.0f;
    std::copy_n(kBlinkKindWeights, BLINK_KIND_COUNT, blink.kindWeights);
    EyeSaccade& saccade = state->saccade;
    saccade.enabled = 1;
    saccade.xRange = kSaccadeRangeX;
    saccade.yRange = kSaccadeRangeY;
    saccade.intervalFactor = 1.0f;
    state->oscillatorsEnabled = 1;
    state->oscillator4DrivesExpression4 = 1;
    std::fill(std::begin(state->oscPhase), std::end(state->oscPhase), kOscillatorStartPhase);
    state->phaseDivisor0 = 1.0f;
    state->phaseDivisorRest = 1.0f;
    std::fill(std::begin(state->oscGain), std::end(state->oscGain), 1.0f);
    return 1;
}

// While a move is set, the value is recomputed from its two end angles, so zuUpdateFace can
// overwrite it with the blended angle without disturbing the move.
void updateWanderChannel(WanderChannel* channel, uint32_t t)
{
    ZU_ASSERT(channel != NULL);
    if (channel->startMs == 0)
        channel->startMs = t;
    channel->elapsedMs = elapsedSince(t, channel->startMs);
    if (channel->elapsedMs >= channel->durationMs && channel->enabled) {
        channel->elapsedMs = 0;
        channel->startMs = t;
        const int32_t span = animationRand() % kWanderSteps * kWanderStepMs + kWanderBaseMs;
        channel->durationMs = static_cast<int32_t>(channel->durationFactor * static_cast<float>(span));
        // Starting from the old target keeps the angle continuous between moves.
        channel->from = channel->to;
        // The draw gives -0.5 to 0.49, so an amplitude of 6 yields targets from -6 to 5.88
        // degrees.
        channel->to = static_cast<float>(2.0f * channel->amplitude * (animationRand() % 100 * 0.01 - 0.5));
    }
    if (channel->durationMs >= 1) {
        const float x = static_cast<float>(channel->elapsedMs) / static_cast<float>(channel->durationMs);
        const float eased = channel->easeKind == kEaseOnce ? easeInOut(x) : easeInOutTwice(x);
        channel->value = channel->from + (channel->to - channel->from) * eased;
    }
}

// Spreads four samples evenly over the time since the previous update, so a fast lid movement is
// not lost between frames. With 20 ms and then 40 ms since the start, a quick blink reads entries
// 25, 30, 35 and 40; the last is the current closure.
void sampleBlinkCurve(BlinkGenerator* blink, uint32_t t, uint32_t previous, uint32_t start)
{
    ZU_ASSERT(blink != NULL);
    ZU_ASSERT(blink->kind >= BLINK_QUICK && blink->kind < BLINK_KIND_COUNT);
    int32_t a = elapsedSince(t, start);
    int32_t b = elapsedSince(previous, start);
    if (blink->kind == BLINK_SQUINT) {
        // Holds the squint at entry 200 until 1000 ms, then goes on from 201, both in the table's
        // flat part. The lids thus start to open at 1200 ms, entry 400.
        const auto remap = [](int32_t v) {
            return v > kSquintOpenAt ? v - kSquintOpenShift : std::min(v, kSquintHoldFrom);
        };
        a = remap(a);
        b = remap(b);
    }
    constexpr int32_t kLast = kBlinkCurveLength - 1;
    a = std::clamp(a, 0, kLast);
    const int32_t bCapped = std::min(b, kLast);
    // A previous time at or before the blink's start counts as entry 0, so the samples cover only
    // the new blink.
    const int32_t span = bCapped >= 1 ? a - bCapped : a;
    const int32_t from = std::clamp(b, 0, kLast);
    const float* table = blinkCurveTables[blink->kind];
    // The squint and the double blink have their depth built into their tables.
    const float scale = blink->kind == BLINK_QUICK ? blink->strength : 1.0f;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t index = std::clamp(from + (k + 1) * span / 4, 0, kLast);
        blink->samples[k] = table[index] * scale;
        blink->sampleWeights[k] = kSampleWeights[k];
    }
}

void updateEyeSaccade(EyeSaccade* saccade, uint32_t t, bool blinkStarted, bool glance, bool headTurned, float dip)
{
    ZU_ASSERT(saccade != NULL);
    EyeSaccade& s = *saccade;
    if (blinkStarted) {
        // Restarting the timer puts off the next drift by a full interval.
        s.startMs = t;
        if (glance && s.enabled) {
            s.x = static_cast<float>(randomSteps(kGlanceStepX));
            s.y = static_cast<float>(randomSteps(kGlanceStepY));
        }
    }
    if (s.startMs == 0)
        s.startMs = t;
    s.elapsedMs = elapsedSince(t, s.startMs);
    if (s.elapsedMs >= s.intervalMs && s.enabled) {
        // Drift adds to the present offset, at most 0.02 in x and 0.006 in y each time, so the
        // clamps below must bound the sum.
        s.x = static_cast<float>(s.x + randomSteps(kSaccadeStepX));
        s.y = static_cast<float>(s.y + randomSteps(kSaccadeStepY));
        s.startMs = t;
        s.intervalMs = static_cast<int32_t>(s.intervalFactor * kSaccadeIntervalMs);
        s.x = clampSymmetric(s.x, s.xRange);
        s.y = clampSymmetric(s.y, s.yRange);
    }
    // A closed squint overrides glance and drift in y; at closure 0.4 the caller passes -0.028.
    if (dip < 0.0f)
        s.y = dip;
    // The limited value becomes the new x, so later steps build on what is shown: a glance from 0
    // to 0.05 gives 0.02.
    const float step = headTurned ? kEyeFollowStepHeadTurned : kEyeFollowStep;
    if (s.x > s.shownX + step)
        s.x = s.shownX + step;
    if (s.x < s.shownX - step)
        s.x = s.shownX - step;
    s.x = clampSymmetric(s.x, kEyeLimitX);
    s.shownX = s.x;
}

// Returns 0 and changes nothing unless t is later than the last update; a t of 0 is therefore
// refused even on a new state.
int zuUpdateFace(FaceModel* face, uint32_t t)
{
    ZU_ASSERT(face != NULL);
    FaceMovementState& state = face->motion.movement;
    if (t <= state.lastUpdateMs)
        return 0;
    // The first update counts as its own predecessor, so the oscillators advance by 0 and not by
    // the whole clock value.
    if (state.lastUpdateMs == 0)
        state.lastUpdateMs = t;
    const uint32_t previous = state.lastUpdateMs;

    for (WanderChannel& channel : state.headChannel)
        updateWanderChannel(&channel, t);

    BlinkGenerator& blink = state.blink;
    bool glance = false;
    // Comes before sampling, which needs the new start and kind; the eyes follow because the dip
    // reads the newest sample.
    const bool blinkStarted = scheduleBlink(blink, t, glance);
    sampleBlinkCurve(&blink, t, previous, blink.startMs);
    const float dip = blink.enabled && blink.kind == BLINK_SQUINT ? kSquintDip * blink.samples[3] : 0.0f;
    updateEyeSaccade(&state.saccade, t, blinkStarted, glance, false, dip);

    // Outputs are taken before the phases advance, so the first update shows the starting phase.
    computeOscillators(state);
    if (state.oscillatorsEnabled)
        advanceOscillators(state, t - previous);

    for (EyeLookTarget& look : face->motion.eyeLook) {
        look.x = state.saccade.x;
        look.y = state.saccade.y;
    }
    for (EyelidCurve& curve : face->motion.eyelidCurves) {
        std::copy_n(blink.samples, 4, curve.samples);
        std::copy_n(blink.sampleWeights, 4, curve.weights);
    }
    face->motion.eyelidClosure[ZU_SIDE_RIGHT] = 0.0f;
    face->motion.eyelidClosure[ZU_SIDE_LEFT] = 0.0f;

    const float headBlend = face->motion.idleHeadBlend;
    if (headBlend > 0.0f) {
        for (int k = 0; k < 3; ++k) {
            WanderChannel& channel = state.headChannel[k];
            // With blend 0.25 and gain 1, an automatic angle of 4 and a present rotation of 8 give
            // 0.25 * 4 + 0.75 * 8 = 7. At blend 1 the present rotation drops out.
            const float automatic = headBlend * face->motion.headMovementGain[k] * channel.value;
            channel.value = static_cast<float>(automatic + (1.0 - headBlend) * face->motion.headRotation[k]);
            face->motion.headRotation[k] = channel.value;
        }
    }

    // Weight i is mixed with output i, so count must not exceed the 32 outputs. Those past 4 are 0
    // and make their weights fade by the blend.
    const float expressionBlend = face->expressions.blend;
    for (int32_t i = 0; i < face->expressions.count; ++i) {
        float& w = face->expressions.weights[i];
        w = static_cast<float>((1.0 - expressionBlend) * w + expressionBlend * state.oscOutput[i]);
    }
    // Comes after the mixing so that this weight follows its oscillator in full, whatever the
    // blend.
    if (state.oscillator4DrivesExpression4)
        face->expressions.weights[kBreathingExpression] = state.oscOutput[kBreathingExpression];

    state.lastUpdateMs = t;
    return 1;
}

} // namespace runtime
