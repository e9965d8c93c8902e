/*
 * Drives controllers through a test window: one table-built screen checked for loading, outlets,
 * drawing and taps, and one modal screen that logs its appearance callbacks. Each test puts the
 * sample screen's view in the window first, because that loads it and makes it reachable by
 * touches. The animated case moves time on with the driver before checking results, while the one
 * without animation checks at once.
 */
#include "os/ui/ViewController.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/Script.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using test::pixelAt;
using test::Rgba;

// A screen written the way the application's screens are: a layout table
// with outlets and actions.
class SampleScreen : public ViewController {
public:
    // Empty until loadView builds the layout table, which fills them.
    std::shared_ptr<View> topbar;
    std::shared_ptr<Label> title;
    std::shared_ptr<Button> start;
    std::shared_ptr<ImageView> picture;
    int startPresses = 0;
    int loads = 0;
    std::shared_ptr<Image> art = test::testImage(40, 40, {0.9, 0.6, 0.1, 1});

    // Child frames are relative to the parent: the title's 60 + 200 leaves 60 points on either
    // side of the 320-point bar. The bottom strip has no outlet and is found by its tag, 5.
    Layout layout() override
    {
        return {
            layoutItem(topbar, {0, 0, 320, 44})
                .background(Color{0.2, 0.25, 0.35, 1})
                .children({
                    layoutItem(title, {60, 0, 200, 44})
                        .text("Choose a photo")
                        .font(Font::boldSystemFont(20))
                        .textColor({1, 1, 1, 1})
                        .alignment(TextAlignment::Center),
                }),
            layoutItem(picture, {100, 100, 120, 120}).set([this](ImageView& v) { v.setImage(art); }),
            layoutItem(start, {60, 300, 200, 44})
                .set([](Button& b) {
                    b.setBackgroundImage(test::testImage(20, 20, {0.1, 0.5, 0.2, 1}));
                })
                .title("Start")
                .action([this] { ++startPresses; }),
            layoutItem<View>({0, 436, 320, 44}).background(Color{0.15, 0.15, 0.15, 1}).tag(5),
        };
    }
    void viewDidLoad() override
    {
        // Stays at 1 however often these tests call view(), since the first call does the loading.
        ++loads;
        view()->setBackgroundColor(Color{0.93, 0.93, 0.9, 1});
    }
};

using ViewControllerTest = test::UiTest;

TEST_F(ViewControllerTest, ALayoutTableBuildsTheScreenWithItsOutletsAndRendersToTheGolden)
{
    auto screen = std::make_shared<SampleScreen>();
    EXPECT_FALSE(screen->isViewLoaded());
    window().addSubview(screen->view());
    EXPECT_EQ(screen->loads, 1);
    // Fatal on failure, because the next lines dereference the outlets.
    ASSERT_TRUE(screen->topbar && screen->title && screen->start && screen->picture);
    EXPECT_EQ(screen->title->superview(), screen->topbar.get());
    EXPECT_EQ(screen->view()->viewWithTag(5)->frame(), (Rect{0, 436, 320, 44}));
    EXPECT_EQ(screen->view()->nextResponder(), screen.get());
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "layout_table.png"));
}

TEST_F(ViewControllerTest, AScriptedTapOnAButtonRunsItsAction)
{
    auto screen = std::make_shared<SampleScreen>();
    window().addSubview(screen->view());
    std::string error;
    // The first tap hits the middle of start (x 60 to 260, y 300 to 344). The second lands on the
    // picture, so the count must stay at 1. The comment and the blank line must parse too.
    auto script = Script::parse("# tap the start button\ntap 160 322\n\ntap 160 200\n", "tap.txt", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->run(driver, &error)) << error;
    EXPECT_EQ(screen->startPresses, 1);
}

// Logs the callbacks in the order they arrive and paints itself green, so both the sequence and
// the visible screen can be checked.
class ModalScreen : public ViewController {
public:
    std::vector<std::string> events;
    void viewWillAppear(bool) override { events.push_back("will appear"); }
    void viewDidAppear(bool) override { events.push_back("did appear"); }
    void viewWillDisappear(bool) override { events.push_back("will disappear"); }
    void viewDidDisappear(bool) override { events.push_back("did disappear"); }
    void viewDidLoad() override { view()->setBackgroundColor(Color{0, 0.6, 0, 1}); }
};

TEST_F(ViewControllerTest, AModalScreenPresentedAndDismissedCallsItsCompletions)
{
    for (auto style : {ModalTransitionStyle::CoverVertical, ModalTransitionStyle::FlipHorizontal,
             ModalTransitionStyle::CrossDissolve}) {
        auto home = std::make_shared<SampleScreen>();
        window().addSubview(home->view());
        auto modal = std::make_shared<ModalScreen>();
        modal->setModalTransitionStyle(style);
        int presented = 0, dismissed = 0;
        home->presentViewController(modal, true, [&] { ++presented; });
        EXPECT_EQ(home->presentedViewController(), modal.get());
        EXPECT_EQ(modal->presentingViewController(), home.get());
        EXPECT_EQ(presented, 0);
        // 0.45 seconds passes the end of the 0.4 second transition, including both 0.2 second
        // halves of a flip.
        driver.advance(ViewController::TransitionDuration + 0.05);
        EXPECT_EQ(presented, 1);
        // Green 0.6 becomes 0.6 * 255 = 153. At this point home would show its pale background, as
        // its picture ends at y 220.
        EXPECT_EQ(pixelAt(*driver.screenshot(), 160, 240), (Rgba{0, 153, 0, 255}));
        // Touches reach the modal screen, not the one below.
        driver.tap({160, 322});
        EXPECT_EQ(home->startPresses, 0);

        // modal presents nothing itself, so the call is handed to home, which does the dismissing.
        modal->dismissViewControllerAnimated(true, [&] { ++dismissed; });
        driver.advance(ViewController::TransitionDuration + 0.05);
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(modal->view()->superview(), nullptr);
        EXPECT_EQ(home->presentedViewController(), nullptr);
        EXPECT_EQ(
            modal->events, (std::vector<std::string>{"will appear", "did appear", "will disappear", "did disappear"}));
        driver.tap({160, 322});
        EXPECT_EQ(home->startPresses, 1);
        // The window would otherwise keep this pass's screen under the next one.
        home->view()->removeFromSuperview();
    }
}

TEST_F(ViewControllerTest, WithoutAnimationPresentingAndDismissingHappenAtOnce)
{
    auto home = std::make_shared<SampleScreen>();
    window().addSubview(home->view());
    auto modal = std::make_shared<ModalScreen>();
    bool done = false;
    home->presentModalViewController(modal, false);
    EXPECT_EQ(modal->view()->window(), &window());
    // Dismissing from the presenting side this time. No time is advanced, so completion must have
    // run before the call returns.
    home->dismissViewControllerAnimated(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(modal->view()->window());
    EXPECT_TRUE(home->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(home->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

} // namespace
} // namespace os
