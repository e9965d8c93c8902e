/*
 * Checks the automatic face movement at chosen millisecond times, through whole-face updates and
 * by running the blink, saccade and head-channel steps on their own. The fixture prepares a face,
 * sets both blends fully to the automatic side and then seeds the process-wide random sequence, so
 * a test starts from known draws. Whole-face tests feed rising times to zuUpdateFace and compare
 * the written pose, eyelid curves and weights with the movement state inside the face. Step tests
 * use local copies or zeroed structs, so start times can be picked freely. Random values are
 * checked against ranges, while eases, curves and phases have worked results.
 */
#include "runtime/lib/face_movement.h"
#include "runtime/lib/runtime_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/detect/random.h"

namespace runtime {
namespace {

constexpr uint32_t kSeed = 20240611;

class FaceMovementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(zuInit(nullptr, nullptr), 1);
        face = std::make_unique<FaceModel>();
        // Blends of 1 let the automatic values replace the caller's pose and weights; tests about
        // mixing lower them after SetUp.
        face->motion.idleHeadBlend = 1.0f;
        face->expressions.blend = 1.0f;
        for (float& gain : face->motion.headMovementGain)
            gain = 1.0f;
        face->expressions.count = 17;
        ASSERT_EQ(initMovementState(&face->motion.movement), 1);
        // Seeding comes last so that nothing earlier in SetUp can shift the draws a test sees.
        engine::animationSeed(kSeed);
    }

    std::unique_ptr<FaceModel> face;
};

float degreesSin(float degrees)
{
    return std::sin(degrees * 3.14159265f / 180.0f);
}

TEST_F(FaceMovementTest, PreparedStateHasItsStartingValues)
{
    const FaceMovementState& m = face->motion.movement;
    const int32_t easeKinds[3] = {2, 1, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m.headChannel[k].enabled, 1);
        EXPECT_EQ(m.headChannel[k].amplitude, 6.0f);
        EXPECT_EQ(m.headChannel[k].durationFactor, 1.0f);
        EXPECT_EQ(m.headChannel[k].easeKind, easeKinds[k]);
        EXPECT_EQ(m.headChannel[k].durationMs, 0);
    }
    EXPECT_EQ(m.blink.enabled, 1);
    EXPECT_EQ(m.blink.kindWeights[0], 5);
    EXPECT_EQ(m.blink.kindWeights[1], 1);
    EXPECT_EQ(m.blink.kindWeights[2], 1);
    EXPECT_EQ(m.saccade.xRange, 0.1f);
    EXPECT_EQ(m.saccade.yRange, 0.05f);
    EXPECT_EQ(m.saccade.intervalFactor, 1.0f);
    EXPECT_EQ(m.oscillatorsEnabled, 1);
    EXPECT_EQ(m.oscillator4DrivesExpression4, 1);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(m.oscPhase[k], -90.0f);
        EXPECT_EQ(m.oscGain[k], 1.0f);
    }
    EXPECT_EQ(m.phaseDivisor0, 1.0f);
    EXPECT_EQ(m.phaseDivisorRest, 1.0f);
}

TEST_F(FaceMovementTest, RefusedUpdateChangesNothingAndDrawsNoRandomNumber)
{
    // The prepared state has a last update time of 0, so t = 0 already counts as not later and is
    // refused.
    ASSERT_EQ(zuUpdateFace(face.get(), 0), 0); // not later than the start
    ASSERT_EQ(zuUpdateFace(face.get(), 1000), 1);
    ASSERT_EQ(zuUpdateFace(face.get(), 1016), 1);
    const FaceModel before = *face;

    // Takes the first draw after the seed as the reference, then seeds again. If a refused update
    // drew even one number, the draw at the end of the test would be a later one in the sequence
    // and differ.
    engine::animationSeed(kSeed);
    const int32_t expectedDraw = engine::animationRand();
    engine::animationSeed(kSeed);
    EXPECT_EQ(zuUpdateFace(face.get(), 1016), 0);
    EXPECT_EQ(zuUpdateFace(face.get(), 1015), 0);
    EXPECT_EQ(std::memcmp(&before, face.get(), sizeof before), 0);
    EXPECT_EQ(engine::animationRand(), expectedDraw);
}

