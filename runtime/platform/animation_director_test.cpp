/*
 * Checks the animation director by driving it one displayed frame at a time on a virtual 60 Hz
 * clock and reading what it leaves behind. The fixture puts a sample face on screen and fixes the
 * random seed counter; each step() then advances the clock, calls updateFaceAnimation and copies
 * the result, state, sounds and markers into a Frame. User input goes through shared globals: the
 * tests write faceTouchState and touchEnded or call the request functions, and the next step()
 * shows the effect. One test compares a scripted 30 seconds with a stored trace, while others pin
 * single transitions. The tests at the end need no face and call the sound drawing and curve
 * functions directly.
 */
#include "runtime/platform/animation_director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/core/Clock.h"
#include "os/core/log.h"
#include "runtime/platform/event_logs.h"
#include "runtime/platform/face_player.h"
#include "tests/support/faces/face_player_setup.h"
#include "tests/support/test_data.h"

namespace runtime {
namespace {

// Starting point of randomSeedCounter. The stored trace depends on it: another value gives other
// intervals, movements and sounds.
constexpr int32_t kFixedSeedCounter = 1000;
constexpr double kFrame = 1.0 / 60.0;

// What one frame did.
struct Frame {
    // Counts from 1, since step() increments before it records.
    int index;
    float time;
    int32_t state; // after the update
    int32_t result;
    // Copies, because the event logs hold one frame's events and the next update replaces them.
    std::vector<int32_t> sounds;
    std::vector<int32_t> markers;
};

// The sample face on screen, driven frame by frame as the display drives it:
// a 60 Hz virtual clock, the animation clock in seconds since the start, the
// touch record stamped with absolute times.
class DirectorTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and keeps the test body from running without a face. The
    // seed counter is set after the face is built, so the first update starts from 1000 whatever
    // the earlier steps did to it. The start time is taken last, which puts the first step() at
    // 1/60 s, not at 0.
    void SetUp() override
    {
        ASSERT_TRUE(scene.open());
        ASSERT_EQ(scene.createSampleFace(), FACE_PLAYER_OK);
        resetFaceItems();
        randomSeedCounter = kFixedSeedCounter;
        start = os::now();
    }

    // Advances the clock by one frame and updates the director.
    Frame step()
    {
        // The clock moves before the update, so touches made between two steps carry the time of
        // the previous frame.
        clock.advance(kFrame);
        ++frameIndex;
        const float time = float(os::now().timeIntervalSince(start));
        const int32_t result = updateFaceAnimation(time, float(kFrame), &faceTouchState, accelerometer);
        Frame frame{frameIndex, time, animationDirector.state, result, {}, {}};
        forEachChange(changeEventLog, [&](int32_t sound) { frame.sounds.push_back(sound); });
        for (int i = 0; i < markerEventLog.count; ++i)
            frame.markers.push_back(markerEventLog.code[i]);
        return frame;
    }

    // Runs frames until `done` says stop or `limit` frames ran; returns the
    // last one.
    Frame runUntil(const std::function<bool(const Frame&)>& done, int limit = 60 * 60)
    {
        Frame frame = step();
        for (int k = 1; k < limit && !done(frame); ++k)
            frame = step();
        return frame;
    }

    // The display's touch handlers.
    void touchDown(float x, float y)
    {
        // A press starts with no movement, and its start point stays fixed through later moves.
        // The tests call step() before touchUp, so the director sees the finger down in at least
        // one frame.
        faceTouchState.touching = 1;
        faceTouchState.startX = faceTouchState.x = x;
        faceTouchState.startY = faceTouchState.y = y;
        faceTouchState.dx = faceTouchState.dy = 0;
        faceTouchState.startTime = faceTouchState.time = os::now().secondsSinceReferenceDate();
    }
    void touchMove(float x, float y)
    {
        // The differences are taken before x and y are overwritten; in the other order both would
        // be 0. From (0.5, 0.55) to (0.6, 0.6) gives dx 0.1 and dy 0.05.
        faceTouchState.dx = x - faceTouchState.x;
        faceTouchState.dy = y - faceTouchState.y;
        faceTouchState.x = x;
        faceTouchState.y = y;
        faceTouchState.time = os::now().secondsSinceReferenceDate();
    }
    void touchUp(bool tap)
    {
        // Position and last movement stay as they were. Without a tap touchEnded is left alone,
        // which lets a test lift the finger without asking the changed face to turn back.
        faceTouchState.touching = 0;
        faceTouchState.time = os::now().secondsSinceReferenceDate();
        if (tap)
            touchEnded = 1;
    }

