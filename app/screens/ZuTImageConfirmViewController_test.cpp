/*
 * Drives the confirmation screen with scripted gestures and raw touches, and checks the placement
 * it keeps, the values it reports and the order of its delegate calls. Tests open the screen
 * through openConfirm(), which makes a picture of the wanted size, sets the recording owner and
 * waits for the slide-in to end. The expected numbers rest on a frame of 310 points centred at
 * 160, 211. The owner outlives the single screens, so its messages add up within a test until
 * cleared.
 */
#include "app/screens/ZuTImageConfirmViewController.h"

#include "app/screens/screen_test_fixture.h"

#include "os/ui/Script.h"

#include <cmath>

namespace {

class RecordingOwner : public ZuTImageConfirmViewControllerDelegate {
public:
    void ZuTImageConfirmViewControllerEditDone(float x, float y, float zoom, float angle) override
    {
        messages.push_back("done");
        done = {x, y, zoom, angle};
    }
    void ZuTImageConfirmViewControllerCancelled() override { messages.push_back("cancelled"); }
    void ZuTImageConfirmViewControllerCancelledNext() override { messages.push_back("next"); }

    std::vector<std::string> messages;
    // Offset x, offset y, zoom and angle from the latest done call; zeros before the first.
    std::array<float, 4> done{};
};

class Confirm : public ScreenTest {
public:
    // The test photo cut to a width x height picture (filled, centred).
    static std::shared_ptr<os::Image> photo(int width, int height)
    {
        auto source = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
        auto context = os::BitmapContext::create(width, height, os::PixelFormat::RGBA, os::Origin::TopLeft);
        if (!source || !context)
            return nullptr;
        // The larger ratio covers the whole picture, and the surplus is cut evenly on both sides.
        // A 100 x 100 source for a 200 x 300 picture is scaled by 3 and drawn from x = -50.
        const double scale = std::max(width / source->size().width, height / source->size().height);
        const double w = source->size().width * scale, h = source->size().height * scale;
        context->drawImageUpright(*source, {(width - w) / 2, (height - h) / 2, w, h});
        return context->makeImage();
    }

    std::shared_ptr<ZuTImageConfirmViewController> openConfirm(int width = 512, int height = 683)
    {
        auto screen = std::make_shared<ZuTImageConfirmViewController>(photo(width, height));
        screen->setDelegate(&owner);
        show(screen);
        driver.advance(app::ScreenSlide::Duration);
        return screen;
    }

    void runScript(const std::string& text)
    {
        std::string error;
        auto script = os::Script::parse(text, "confirm.txt", &error);
        ASSERT_TRUE(script) << error;
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(script->run(driver, &error)) << error;
    }