TEST_F(FaceMovementTest, FirstUpdateStartsBlinkSaccadeAndHeadTargets)
{
    ASSERT_EQ(zuUpdateFace(face.get(), 5000), 1);
    const FaceMovementState& m = face->motion.movement;
    EXPECT_EQ(m.lastUpdateMs, 5000u);
    EXPECT_EQ(m.blink.startMs, 5000u);
    EXPECT_GE(m.blink.intervalMs, 1200);
    EXPECT_LE(m.blink.intervalMs, 2670);
    // The interval is 1200 ms plus a whole number of 30 ms steps from 0 to 49; 49 steps give the
    // upper limit, 1200 + 1470 = 2670.
    EXPECT_EQ((m.blink.intervalMs - 1200) % 30, 0);
    EXPECT_GE(m.blink.strength, 0.5f);
    EXPECT_LE(m.blink.strength, 1.0f);
    EXPECT_EQ(m.saccade.startMs, 5000u);
    EXPECT_EQ(m.saccade.intervalMs, 630);
    for (const WanderChannel& channel : m.headChannel) {
        EXPECT_EQ(channel.startMs, 5000u);
        EXPECT_GE(channel.durationMs, 600);
        EXPECT_LE(channel.durationMs, 2070);
        EXPECT_LE(std::fabs(channel.to), 6.0f);
        // The first draw moves the old target into `from`, and the prepared state's old target is
        // 0, so the head sets out from the neutral angle.
        EXPECT_EQ(channel.from, 0.0f);
    }
}

TEST_F(FaceMovementTest, SameSeedGivesTheSameMovement)
{
    std::vector<float> first;
    for (uint32_t t = 100; t < 5000; t += 33) {
        zuUpdateFace(face.get(), t);
        first.push_back(face->motion.eyeLook[0].x);
        first.push_back(face->motion.headRotation[1]);
        first.push_back(face->motion.eyelidCurves[0].samples[3]);
    }
    // Builds a fresh face and reseeds. Without it the second run would start from a used state and
    // from the middle of the random sequence, and its first times would be refused as too early.
    SetUp();
    std::vector<float> second;
    for (uint32_t t = 100; t < 5000; t += 33) {
        zuUpdateFace(face.get(), t);
        second.push_back(face->motion.eyeLook[0].x);
        second.push_back(face->motion.headRotation[1]);
        second.push_back(face->motion.eyelidCurves[0].samples[3]);
    }
    EXPECT_EQ(first, second);
}

// A minute of frames at about 60 Hz with the application's blends.
TEST_F(FaceMovementTest, EyesMoveInSmallStepsAndSquintsLowerThem)
{
    face->motion.idleHeadBlend = 0.0f;
    face->expressions.blend = 0.0f;
    float shownX = 0.0f;
    int squintFrames = 0;
    std::set<int32_t> kinds;
    // Starts at 1 because an update at 0 is refused. The 16 ms step gives 3750 frames, enough for
    // a blink of each kind to turn up.
    for (uint32_t t = 1; t < 60000; t += 16) {
        ASSERT_EQ(zuUpdateFace(face.get(), t), 1);
        const FaceMovementState& m = face->motion.movement;
        const EyeLookTarget& right = face->motion.eyeLook[ZU_SIDE_RIGHT];
        const EyeLookTarget& left = face->motion.eyeLook[ZU_SIDE_LEFT];
        ASSERT_EQ(right.x, left.x);
        ASSERT_EQ(right.y, left.y);
        // The step limit applies to the value shown, not to the drawn target, so it must also hold
        // on frames where a saccade or a glance moves the target. The small margin covers float
        // rounding.
        ASSERT_LE(std::fabs(right.x - shownX), 0.02f + 1e-6f) << "t " << t;
        ASSERT_LE(std::fabs(right.x), 0.1f) << "t " << t;
        shownX = right.x;
        kinds.insert(m.blink.kind);
        ASSERT_GE(m.blink.intervalMs, 1200);
        ASSERT_LE(m.blink.intervalMs, 2670);
        // A squint lowers the gaze only while its newest sample is above 0. The curve peaks at 0.4
        // and strength is at most 1, so the lowest y is -0.07 * 0.4 = -0.028. On other frames y
        // keeps to the saccade's own range of 0.05.
        if (m.blink.kind == BLINK_SQUINT && m.blink.samples[3] > 0.0f) {
            ++squintFrames;
            ASSERT_FLOAT_EQ(right.y, -0.07f * m.blink.samples[3]) << "t " << t;
            ASSERT_GE(right.y, -0.028f - 1e-6f);
        } else {
            ASSERT_LE(std::fabs(right.y), 0.05f + 1e-6f) << "t " << t;
        }
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(face->motion.eyelidCurves[side].samples[k], m.blink.samples[k]);
                ASSERT_EQ(face->motion.eyelidCurves[side].weights[k], m.blink.sampleWeights[k]);
            }
            ASSERT_EQ(face->motion.eyelidClosure[side], 0.0f);
        }
    }
    EXPECT_GT(squintFrames, 0);
    EXPECT_EQ(kinds.size(), 3u);
}