    test::PlayerScene scene;
    // Constructed before SetUp runs, so the start time there is already read from the virtual
    // clock.
    os::VirtualClockScope clock;
    os::Date start{0};
    int frameIndex = 0;
    float accelerometer[3] = {0, 0, -1};
};

TEST_F(DirectorTest, FirstUpdateStartsTheIdleIntervalAndTheChangeComesWhenItEnds)
{
    const Frame first = step();
    EXPECT_EQ(first.result, ANIMATION_RESULT_DISABLE);
    EXPECT_EQ(first.markers, std::vector<int32_t>{kMarkerStopAllVoices});
    EXPECT_TRUE(first.sounds.empty());
    EXPECT_EQ(first.state, ANIMATION_IDLE);
    // The runtime was not called: its clock has not moved.
    EXPECT_EQ(currentFace->motion.movement.lastUpdateMs, 0u);
    // Kept as a copy, so the checks below compare with the interval drawn at the first frame even
    // if the director's field changes later.
    const float interval = animationDirector.idleInterval;
    EXPECT_GE(interval, 4.0f);
    EXPECT_LE(interval, 8.0f);

    Frame frame = runUntil([](const Frame& f) { return f.state != ANIMATION_IDLE; });
    EXPECT_EQ(frame.state, ANIMATION_CHANGING_IN);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_DISABLE);
    // Together the two bounds pin the change to the first frame at or past the end of the
    // interval. For an interval of 5.005 s, 300 frames (5.0 s) are too few and 301 (5.0167 s) are
    // enough; one frame less gives 5.0 again, below the interval.
    EXPECT_GE(frame.time - first.time, interval);
    EXPECT_LT(frame.time - first.time - float(kFrame), interval);
    ASSERT_EQ(frame.sounds.size(), 1u);
    EXPECT_EQ(frame.sounds[0], lastChangeSound);
}

// --- The golden trace ---

// One line of the trace: the frame, its time, state and result, the overlay
// alpha, the change expression's weight, the head pose handed to the runtime
// and the frame's sound starts (S) and stops (M).
std::string traceLine(const Frame& frame)
{
    // Reads the live director, not the Frame, so it has to be called before the next step().
    const AnimationDirector& d = animationDirector;
    float rotation[3];
    float position[3];
    for (int k = 0; k < 3; ++k) {
        // The pose is kept in three parts, and the trace records their sum. A shift of movement
        // from one part to another that leaves the sum alone does not change the trace.
        rotation[k] = d.changePose.rotation[k] + d.channelPose.rotation[k] + d.followPose.rotation[k];
        position[k] = d.changePose.position[k] + d.channelPose.position[k] + d.followPose.position[k];
    }
    char text[256];
    // Measured values are printed with a decimal point and counters without one; sameTraceLine
    // tells them apart by that.
    std::snprintf(text, sizeof text, "%d %.4f %d %d %.4f %.4f %.3f %.3f %.3f %.4f %.4f %.4f", frame.index, frame.time,
        frame.state, frame.result, d.overlayAlpha, d.weights[d.changeExpression], rotation[0], rotation[1], rotation[2],
        position[0], position[1], position[2]);
    std::string line = text;
    // The letters S and M separate the two lists, so a sound and a marker with the same number
    // cannot be mistaken for each other: "S 5 M" and "S M 5" differ.
    line += " S";
    for (int32_t sound : frame.sounds)
        line += " " + std::to_string(sound);
    line += " M";
    for (int32_t marker : frame.markers)
        line += " " + std::to_string(marker);
    return line;
}