    RecordingOwner owner;
};

TEST_F(Confirm, ThePhotoFillsTheFrameOverflowingOneWay)
{
    struct Case {
        int width, height;
        double filledWidth, filledHeight;
    };
    // The shorter side becomes 310 and the other follows: 683 * 310 / 512 is about 413.5. A square
    // picture fits with nothing hanging over.
    const Case cases[] = {
        {512, 683, 310, 413.5},
        {683, 512, 413.5, 310},
        {400, 400, 310, 310},
    };
    for (const Case& c : cases) {
        auto screen = openConfirm(c.width, c.height);
        EXPECT_NEAR(screen->photo().imageSize().width, c.filledWidth, 0.05) << c.width << "x" << c.height;
        EXPECT_NEAR(screen->photo().imageSize().height, c.filledHeight, 0.05) << c.width << "x" << c.height;
        // Zoom is counted from the filled size, so 1 means filling the frame whatever the
        // picture's pixels.
        EXPECT_EQ(screen->photo().imageZoom(), 1);
        screen->view()->removeFromSuperview();
    }
}

TEST_F(Confirm, GesturesPlaceThePhotoWithinItsLimits)
{
    struct Case {
        const char* name;
        const char* script;
        float offX, offY, zoom, angle;
    };
    // The zoom that brings the long side from 413.5 points down to 310, about 0.75.
    const float fitting = float(310 / 413.5);
    // The moves are limited to half the frame, 155 points. Spreading from 80 to 160 apart gives
    // zoom 2. In the last case the line between the fingers leans 30 across for 110 up, first to
    // the right and then to the left, so the turn is twice atan(30 / 110), about 30.5 degrees.
    const Case cases[] = {
        // 200 points right stops with the photo's centre at the frame's edge.
        {"move right", "drag 60 211 260 211 0.5\n", 155, 0, 1, 0},
        {"move up a little", "drag 160 211 160 171\n", 0, -40, 1, 0},
        // Fingers 160 apart pinched to 40 apart: a quarter, held at the zoom
        // that fits the whole photo.
        {"pinch in", "pinch 80 211 240 211 140 211 180 211\n", 0, 0, fitting, 0},
        {"spread out", "pinch 120 211 200 211 80 211 240 211\n", 0, 0, 2, 0},
        // The fingers' line turned an eighth clockwise about its middle ...
        {"turn", "pinch 100 211 220 211 117.57 168.57 202.43 253.43\n", 0, 0, 1, float(M_PI / 4)},
        // ... and from up-right to up-left: anticlockwise, across the vertical.
        {"turn across the vertical", "pinch 145 266 175 156 175 266 145 156\n", 0, 0, 1,
            -2 * std::atan(30.0f / 110.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.messages.clear();
        auto screen = openConfirm();
        runScript(c.script);
        EXPECT_NEAR(screen->photo().imageOffX(), c.offX, 0.01);
        EXPECT_NEAR(screen->photo().imageOffY(), c.offY, 0.01);
        EXPECT_NEAR(screen->photo().imageZoom(), c.zoom, 1e-4);
        EXPECT_NEAR(screen->photo().rotationAngle(), c.angle, 1e-3);
        // Taps the done button, then waits out the 0.3 seconds of FadeDuration, after which "next"
        // has come and the view is fully transparent.
        runScript("tap 283 453\nadvance 0.3\n");
        EXPECT_EQ(owner.messages, (std::vector<std::string>{"done", "next"}));
        EXPECT_NEAR(owner.done[0], c.offX / 310, 1e-4);
        EXPECT_NEAR(owner.done[1], c.offY / 310, 1e-4);
        EXPECT_NEAR(owner.done[2], c.zoom, 1e-4);
        EXPECT_NEAR(owner.done[3], c.angle, 1e-3);
        EXPECT_EQ(screen->view()->alpha(), 0);
        screen->view()->removeFromSuperview();
    }
}

TEST_F(Confirm, AFingerLeftFromATwoFingerMoveIsSkippedOnce)
{
    auto screen = openConfirm();
    driver.sendTouches({{0, os::TouchPhase::Began, {100, 200}}, {1, os::TouchPhase::Began, {200, 200}}});
    // Both fingers go 10 points right, and so does the photo.
    driver.sendTouches({{0, os::TouchPhase::Moved, {110, 200}}, {1, os::TouchPhase::Moved, {210, 200}}});
    EXPECT_NEAR(screen->photo().imageOffX(), 10, 1e-4);
    // Only finger 0 moves now. Its first step alone, 20 points, is dropped and the offset stays at
    // 10; the following step from 130 to 140 counts again and makes it 20.
    driver.sendTouches({{0, os::TouchPhase::Moved, {130, 200}}});
    EXPECT_NEAR(screen->photo().imageOffX(), 10, 1e-4);
    driver.sendTouches({{0, os::TouchPhase::Moved, {140, 200}}});
    EXPECT_NEAR(screen->photo().imageOffX(), 20, 1e-4);
    driver.sendTouches({{0, os::TouchPhase::Ended, {140, 200}}, {1, os::TouchPhase::Ended, {210, 200}}});
}

TEST_F(Confirm, BackCancelsAndSlidesAwayOnce)
{
    auto screen = openConfirm();
    // Back is tapped first, so the tap on done during the slide is ignored. At 0.29 seconds the
    // slide is just short of its end and "next" must not have come yet.
    runScript("tap 37 22\ntap 283 453\nadvance 0.29\n");
    EXPECT_EQ(owner.messages, std::vector<std::string>{"cancelled"});
    runScript("advance 0.01\n");
    EXPECT_EQ(owner.messages, (std::vector<std::string>{"cancelled", "next"}));
    // One full screen width to the right, so nothing of the view is left in sight.
    EXPECT_EQ(screen->view()->frame().x(), 320);
}

TEST_F(Confirm, LooksFinished)
{
    useLanguage("en");
    auto screen = openConfirm();
    EXPECT_TRUE(looksLike("confirm_en.png"));
    screen->view()->removeFromSuperview();
    // Turned, enlarged and moved, in Japanese.
    useLanguage("ja");
    auto turned = openConfirm();
    // The fingers go from 120 apart and level to about 156.5 apart and sloping, which gives a zoom
    // of about 1.3 and a clockwise turn of about 26.6 degrees. The drag then adds 20 points left
    // and 20 down.
    runScript("pinch 100 211 220 211 96 166 236 236 0.5\ndrag 160 211 140 231\n");
    EXPECT_TRUE(looksLike("confirm_moved_ja.png"));
}

} // namespace