TEST_F(FaceMovementTest, ZeroBlendsKeepTheCallersPoseAndWeightsButBreathe)
{
    face->motion.idleHeadBlend = 0.0f;
    face->expressions.blend = 0.0f;
    const float rotation[3] = {4.0f, -3.0f, 2.0f};
    for (uint32_t t : {200u, 216u, 900u}) {
        // Pose and weights are set again before each update, because the update writes its blended
        // result back into the same fields.
        zuSetHeadRotation(face.get(), rotation);
        for (int i = 0; i < 17; ++i)
            face->expressions.weights[i] = 0.05f * static_cast<float>(i);
        // Read before the update, since the oscillator output is taken from the phase as it stood
        // before this frame advanced it.
        const float phase0 = face->motion.movement.oscPhase[0];
        ASSERT_EQ(zuUpdateFace(face.get(), t), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(face->motion.headRotation[k], rotation[k]);
        for (int i = 0; i < 17; ++i) {
            if (i != 4) {
                EXPECT_EQ(face->expressions.weights[i], 0.05f * static_cast<float>(i)) << i;
            }
        }
        // Weight 4 ignores the blend and takes 0.5 sin(phase) + 0.5. The starting phase of -90
        // degrees gives 0, so breathing begins from rest.
        EXPECT_NEAR(face->expressions.weights[4], 0.5f * degreesSin(phase0) + 0.5f, 1e-6f);
    }
}

TEST_F(FaceMovementTest, FullBlendsTakeTheAutomaticMovement)
{
    face->motion.headMovementGain[1] = 0.5f;
    // 40 degrees lies far outside the channels' 6 degree amplitude, so any remainder of the
    // caller's pose would break the limit below. The rotation is expected to equal the channel
    // value on axis 1 too, although its gain is halved here.
    const float rotation[3] = {40.0f, 40.0f, 40.0f};
    for (uint32_t t = 300; t < 3000; t += 20) {
        zuSetHeadRotation(face.get(), rotation);
        ASSERT_EQ(zuUpdateFace(face.get(), t), 1);
        const FaceMovementState& m = face->motion.movement;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(face->motion.headRotation[k], m.headChannel[k].value);
            ASSERT_LE(std::fabs(face->motion.headRotation[k]), 6.0f);
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_NEAR(face->expressions.weights[i], m.oscOutput[i], 1e-6f) << i;
        // The oscillators feed only the first five expressions; at full blend the remaining
        // weights are pulled to 0.
        for (int i = 5; i < 17; ++i)
            ASSERT_EQ(face->expressions.weights[i], 0.0f) << i;
    }
}

TEST_F(FaceMovementTest, HalfBlendMixesHeadAngles)
{
    face->motion.idleHeadBlend = 0.5f;
    const float rotation[3] = {10.0f, 0.0f, -10.0f};
    zuSetHeadRotation(face.get(), rotation);
    ASSERT_EQ(zuUpdateFace(face.get(), 400), 1);
    // The channels start at 0 on the first update.
    EXPECT_FLOAT_EQ(face->motion.headRotation[0], 5.0f);
    EXPECT_FLOAT_EQ(face->motion.headRotation[1], 0.0f);
    EXPECT_FLOAT_EQ(face->motion.headRotation[2], -5.0f);
}

TEST_F(FaceMovementTest, OscillatorPhasesAdvanceByTheirRates)
{
    ASSERT_EQ(zuUpdateFace(face.get(), 1000), 1);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(face->motion.movement.oscPhase[k], -90.0f) << "first update moves no phase";
    ASSERT_EQ(zuUpdateFace(face.get(), 1001), 1);
    // Rates are degrees per 30 ms, so the 1 ms step here adds a thirtieth: phase 0 goes from -90
    // to about -89.883.
    const float rates[7] = {3.5f, 3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(face->motion.movement.oscPhase[k], -90.0f + rates[k] / 30.0f, 1e-5f) << k;
    EXPECT_EQ(face->motion.movement.oscPhase[7], -90.0f);

    // Outputs at the start phases (sin = -1) before advancing.
    face->motion.movement.oscPhase[0] = 90.0f;
    // Output 4 reads phase 0, where sin(90) = 1 gives 0.5 + 0.5 = 1. Output 0 reads phase 2, which
    // this update has already advanced by 1 ms, so the expected value takes 2.7 / 30 off again to
    // get back the phase that was used.
    ASSERT_EQ(zuUpdateFace(face.get(), 1002), 1);
    const float* out = face->motion.movement.oscOutput;
    EXPECT_NEAR(out[4], 1.0f, 1e-6f);
    EXPECT_NEAR(out[0], 0.3f * degreesSin(face->motion.movement.oscPhase[2] - 2.7f / 30.0f) + 0.3f, 1e-5f);

    // A phase passing 360 wraps, even after a long pause.
    face->motion.movement.oscPhase[0] = 359.0f;
    // 30 ms adds the full rate: 359 + 3.5 = 362.5, which wraps to 2.5.
    ASSERT_EQ(zuUpdateFace(face.get(), 1032), 1);
    EXPECT_NEAR(face->motion.movement.oscPhase[0], 2.5f, 1e-4f);
    // At this rate 30 seconds amount to 3500 degrees, so taking off a single turn would not bring
    // the phase back below 360.
    ASSERT_EQ(zuUpdateFace(face.get(), 1032 + 30 * 1000), 1);
    EXPECT_GE(face->motion.movement.oscPhase[0], 0.0f);
    EXPECT_LT(face->motion.movement.oscPhase[0], 360.0f);
}

TEST_F(FaceMovementTest, DisabledOscillatorsHoldTheirPhases)
{
    face->motion.movement.oscillatorsEnabled = 0;
    face->motion.movement.oscillator4DrivesExpression4 = 0;
    face->expressions.blend = 0.0f;
    face->expressions.weights[4] = 0.25f;
    zuUpdateFace(face.get(), 100);
    // The first update moves no phase in any case; this second one, 400 ms later, is what shows
    // that the switch holds them.
    zuUpdateFace(face.get(), 500);
    EXPECT_EQ(face->motion.movement.oscPhase[0], -90.0f);
    EXPECT_EQ(face->expressions.weights[4], 0.25f);
}

struct BlinkSample {
    int32_t kind;
    float strength;
    uint32_t sinceStart; // t - start; the previous update 1 ms earlier
    float expected;
};

TEST_F(FaceMovementTest, BlinkCurvesByKind)
{
    // The share of closure left 120 ms after the hold ends, which is at 90 ms for a quick blink
    // and at 250 ms for the second closure of a double one.
    const float tail120 = std::exp(-1.0f);
    const std::vector<BlinkSample> cases = {
        {BLINK_QUICK, 1.0f, 0, 0.0f},
        {BLINK_QUICK, 1.0f, 40, 0.5f},
        {BLINK_QUICK, 1.0f, 80, 1.0f},
        {BLINK_QUICK, 1.0f, 89, 1.0f},
        {BLINK_QUICK, 1.0f, 90 + 120, tail120},
        {BLINK_QUICK, 0.6f, 90 + 120, 0.6f * tail120},
        {BLINK_QUICK, 1.0f, 490, 0.0f},
        {BLINK_QUICK, 1.0f, 1023, 0.0f},
        {BLINK_QUICK, 1.0f, 5000, 0.0f},
        // The squint closes to 0.4, holds until 1000 ms, then opens over 100 ms.
        {BLINK_SQUINT, 1.0f, 50, 0.2f},
        {BLINK_SQUINT, 1.0f, 600, 0.4f},
        {BLINK_SQUINT, 1.0f, 1000, 0.4f},
        {BLINK_SQUINT, 1.0f, 1250, 0.2f},
        {BLINK_SQUINT, 1.0f, 1300, 0.0f},
        {BLINK_DOUBLE, 1.0f, 40, 0.35f},
        {BLINK_DOUBLE, 1.0f, 80, 0.7f},
        {BLINK_DOUBLE, 1.0f, 120, 0.35f},
        {BLINK_DOUBLE, 1.0f, 160, 0.0f},
        {BLINK_DOUBLE, 1.0f, 245, 0.8f},
        {BLINK_DOUBLE, 1.0f, 250 + 120, 0.8f * tail120},
        {BLINK_DOUBLE, 1.0f, 650, 0.0f},
    };
    const uint32_t start = 7000;
    for (const BlinkSample& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.sinceStart);
        BlinkGenerator blink = {};
        blink.kind = c.kind;
        blink.strength = c.strength;
        const uint32_t t = start + c.sinceStart;
        // With a frame of 1 ms the newest sample falls exactly on t, so samples[3] is the curve at
        // `sinceStart` times the strength.
        sampleBlinkCurve(&blink, t, t - 1, start);
        EXPECT_NEAR(blink.samples[3], c.expected, 1e-5f);
    }
    // The tail is still just above 0 at its last millisecond and cut to 0 at 490. It falls faster
    // than a plain exponential with a 120 ms constant, which would still leave about 0.036 here.
    EXPECT_GT(blinkCurveTables[BLINK_QUICK][489], 0.0f);
    EXPECT_LT(blinkCurveTables[BLINK_QUICK][489], 0.0001f);
}

TEST_F(FaceMovementTest, BlinkSamplesSpreadOverTheFrame)
{
    BlinkGenerator blink = {};
    blink.kind = BLINK_QUICK;
    blink.strength = 1.0f;
    sampleBlinkCurve(&blink, 1200, 1100, 1000); // the frame covers 100..200 ms
    const float weights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
    for (int k = 0; k < 4; ++k) {
        // The samples fall at 125, 150, 175 and 200 ms: the frame's start is left out and its end
        // is included.
        EXPECT_EQ(blink.samples[k], blinkCurveTables[BLINK_QUICK][100 + 25 * (k + 1)]) << k;
        EXPECT_EQ(blink.sampleWeights[k], weights[k]);
    }
    // A blink that started within the frame: all samples from its start on.
    sampleBlinkCurve(&blink, 1040, 1030, 1039);
    EXPECT_EQ(blink.samples[0], blinkCurveTables[BLINK_QUICK][0]);
    EXPECT_EQ(blink.samples[3], blinkCurveTables[BLINK_QUICK][1]);
    // The frame covers 30 to 80 ms; a quarter of 50 is 12.5, cut to 12, so the first sample is
    // entry 42.
    sampleBlinkCurve(&blink, 1080, 1030, 1000);
    EXPECT_EQ(blink.samples[0], blinkCurveTables[BLINK_QUICK][30 + 12]);
    EXPECT_EQ(blink.samples[3], blinkCurveTables[BLINK_QUICK][80]);
}

TEST_F(FaceMovementTest, WanderChannelEasesToItsTarget)
{
    struct Case {
        int32_t easeKind;
        float quarterShare; // share of the way at a quarter of the duration
    };
    // Ease kind 1 eases once and kinds 0 and 2 ease twice. At a quarter of the way, one ease gives
    // 0.5 + 0.5 sin(-45 degrees) = 0.1464; easing that again gives 0.0520.
    for (Case c : {Case{1, 0.1464466f}, Case{2, 0.0519905f}, Case{0, 0.0519905f}}) {
        SCOPED_TRACE(c.easeKind);
        WanderChannel channel = face->motion.movement.headChannel[0];
        channel.easeKind = c.easeKind;
        // The prepared duration is 0, so the first update draws at once and this target of 2
        // becomes the new starting angle.
        channel.to = 2.0f;
        updateWanderChannel(&channel, 10000);
        EXPECT_EQ(channel.from, 2.0f);
        EXPECT_EQ(channel.value, 2.0f);
        const int32_t duration = channel.durationMs;
        ASSERT_GE(duration, 600);
        updateWanderChannel(&channel, 10000 + static_cast<uint32_t>(duration) / 4);
        // Uses the same whole milliseconds as the call above. A duration of 630 gives 157 / 630, a
        // little under a quarter, which is why the fixed share is compared only when the duration
        // divides by 4.
        const float share = static_cast<float>(duration / 4) / static_cast<float>(duration);
        const float expected =
            channel.from + (channel.to - channel.from) * (c.easeKind == 1 ? easeInOut(share) : easeInOutTwice(share));
        EXPECT_FLOAT_EQ(channel.value, expected);
        if (duration % 4 == 0) {
            EXPECT_NEAR(channel.value, 2.0f + (channel.to - 2.0f) * c.quarterShare, 1e-5f);
        }
        // One millisecond short of the end, because an expired duration would draw a new target
        // and move `to`.
        updateWanderChannel(&channel, 10000 + static_cast<uint32_t>(duration) - 1);
        EXPECT_NEAR(channel.value, channel.to, 1e-3f);
    }
}

TEST_F(FaceMovementTest, SaccadeFollowsItsTargetByAtMostOneStep)
{
    EyeSaccade s = face->motion.movement.saccade;
    // With the clock at 100 and an interval of 630, the updates at 200, 300 and 400 come before
    // the next nudge, so no random draw disturbs the values set by hand.
    s.startMs = 100;
    s.intervalMs = 630;
    s.x = 0.08f; // far from the shown 0
    updateEyeSaccade(&s, 200, false, false, false, 0.0f);
    // The target itself is pulled back to the value shown, so the rest of the jump to 0.08 is
    // dropped and not made up on later frames.
    EXPECT_FLOAT_EQ(s.x, 0.02f);
    EXPECT_FLOAT_EQ(s.shownX, 0.02f);
    s.x = -0.08f;
    updateEyeSaccade(&s, 300, false, false, true, 0.0f);
    EXPECT_FLOAT_EQ(s.x, 0.01f); // a turned head follows at half the step
    // A negative dip replaces y outright, without the step limit that x has.
    updateEyeSaccade(&s, 400, false, false, false, -0.02f);
    EXPECT_EQ(s.y, -0.02f);
    // A glance at a blink jumps the target within +-0.05, +-0.01.
    for (int i = 0; i < 50; ++i) {
        // Repeated because the jump is random. A started blink restarts the saccade clock each
        // time, so startMs follows t.
        updateEyeSaccade(&s, 500 + i, true, true, false, 0.0f);
        EXPECT_EQ(s.startMs, 500u + i);
        EXPECT_LE(std::fabs(s.y), 0.01f + 1e-6f);
    }
}

TEST_F(FaceMovementTest, EaseCurves)
{
    // Inputs outside [0, 1] are clamped, so -1 gives the start of the curve and 2 its end.
    EXPECT_FLOAT_EQ(easeInOut(-1.0f), 0.0f);
    EXPECT_NEAR(easeInOut(0.25f), 0.1464466f, 1e-6f);
    EXPECT_FLOAT_EQ(easeInOut(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(easeInOut(2.0f), 1.0f);
    EXPECT_NEAR(easeInOutTwice(0.25f), 0.0519905f, 1e-6f);
}

} // namespace
} // namespace runtime