// Compares two trace lines: integers and sound lists exactly, numbers within
// `tolerance`.
bool sameTraceLine(const std::string& expected, const std::string& actual, double tolerance)
{
    // Walks both lines word by word, and the expected word decides how a pair is compared. With a
    // tolerance of 0.002, 0.5000 matches 0.5015 but not 0.5030, while a state of 2 matches nothing
    // but 2.
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string x;
    std::string y;
    while (a >> x) {
        if (!(b >> y))
            return false;
        if (x.find('.') == std::string::npos) {
            if (x != y)
                return false;
        } else if (std::fabs(std::stod(x) - std::stod(y)) > tolerance) {
            return false;
        }
    }
    // The expected line is used up here; a word left over in the actual line, such as an extra
    // sound, is a mismatch too.
    return !(b >> y);
}

// 30 seconds of the sample face with a scripted user: the automatic change, a
// shuffle while changed (a switch), a finger held and dragged over the face,
// a tap that turns it back, and the next automatic change.
TEST_F(DirectorTest, ThirtySecondsMatchTheGoldenTrace)
{
    struct Action {
        int frame;
        std::function<void()> run;
    };
    // Must stay in ascending frame order, because the loop below looks at the next entry alone.
    // The switch at frame 600 (10 s) is accepted only if the face is changed by then; an idle
    // interval of at most 8 s leaves about 2 s for the change-in. The last touch is down for
    // frames 1080 to 1083 and ends as a tap, unlike the drag that ends at 960.
    const std::vector<Action> script = {
        {600, [] { requestChangeSwitch(test::kGrinExpression - kItemExpressionBase); }},
        {900, [this] { touchDown(0.5f, 0.55f); }},
        {910, [this] { touchMove(0.6f, 0.6f); }},
        {930, [this] { touchMove(0.4f, 0.5f); }},
        {960, [this] { touchUp(false); }},
        {1080, [this] { touchDown(0.5f, 0.5f); }},
        {1084, [this] { touchUp(true); }},
    };
    std::vector<std::string> lines;
    // No state or result is -1, so the first frame is always recorded.
    int32_t previousState = -1;
    int32_t previousResult = -1;
    size_t next = 0;
    for (int k = 0; k < 30 * 60; ++k) {
        // An action runs just before the frame it names, and several may share a frame. An entry
        // whose frame has already passed would never match and would hold up all entries after it.
        while (next < script.size() && script[next].frame == frameIndex + 1)
            script[next++].run();
        const Frame frame = step();
        // Every sixth frame gives ten samples a second, at least 300 lines in all. The other
        // conditions add the exact frame of each transition, sound and marker, which sampling
        // alone could miss.
        if (frame.index % 6 == 0 || frame.state != previousState || frame.result != previousResult ||
            !frame.sounds.empty() || !frame.markers.empty())
            lines.push_back(traceLine(frame));
        previousState = frame.state;
        previousResult = frame.result;
    }

    const std::string path = test_support::sourcePath("runtime/platform/testdata/director_trace.txt");
    // An update run writes the file and ends as skipped, so it is not taken for a passed
    // comparison.
    if (test_support::updatingGoldenFiles()) {
        std::ofstream out(path);
        for (const std::string& line : lines)
            out << line << "\n";
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    // Checked before the loop, which indexes both lists with the same i. A moved event can change
    // the number of lines as well as their contents.
    ASSERT_EQ(expected.size(), lines.size()) << "the trace has other frames than " << path;
    // Stops at the first difference, since later lines often differ as a consequence. The
    // tolerance is two units in the last printed digit of the rotations.
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(sameTraceLine(expected[i], lines[i], 2e-3))
            << "expected " << expected[i] << "\n  actual " << lines[i];
}

// --- The user's part ---

bool isIdleFrame(const Frame& frame)
{
    return frame.state == ANIMATION_IDLE;
}

TEST_F(DirectorTest, ATouchWhileIdleStartsTheChangeAndATapTurnsTheChangedFaceBack)
{
    step();
    // Frame 30 is 0.5 s, well short of the shortest idle interval of 4 s, so the change that
    // follows can only come from the touch.
    runUntil([](const Frame& f) { return f.index >= 30; });
    touchDown(0.5f, 0.5f);
    Frame frame = step();
    EXPECT_EQ(frame.state, ANIMATION_CHANGING_IN);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_DISABLE);
    EXPECT_EQ(frame.sounds.size(), 1u);
    touchUp(true);
    // A tap while changing in is consumed and ignored.
    frame = step();
    EXPECT_EQ(frame.state, ANIMATION_CHANGING_IN);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_KEEP);
    EXPECT_EQ(touchEnded, 0);

    frame = runUntil([](const Frame& f) { return f.state == ANIMATION_CHANGED; });
    EXPECT_EQ(frame.result, ANIMATION_RESULT_ENABLE);
    step();
    // A new touch while changed: its first frame answers 1 and starts nothing.
    touchDown(0.5f, 0.5f);
    frame = step();
    EXPECT_EQ(frame.result, ANIMATION_RESULT_ENABLE);
    EXPECT_EQ(frame.state, ANIMATION_CHANGED);
    touchUp(true);
    frame = step();
    EXPECT_EQ(frame.state, ANIMATION_CHANGING_BACK);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_DISABLE);

    frame = runUntil(isIdleFrame);
    // Coming back to idle enables the shuffle button, whereas the first update of a face disables
    // it.
    EXPECT_EQ(frame.result, ANIMATION_RESULT_ENABLE);
    EXPECT_EQ(frame.markers, std::vector<int32_t>{kMarkerStopAllVoices});
    // The new interval counts from the frame that reached idle, not from the tap.
    EXPECT_FLOAT_EQ(animationDirector.idleStartTime, frame.time);
}

