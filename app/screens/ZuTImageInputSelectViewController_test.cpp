/*
 * Checks the photo source chooser from its arrival to its exit. The fixture makes a recording root
 * the window's root controller and the chooser's delegate; tests tap a button, move the clock by
 * the length of an animation and compare the recorded events with the chooser's position and
 * alpha. The choice must be recorded right after the tap and "back next" only when the animation
 * is over.
 */
#include "app/screens/ZuTImageInputSelectViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "app/screens/tap_points_test.h"

#include "os/ui/ImagePickerController.h"
#include "os/ui/photo_album.h"

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace input_select_screen_test {

using namespace tap::inputSelect;

// Stands in for the root controller: records the chooser's messages and,
// for the photo library, presents the image picker as the root does.
class InputSelectRoot : public os::ViewController, public ZuTImageInputSelectDelegate {
public:
    void ZutImageInputSelectMethodSelected(int method) override
    {
        events.push_back("method " + std::to_string(method));
        if (method != ZuTImageInputSelectViewController::Library)
            return;
        // The picker is presented from inside the message, while the chooser is still on screen,
        // so its transition overlaps the chooser's fade. The other methods are only recorded.
        picker = std::make_shared<os::ImagePickerController>();
        picker->setSourceType(os::ImagePickerSourceType::PhotoLibrary);
        presentModalViewController(picker, true);
    }
    void ZutImageInputSelectBack() override { events.push_back("back"); }
    void ZutImageInputSelectBackNext() override { events.push_back("back next"); }

    std::vector<std::string> events;
    std::shared_ptr<os::ImagePickerController> picker;
};

class Chooser : public ScreenTest {
public:
    Chooser() { application.window().setRootViewController(root); }

    std::shared_ptr<ZuTImageInputSelectViewController> openChooser(int animationMode = 0)
    {
        auto chooser = std::make_shared<ZuTImageInputSelectViewController>(animationMode);
        chooser->setDelegate(root.get());
        root->view()->addSubview(chooser->view());
        // Settling does not play the arrival: a chooser of mode 1 still shows at x = 320
        // afterwards, which the arrival test relies on.
        driver.settle();
        return chooser;
    }

    std::shared_ptr<InputSelectRoot> root = std::make_shared<InputSelectRoot>();
};

TEST_F(Chooser, TheLibraryOpensTheImagePickerWhileTheChooserFadesAway)
{
    // The picker should list exactly this one file, so it is copied in before the tap.
    std::filesystem::copy_file(test_support::testDataPath("astronaut.png"), os::photoLibraryDirectory() / "victim.png");
    auto chooser = openChooser();
    driver.tap(kLibrary);
    EXPECT_EQ(root->events, std::vector<std::string>{"method 1"});
    // Exactly one slide length ends the fade; the picker's transition gets its own time below.
    driver.advance(app::ScreenSlide::Duration);
    EXPECT_EQ(root->events, (std::vector<std::string>{"method 1", "back next"}));
    EXPECT_DOUBLE_EQ(chooser->view()->alpha(), ZuTImageInputSelectViewController::ChosenAlpha);
    driver.advance(os::ViewController::TransitionDuration);
    ASSERT_TRUE(root->picker);
    EXPECT_EQ(root->picker->view()->window(), &application.window());
    EXPECT_EQ(root->picker->shownFiles().size(), 1u);
    driver.saveScreenshot(os::test::screenshotPath("chooser_library_picker.png"));
}

TEST_F(Chooser, EachChoiceIsReportedBeforeTheScreenGoesItsWay)
{
    // The events in order, then where the view rests and its alpha once the exit has finished.
    struct Case {
        os::Point button;
        std::vector<std::string> events;
        double x;
        double alpha;
    };
    const Case cases[] = {
        {kBackButton, {"back", "back next"}, 320, 1},
        {kAlbum, {"method 2", "back next"}, -320, 1},
        {kCamera, {"method 0", "back next"}, 0, ZuTImageInputSelectViewController::ChosenAlpha},
    };
    for (const Case& c : cases) {
        root->events.clear();
        auto chooser = openChooser();
        driver.tap(c.button);
        // Before time moves on, only the choice itself may have been recorded.
        EXPECT_EQ(root->events, std::vector<std::string>{c.events.front()});
        // Only the first choice counts.
        driver.tap(kBackButton);
        // These taps fall into the running exit and must add no event and not change its
        // direction.
        driver.tap(kAlbum);
        driver.advance(app::ScreenSlide::Duration);
        EXPECT_EQ(root->events, c.events);
        EXPECT_EQ(chooser->view()->frame().x(), c.x) << c.events.front();
        EXPECT_DOUBLE_EQ(chooser->view()->alpha(), c.alpha) << c.events.front();
        // Nobody else takes the view away here, as the recording root only notes "back next"; left
        // in place it would stay under the next case.
        chooser->view()->removeFromSuperview();
    }
}

TEST_F(Chooser, ArrivesFromWhereTheUserComesFrom)
{
    struct Case {
        int mode;
        double start;
    };
    for (const Case& c : {Case{1, 320}, Case{2, -320}, Case{0, 0}}) {
        auto chooser = openChooser(c.mode);
        // The presentation frame is what shows while the animation runs: 320 is one screen width
        // to the right, -320 one to the left.
        EXPECT_EQ(chooser->view()->presentationFrame().x(), c.start) << c.mode;
        driver.advance(app::ScreenSlide::Duration);
        EXPECT_EQ(chooser->view()->presentationFrame().x(), 0) << c.mode;
        chooser->view()->removeFromSuperview();
    }
}

TEST_F(Chooser, LooksFinishedInEachLanguage)
{
    for (const char* language : {"en", "ja"}) {
        // The language is chosen before the chooser opens, since its texts are looked up while it
        // loads.
        useLanguage(language);
        auto chooser = openChooser();
        EXPECT_TRUE(looksLike(std::string("chooser_") + language + ".png")) << language;
        chooser->view()->removeFromSuperview();
    }
}

} // namespace input_select_screen_test
