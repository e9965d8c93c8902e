/*
 * Drives the display screen through a simulated clock, touches and screenshots, and checks the
 * frame loop, the director's states and the messages to the delegate. Each test writes a face
 * package first and then opens it by name. Touches only set the runtime's touch state; a following
 * frame turns a tap into a change, so the clock has to advance before the director is examined.
 */
#include "display/display_test_fixture.h"

#include "display/display_state.h"

#include "os/graphics/Image.h"
#include "os/ui/ui_test_support.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace display_test {
namespace {

using runtime::animationDirector;

// Pixels of the face area (between the bars) that differ by more than a
// little between two screenshots.
int differingFacePixels(const os::Image& a, const os::Image& b)
{
    // Every second pixel in both directions is sampled, 191 rows of 160, so the result lies
    // between 0 and 30560.
    int differing = 0;
    for (int y = 44; y < 426; y += 2) {
        for (int x = 0; x < 320; x += 2) {
            os::test::Rgba p = os::test::pixelAt(a, x, y), q = os::test::pixelAt(b, x, y);
            // The comparison counts as 0 or 1, and a tolerance of 12 keeps slight colour
            // differences out of the count.
            differing += !os::test::near(p, q, 12);
        }
    }
    return differing;
}

// A finger on the face for a tenth of a second, as a person taps: the
// director sees it down in the frames between.
void tapFace(os::Driver& driver, os::Point at = {160, 240})
{
    // No frame runs after the release, so the caller must advance the clock before the tap can
    // show its effect.
    driver.sendTouches({{0, os::TouchPhase::Began, at}});
    driver.advance(0.1);
    driver.sendTouches({{0, os::TouchPhase::Ended, at}});
}

TEST_F(DisplayTest, ASavedFaceOpensLiveWithItsThumbnailAndStillPlate)
{
    writeFace("sample_face");
    open("sample_face");
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"did load"}));
    EXPECT_TRUE(screen->stage().isSample());
    EXPECT_EQ(displayFacePath, (documents() / "sample_face").string());

    // The first frame wrote the thumbnail: the whole 320 x 480 frame.
    auto thumbnail = os::Image::fromFile((documents() / "sample_face.jpg").string());
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->pixelWidth(), 320);
    EXPECT_EQ(thumbnail->pixelHeight(), 480);

    // Idle, the still photo covers the face: nothing moves on the screen.
    driver.advance(2.0 - screen->stage().currentDuration());
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_IDLE);
    auto atTwo = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*atTwo, "display_plate_at_2s.png", 8, kGoldenDirectory));
    driver.advance(0.5);
    // Matching the same golden picture half a second later is what proves that the idle face
    // stands still.
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_plate_at_2s.png", 8, kGoldenDirectory));
}

TEST_F(DisplayTest, ATapStartsAChangeAndATapAfterItTurnsTheFaceBack)
{
    writeFace("face_one");
    open("face_one");
    ASSERT_EQ(delegate.messages, (std::vector<std::string>{"did load"}));
    EXPECT_FALSE(screen->stage().isSample());
    driver.advance(1.0);
    auto plate = driver.screenshot();

    tapFace(driver);
    driver.advance(3.0);
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_CHANGED);
    // More than 1000 of the 30560 samples, about three percent, must differ from the idle plate,
    // so a face that stayed as it was cannot pass.
    EXPECT_GT(differingFacePixels(*plate, *driver.screenshot()), 1000);
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_changed.png", 8, kGoldenDirectory));

    tapFace(driver);
    // A short step lets a frame take the tap, yet is brief enough to catch the turn back while it
    // is still under way.
    driver.advance(0.1);
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_CHANGING_BACK);
    driver.advance(3.0);
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_IDLE);
}