TEST_F(DirectorTest, ARequestedChangeWaitsForItsConfirmation)
{
    step();
    ASSERT_EQ(requestFaceChange(), 1);
    // Well past the end of any idle interval: still idle.
    Frame frame = runUntil([](const Frame& f) { return f.index >= 9 * 60; });
    // Frame 540 is at 9.0 s. The interval began at frame 1 and lasts at most 8 s, so it ended by
    // about 8.02 s and the request alone holds the change back.
    EXPECT_EQ(frame.state, ANIMATION_IDLE);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_ENABLE);
    EXPECT_NEAR(animationDirector.overlayAlpha, 1.0f, 1e-4f);
    // Chosen before the confirmation, so the change that starts in the next update uses it, for
    // its sound as well.
    selectChangeExpression(test::kGapeExpression - kItemExpressionBase);
    confirmFaceChange();
    frame = step();
    EXPECT_EQ(frame.state, ANIMATION_CHANGING_IN);
    EXPECT_EQ(animationDirector.changeExpression, test::kGapeExpression);
    ASSERT_EQ(frame.sounds.size(), 1u);
    const auto candidates = changeSoundCandidates(test::kGapeExpression);
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), frame.sounds[0]), candidates.end());

    // Outside idle a request is refused and a confirmation forgets it.
    EXPECT_EQ(requestFaceChange(), 0);
    // The return value tells the caller of the refusal: an accepted item 2 would give 18, the
    // expression number.
    EXPECT_EQ(requestChangeSwitch(2), 2);
    EXPECT_EQ(animationDirector.switchRequested, 0);
}

