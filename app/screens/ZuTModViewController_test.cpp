#include "app/screens/ZuTModViewController.h"
#include "app/screens/edit_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using edit_test::astronautPhoto;

class ModScreenTest : public edit_test::EditingScreenTest, public ZuTModViewControllerDelegate {
protected:
    ModScreenTest() { open({0.6f, 0.6f, 0.4f, 0.6f, 0.5f, 0.4f}); }
    ~ModScreenTest() override { screen->view()->removeFromSuperview(); }

    void open(const std::array<float, 6>& points)
    {
        if (screen)
            screen->view()->removeFromSuperview();
        screen = std::make_shared<ZuTModViewController>();
        screen->init_c(astronautPhoto(), points);
        screen->setDelegate(this);
        window().addSubview(screen->view());
        driver.advance(0.3); // slides in
        reported.reset();
        messages.clear();
    }
    os::Point markerCenter(int tag) const { return screen->photo().markers().markerView(tag)->center(); }

    void ZuTModViewControllerDone(const RecreateParams& params) override
    {
        messages.push_back("done");
        reported = params.values();
    }
    void ZuTModViewControllerCancel() override { messages.push_back("cancel"); }
    void ZuTModViewControllerDismiss() override { messages.push_back("dismiss"); }

    std::shared_ptr<ZuTModViewController> screen;
    std::optional<std::array<float, 8>> reported;
};

void expectValues(const std::array<float, 8>& actual, const std::array<float, 8>& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "value " << i;
}

// Untouched, the screen reports the points it was given and no displacement;
// it fades out and then tells the owner it is gone.
TEST_F(ModScreenTest, OkWithoutChangesReportsThePointsAsGiven)
{
    EXPECT_EQ(markerCenter(0), (os::Point{208, 192}));
    EXPECT_EQ(markerCenter(1), (os::Point{112, 192}));
    EXPECT_EQ(markerCenter(2), (os::Point{160, 288}));
    driver.tap({283, 453});
    ASSERT_TRUE(reported);
    expectValues(*reported, {0, 0, 0.6f, 0.6f, 0.4f, 0.6f, 0.5f, 0.4f});
    EXPECT_EQ(messages, std::vector<std::string>{"done"});
    driver.advance(0.3);
    EXPECT_EQ(messages, (std::vector<std::string>{"done", "dismiss"}));
    EXPECT_EQ(screen->view()->alpha(), 0);
}

// Scrolling the photo 40 points to the left moves every marker with it;
// ok reports the displacement and points 40/480 further left.
TEST_F(ModScreenTest, ScrollingThePhotoMovesTheMarkersWithIt)
{
    screen->photo().scroll()->setContentOffset({120, 0});
    driver.settle();
    EXPECT_EQ(markerCenter(0), (os::Point{168, 192}));
    EXPECT_EQ(markerCenter(1), (os::Point{72, 192}));
    EXPECT_EQ(markerCenter(2), (os::Point{120, 288}));
    constexpr float d = 40.0f / 480;
    expectValues(screen->doneValues().values(), {d, 0, 0.6f - d, 0.6f, 0.4f - d, 0.6f, 0.5f - d, 0.4f});
}

// A finger on the photo, off the markers, scrolls it: the markers go along
// until the left eye reaches the screen's margin, where it stops and the
// others keep their distance from it.
TEST_F(ModScreenTest, AFingerOnThePhotoScrollsItAndTheMarkersStopAtTheMargin)
{
    driver.drag({250, 380}, {220, 380});
    double moved = screen->photo().scroll()->contentOffset().x - 80;
    EXPECT_GT(moved, 15);
    EXPECT_NEAR(markerCenter(1).x, 112 - moved, 1e-3);
    EXPECT_FALSE(screen->photo().markers().loupe()) << "no marker was touched";

    driver.drag({250, 380}, {100, 380});
    driver.advance(1); // springs back from beyond the edge
    EXPECT_EQ(screen->photo().scroll()->contentOffset().x, 160);
    auto values = screen->doneValues().values();
    EXPECT_FLOAT_EQ(values[4], 0.26666668f);         // left eye at its bound
    EXPECT_GE(values[2] - values[4], 0.15f - 1e-6f); // right eye beyond it
    EXPECT_NEAR(markerCenter(1).x, 0.26666668 * 480 - 80, 1e-3);
}

// Dragged markers keep the point editor's rules, and ok reports them as
// shown: never a right eye left of the left eye or a mouth above the eyes.
TEST_F(ModScreenTest, DraggedMarkersKeepAFaceAndOkReportsWhatShows)
{
    struct Case {
        const char* what;
        int tag;
        os::Point to;
        std::array<float, 8> expected;
    } cases[] = {
        {"left eye right past the right eye", 1, {256, 192},
            {0, 0, 0.73333335f, 0.6f, 0.58333335f, 0.6f, 0.63333335f, 0.4f}},
        {"right eye left past the left eye", 0, {20, 192},
            {0, 0, 0.41666669f, 0.6f, 0.26666668f, 0.6f, 0.36666669f, 0.4f}},
        {"mouth above the eyes", 2, {160, 120}, {0, 0, 0.6f, 0.85f, 0.4f, 0.85f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open({0.6f, 0.6f, 0.4f, 0.6f, 0.5f, 0.4f});
        driver.drag(markerCenter(c.tag), c.to);
        auto values = screen->doneValues().values();
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], 2e-6) << "value " << i;
        for (int tag = 0; tag < 3; ++tag) {
            os::Point shown = markerCenter(tag);
            EXPECT_NEAR((shown.x + 80) / 480, values[2 + 2 * tag], 1e-6);
            EXPECT_NEAR((480 - shown.y) / 480, values[3 + 2 * tag], 1e-6);
        }
    }
}

// While a marker is dragged the loupe shows the photo around it; when the
// finger lifts it goes.
TEST_F(ModScreenTest, TheLoupeFollowsTheDraggedMarker)
{
    open(edit_test::astronautPoints());
    os::Point mouth = markerCenter(2);
    driver.sendTouches({{0, os::TouchPhase::Began, mouth}});
    driver.sendTouches({{0, os::TouchPhase::Moved, {mouth.x + 6, mouth.y + 4}}});
    driver.sendTouches({{0, os::TouchPhase::Moved, {mouth.x + 12, mouth.y + 8}}});
    ASSERT_TRUE(screen->photo().markers().loupe() && screen->photo().markers().loupe()->superview());
    EXPECT_EQ(screen->photo().markers().loupe()->touchPoint(), markerCenter(2));
    EXPECT_EQ(screen->photo().markers().loupe()->partsIndex(), 3);
    EXPECT_TRUE(looksLike("mod_loupe_drag.png"));
    driver.sendTouches({{0, os::TouchPhase::Ended, {mouth.x + 12, mouth.y + 8}}});
    EXPECT_FALSE(screen->photo().markers().loupe()->superview());
}

// Back tells the owner at once, and again once the screen has slid out.
TEST_F(ModScreenTest, BackSlidesTheScreenOut)
{
    driver.tap({37, 22});
    EXPECT_EQ(messages, std::vector<std::string>{"cancel"});
    driver.tap({37, 22});
    driver.advance(0.3);
    EXPECT_EQ(messages, (std::vector<std::string>{"cancel", "dismiss"}));
    EXPECT_EQ(screen->view()->frame().x(), 320);
    EXPECT_FALSE(reported);
}

}