TEST_F(DisplayTest, APackageThatCannotBeShownIsReportedAndNothingIsDrawn)
{
    struct Case {
        const char* name;
        // No value means that no file is written at all, while an empty value writes a file
        // without content. The two give different messages.
        std::optional<runtime::test::Bytes> package;
        const char* message;
    };
    const runtime::test::Bytes& sample = runtime::test::sampleFacePackage();
    const Case cases[] = {
        {"missing", std::nullopt, "data file not found"},
        {"empty", runtime::test::Bytes{}, "data file open error"},
        {"truncated", runtime::test::Bytes(sample.begin(), sample.begin() + sample.size() / 3), "create face failed"},
        {"texture_1024", runtime::test::packageWithFaceTextureSide(1024), "create face failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.package)
            writeFace(c.name, *c.package);
        // The delegate serves all the cases, so the message of the case before must go first.
        delegate.messages.clear();
        open(c.name);
        EXPECT_EQ(delegate.messages, (std::vector<std::string>{std::string("error: ") + c.message}));
        driver.advance(0.5);
        ASSERT_TRUE(screen->stage().glView());
        // Half a second has passed with a view in place, so the zero shows that the loop drew
        // nothing, not that it had no time to.
        EXPECT_EQ(screen->stage().glView()->drawnFrameCount(), 0u);
        EXPECT_EQ(runtime::currentFace, nullptr);
        EXPECT_FALSE(std::filesystem::exists(documents() / (std::string(c.name) + ".jpg")));
        // The screen is taken down completely before the next case opens its own: GL ends first,
        // then the view leaves its parent, then the object is released.
        screen->stage().terminateGL();
        screen->view()->removeFromSuperview();
        screen.reset();
    }
}

TEST_F(DisplayTest, TouchesBecomeTapsOnlyWhenTheyStayShortAndBeginOnTheFace)
{
    writeFace("face_one");
    open("face_one");
    // The loop stands still so that no frame consumes the tap.
    screen->procBeforeSleep();
    // One frame may still come after the loop is told to stop, as the sleep test allows. This step
    // lets it pass before the touches begin.
    driver.advance(0.1);
    struct Case {
        const char* name;
        std::vector<os::Point> path;
        bool tap;
    };
    // The wobble strays about 13 points and stays a tap. The drag goes out 32 points and returns
    // to its start, so a touch cannot be judged by where it ends.
    const Case cases[] = {
        {"tap", {{160, 240}}, true},
        {"short wobble", {{160, 240}, {172, 246}, {160, 240}}, true},
        {"drag back to the start", {{160, 240}, {176, 240}, {192, 240}, {176, 240}, {160, 240}}, false},
        {"top bar zone", {{160, 20}}, false},
        {"bottom bar zone", {{120, 470}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the loop standing still no frame clears the flag, so each case must reset it or it
        // would inherit the tap before.
        runtime::touchEnded = 0;
        std::vector<os::Window::TouchInput> inputs;
        for (size_t k = 0; k < c.path.size(); ++k)
            driver.sendTouches({{0, k == 0 ? os::TouchPhase::Began : os::TouchPhase::Moved, c.path[k]}});
        driver.sendTouches({{0, os::TouchPhase::Ended, c.path.back()}});
        EXPECT_EQ(runtime::touchEnded, c.tap ? 1 : 0);
        EXPECT_EQ(runtime::faceTouchState.touching, 0);
    }
    // A touch from a bar zone that moves still moves the face's touch.
    driver.sendTouches({{0, os::TouchPhase::Began, {160, 20}}});
    driver.sendTouches({{0, os::TouchPhase::Moved, {160, 120}}});
    EXPECT_EQ(runtime::faceTouchState.touching, 1);
    // The face's touch position is a fraction of the height measured from the bottom: 120 of 480
    // points from the top gives 0.75.
    EXPECT_NEAR(runtime::faceTouchState.y, 1.0 - 120.0 / 480.0, 1e-6);
    driver.sendTouches({{0, os::TouchPhase::Ended, {160, 120}}});
}

TEST_F(DisplayTest, APressAndReleaseWithinOneFrameStartsTheChange)
{
    writeFace("face_one");
    open("face_one");
    driver.advance(0.5);
    ASSERT_EQ(animationDirector.state, runtime::ANIMATION_IDLE);
    // A touchpad's tap-to-click: down and up before the next frame.
    driver.sendTouches({{0, os::TouchPhase::Began, {160, 240}}});
    driver.sendTouches({{0, os::TouchPhase::Ended, {160, 240}}});
    // The tap has to outlive the release until a frame sees it; otherwise so short a touch would
    // be lost.
    driver.advance(2 * kFrame);
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_CHANGING_IN);
    driver.advance(1.0);
    EXPECT_EQ(animationDirector.state, runtime::ANIMATION_CHANGED);
}

TEST_F(DisplayTest, AReopenedFaceChangesAfterAFreshIdleIntervalOfFourToEightSeconds)
{
    writeFace("face_one");
    open("face_one");
    // Watched for two minutes: the last idle interval began late on the
    // screen's clock.
    time.clock().setNow(os::now().addingSeconds(110));
    // Moving the clock 110 seconds ahead has used up the idle interval, so the face changes here
    // without a tap.
    driver.advance(2.0);
    ASSERT_EQ(animationDirector.state, runtime::ANIMATION_CHANGED);
    tapFace(driver);
    driver.advance(2.0);
    ASSERT_EQ(animationDirector.state, runtime::ANIMATION_IDLE);
    // Makes sure the old screen really leaves a late idle start behind. Without it the reopened
    // face would have nothing stale to be confused by.
    ASSERT_GT(animationDirector.idleStartTime, 100.0f);
    screen->stage().terminateGL();
    screen->view()->removeFromSuperview();
    screen.reset();

    open("face_one");
    // The limit of 20 seconds ends the loop if the face never changes, and the upper bound below
    // then fails.
    while (animationDirector.state == runtime::ANIMATION_IDLE && screen->stage().currentDuration() < 20)
        driver.advance(0.1);
    // The clock moves in steps of 0.1, so a change due at 8 seconds may be seen slightly later;
    // hence 8.2.
    EXPECT_GE(screen->stage().currentDuration(), 4.0f);
    EXPECT_LE(screen->stage().currentDuration(), 8.2f);
}

TEST_F(DisplayTest, SleepStopsTheLoopAndTheClockCountsTheTimeAsleep)
{
    writeFace("face_one");
    open("face_one");
    const float before = screen->stage().currentDuration();
    const uint64_t frames = screen->stage().glView()->drawnFrameCount();
    screen->procBeforeSleep();
    driver.advance(2.0);
    // One frame more is accepted, because a frame may already be due when the loop is stopped.
    EXPECT_LE(screen->stage().glView()->drawnFrameCount(), frames + 1);
    screen->procAfterSleep();
    driver.advance(0.1);
    EXPECT_GT(screen->stage().glView()->drawnFrameCount(), frames + 3);
    // Two seconds asleep and a tenth awake make 2.1: the time asleep counts although no frames
    // were drawn.
    EXPECT_NEAR(screen->stage().currentDuration(), before + 2.1, 0.05);
}

} // namespace
} // namespace display_test