TEST_F(DirectorTest, ASwitchCrossFadesThePartsSetsAndSwapsThem)
{
    // The setters are plain function pointers, so their lambdas cannot capture and need static
    // storage to write to. That also keeps the vectors valid if a setter is called after this
    // test. They are cleared because a repeated run in the same process would find the old
    // entries.
    static std::vector<std::pair<int32_t, float>> alphas;
    static std::vector<std::pair<int32_t, float>> crossFades;
    alphas.clear();
    crossFades.clear();
    facePartsAlphaSetters.setAlpha = [](int32_t set, float alpha) { alphas.emplace_back(set, alpha); };
    facePartsAlphaSetters.setChangingAlpha = [](int32_t set, float t) { crossFades.emplace_back(set, t); };

    step();
    step();
    ASSERT_EQ(alphas.back(), std::make_pair(0, 0.0f)); // idle: parts hidden
    touchDown(0.5f, 0.5f);
    step();
    touchUp(false);
    runUntil([](const Frame& f) { return f.state == ANIMATION_CHANGED; });
    // The change-in faded set 0 in without ever going down.
    for (size_t i = 1; i < alphas.size(); ++i)
        EXPECT_GE(alphas[i].second, alphas[i - 1].second);
    step();
    EXPECT_EQ(alphas.back(), std::make_pair(0, 1.0f));

    EXPECT_EQ(requestChangeSwitch(test::kSneerExpression - kItemExpressionBase), test::kSneerExpression);
    Frame frame = step();
    EXPECT_EQ(frame.state, ANIMATION_SWITCHING);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_DISABLE);
    EXPECT_EQ(frame.markers, std::vector<int32_t>{kMarkerStopAllVoices});
    EXPECT_EQ(frame.sounds.size(), 1u);
    // Only the spinning switch (kind 3) makes its vanishing eyes hollow.
    static int hollowMismatches;
    hollowMismatches = 0;
    frame = runUntil([](const Frame& f) {
        const bool spinning = f.state == ANIMATION_SWITCHING && animationDirector.switchKind == 3;
        // Adds 1 for each frame where the flag and the kind of switch disagree, in either
        // direction, so the test holds whichever kind was drawn. The frame that leaves the
        // switching state is counted too, and there the flag must be 0 again.
        hollowMismatches += (eyeItemsHollow != 0) != spinning;
        return f.state != ANIMATION_SWITCHING;
    });
    EXPECT_EQ(hollowMismatches, 0);
    EXPECT_EQ(frame.state, ANIMATION_CHANGED);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_ENABLE);
    ASSERT_FALSE(crossFades.empty());
    // The cross-fade is given the outgoing set, 0. Starting near 0 and ending near 1 means neither
    // set jumps in or out of view.
    EXPECT_EQ(crossFades.front().first, 0);
    EXPECT_LT(crossFades.front().second, 0.05f);
    EXPECT_GT(crossFades.back().second, 0.95f);
    EXPECT_EQ(animationDirector.activePartsSet, 1);
    EXPECT_EQ(animationDirector.changeExpression, test::kSneerExpression);
    EXPECT_EQ(itemTextureTables.eye.alpha[1], 1.0f);
    step();
    EXPECT_EQ(alphas.back(), std::make_pair(1, 1.0f));
}

TEST_F(DirectorTest, ThePickerHoldsTheChangeExpressionAndClosingItStartsANewIdleInterval)
{
    step();
    selectChangeExpression(test::kGrinExpression - kItemExpressionBase);
    enterItemsMode();
    Frame frame = step();
    EXPECT_EQ(frame.state, ANIMATION_ITEMS_SHOWN);
    EXPECT_EQ(frame.result, ANIMATION_RESULT_KEEP);
    EXPECT_EQ(animationDirector.overlayAlpha, 0.0f);
    EXPECT_EQ(animationDirector.weights[test::kGrinExpression], 1.0f);
    // The director's own weight was checked above; this one shows that it also reached the face.
    EXPECT_EQ(currentFace->expressions.weights[test::kGrinExpression], 1.0f);
    leaveItemsMode();
    EXPECT_EQ(animationDirector.state, ANIMATION_IDLE);
    // leaveItemsMode acts at once, so its marker is read here before another update replaces the
    // log.
    EXPECT_EQ(markerEventLog.code[markerEventLog.count - 1], kMarkerStopAllVoices);
    // The function is given no time, so the new interval starts at the time of the last update.
    EXPECT_FLOAT_EQ(animationDirector.idleStartTime, frame.time);
}

// A face's selection file may name any number: an item past the weights'
// room (16 items above the base) must never become an index into them.
TEST_F(DirectorTest, ExpressionItemsBeyondTheWeightsAreRefused)
{
    const int32_t grin = test::kGrinExpression - kItemExpressionBase;
    // Item 16 is the first one past the end: 16 + 16 = 32, while the last weight is 31. Items 20
    // and 37 would give 36 and 53. Item -1 would give 15, which lies inside the weights but below
    // the picker's range, so a check of the upper bound alone would let it through.
    const int32_t outside[] = {-1, kDirectorItemExpressions, 20, 37};
    step();
    selectChangeExpression(grin);
    for (int32_t item : outside) {
        selectChangeExpression(item);
        EXPECT_EQ(animationDirector.changeExpression, test::kGrinExpression) << item;
    }
    touchDown(0.5f, 0.5f);
    step();
    touchUp(false);
    runUntil([](const Frame& f) { return f.state == ANIMATION_CHANGED; });
    for (int32_t item : outside) {
        // A refused item comes back unchanged, without the 16 added.
        EXPECT_EQ(requestChangeSwitch(item), item);
        EXPECT_EQ(animationDirector.switchRequested, 0) << item;
    }
    // The face goes on with the expression it had.
    EXPECT_EQ(step().state, ANIMATION_CHANGED);
    EXPECT_EQ(
        animationDirector.weights[test::kGrinExpression], currentFace->expressions.weights[test::kGrinExpression]);
}

TEST_F(DirectorTest, TwoChangesIntoTheSameExpressionGetDifferentSounds)
{
    std::vector<int32_t> changeSounds;
    step();
    // The expression is never selected here, so each round draws from the same list. A round ends
    // idle with the finger up, ready for the next touch to start a change.
    for (int change = 0; change < 4; ++change) {
        touchDown(0.5f, 0.5f);
        Frame frame = step();
        ASSERT_EQ(frame.state, ANIMATION_CHANGING_IN);
        ASSERT_EQ(frame.sounds.size(), 1u);
        changeSounds.push_back(frame.sounds[0]);
        touchUp(false);
        runUntil([](const Frame& f) { return f.state == ANIMATION_CHANGED; });
        touchDown(0.5f, 0.5f);
        // The new touch gets a frame of its own before it ends as a tap, as in the tap test above.
        step();
        touchUp(true);
        runUntil(isIdleFrame);
    }
    for (size_t i = 1; i < changeSounds.size(); ++i)
        EXPECT_NE(changeSounds[i], changeSounds[i - 1]) << "change " << i;
}

TEST(ChangeEvents, ChangeSoundsComeFromTheExpressionsListAndNeverTwiceInARow)
{
    struct Case {
        int32_t expression;
        std::vector<int32_t> candidates;
    };
    // The lists are compared in order, so rearranging a list counts as a change.
    const Case cases[] = {
        {16, {5, 6, 7, 10, 12, 13}},
        {17, {8, 9, 10}},
        {22, {8, 9, 10}},
        {18, {17, 18}},
        {25, {17, 18}},
        {20, {5, 6, 7}},
        {21, {7, 11}},
        {26, {5, 6, 7, 17, 18}},
        {31, {5, 6, 7, 10, 12, 13}},
    };
    os::LogCapture logs;
    randomSeedCounter = kFixedSeedCounter;
    for (const Case& c : cases) {
        const auto list = changeSoundCandidates(c.expression);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), c.candidates) << "expression " << c.expression;
        resetEventLogs(changeEventLog, markerEventLog);
        // -1 is no sound, so the first draw of each case is free to take any candidate.
        lastChangeEventSound = -1;
        // With two candidates, as for expression 18, the twelve sounds have to alternate strictly
        // between 17 and 18.
        for (int k = 0; k < 12; ++k)
            pushChangeEvent(c.expression);
        // Stops the test before the loop reads entries that were not written.
        ASSERT_EQ(changeEventLog.count, 12);
        for (int k = 0; k < 12; ++k) {
            EXPECT_NE(std::find(c.candidates.begin(), c.candidates.end(), changeEventLog.sound[k]), c.candidates.end());
            if (k > 0) {
                EXPECT_NE(changeEventLog.sound[k], changeEventLog.sound[k - 1]);
            }
        }
        EXPECT_TRUE(logs.contains("start change void " + std::to_string(changeEventLog.sound[11])));
    }
    resetDirectorForTesting();
}

TEST(ChangeEvents, AnAmbientSoundBetweenTwoChangesDoesNotLetTheChangeSoundRepeat)
{
    randomSeedCounter = kFixedSeedCounter;
    // Two sounds could differ by luck, so the pair is drawn eight times. Sound 3 is in none of the
    // lists above; if the draw avoided lastChangeSound, the second sound would be free to repeat
    // the first.
    for (int k = 0; k < 8; ++k) {
        resetEventLogs(changeEventLog, markerEventLog);
        pushChangeEvent(test::kGapeExpression);
        lastChangeSound = 3; // an ambient sound came between
        pushChangeEvent(test::kGapeExpression);
        ASSERT_EQ(changeEventLog.count, 2);
        EXPECT_NE(changeEventLog.sound[0], changeEventLog.sound[1]);
    }
    resetDirectorForTesting();
}

TEST(ChangeEvents, DrawingAnotherValueKeepsTheCurrentOneWhenThereIsNoOther)
{
    struct Case {
        std::vector<int32_t> candidates;
        int32_t current;
        int32_t expected;
    };
    // Each case has a single possible answer, so no seed is needed. The list {4, 4} has two
    // entries but no other value: drawing again until the value differs would never end there.
    const Case cases[] = {
        {{7}, 7, 7},
        {{}, 3, 3},
        {{4, 4}, 4, 4},
        {{4, 9}, 4, 9},
        {{9}, -1, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawValueOtherThan(c.candidates, c.current), c.expected);
}

TEST(DirectorShapes, RatesCurvesAndFades)
{
    EXPECT_EQ(rateDivisor(4.5f, 0.0), INT32_MAX);
    // The quotient is -9, which the lower bound raises to 2. Below, 4.5 / 3 truncates to 1 and is
    // raised as well, while 4.5 / 1e-12 is far beyond an int32_t and is held at its maximum.
    EXPECT_EQ(rateDivisor(4.5f, -0.5), 2);
    EXPECT_EQ(rateDivisor(5.5f, 0.5), 11);
    EXPECT_EQ(rateDivisor(4.5f, 3.0), 2);
    EXPECT_EQ(rateDivisor(4.5f, 1e-12), INT32_MAX);

    struct Case {
        float value;
        float expected;
    };
    // The bump at 0.745 is 0.245 from its centre, half the width, so 1 - 0.25 = 0.75; at 0 the
    // distance exceeds the width and the negative value is clamped. The fade from 0.4 ends at 0.65
    // and passes 0.75 halfway, at 0.525. From 0.9 the end is cut from 1.15 to 1, so halfway is
    // 0.95.
    const Case ramps[] = {
        {directorRamp(0.0f, 0.7f), 0.0f},
        {directorRamp(0.35f, 0.7f), 0.5f},
        {directorRamp(0.7f, 0.7f), 1.0f},
        {directorBump(0.5f, 0.5f, 0.49f), 1.0f},
        {directorBump(0.0f, 0.5f, 0.49f), 0.0f},
        {directorBump(0.745f, 0.5f, 0.49f), 0.75f},
        {parabolicFade(0.4f, 0.4f), 0.0f},
        {parabolicFade(0.525f, 0.4f), 0.75f},
        {parabolicFade(0.65f, 0.4f), 1.0f},
        {parabolicFade(0.9f, 0.9f), 0.0f},
        {parabolicFade(0.95f, 0.9f), 0.75f},
    };
    for (const Case& c : ramps)
        EXPECT_NEAR(c.value, c.expected, 1e-5f);
}

} // namespace
} // namespace runtime
