// The recipients page in a real window when a display is there (the CTest
// entry share.RealWindowUnderXvfb runs it under xvfb-run and clicks through
// the X server with xdotool), headless otherwise, where the driver clicks
// the same points.

#include "share/ShareRecipientsPage.h"

#include "app/state/ZuTFileUtils.h"
#include "os/data/TemporaryHome.h"
#include "os/data/property_list.h"
#include "os/services/services_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/real_window_test_support.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

// A bare 320 by 480 screen for the page to slide over; the click points below are in its
// coordinates.
class Host : public os::ViewController {
public:
    void loadView() override { setView(std::make_shared<os::View>(os::Rect{0, 0, 320, 480})); }
};

// Clicks: mark the second row, Edit, the first row's delete button, YES.
TEST(RecipientsRealWindow, ClicksMarkAndDeleteRecipients)
{
    // Each sum is the list's origin (10.5, 105), the control's offset in its row and 13 points to
    // land inside it. The second row adds one step of 41, which gives (284.6, 164.55).
    const os::Point markSecond{10.5 + 261.1 + 13, 105 + 41 + 5.55 + 13};
    const os::Point edit{300, 22};
    // The first row adds no step: (35.5, 123.55).
    const os::Point deleteFirst{10.5 + 12 + 13, 105 + 5.55 + 13};
    // Must come before the path is asked for, so the test writes its property list in a home of
    // its own.
    os::TemporaryHome home;
    const std::string path = ZuTFileUtils::docDirSlash() + "shareMovie.plist";
    ASSERT_TRUE(os::writePropertyList(
        path, os::Dictionary{{"mail_addresses", "Ann.L,ann@x.org;Bob,bob@y.org"}}, os::PropertyListFormat::Xml));
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        // Loaded after the file is written, so the page starts with both stored recipients.
        ShareSettings settings = ShareSettings::load(ShareSettings::Kind::Movie, {});
        auto host = std::make_shared<Host>();
        application.window().addSubview(host->view());
        ShareRecipientsPage page(*host, settings);
        page.mailSettingPressed();

        auto window = os::DisplayHost::open(application, 1);
        if (!window) {
            // Without a display the test goes on headless, unless the environment variable is set:
            // then a missing window is a failure.
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            driver.advance(0.5);
            driver.tap(markSecond);
            driver.tap(edit);
            driver.tap(deleteFirst);
            driver.advance(0.5);
            auto yes = os::test::alertButtonCentre(application.window(), "YES");
            ASSERT_TRUE(yes);
            driver.tap(*yes);
            driver.advance(0.5);
        } else {
            // The condition never holds, so this simply keeps the run loop going for half a
            // second. The false result is expected and ignored.
            test_support::runLoopUntil([] { return false; }, 0.5);
            ASSERT_TRUE(os::test::clickWindow(window->nativeWindow(), markSecond));
            // A real click arrives through the X server some time later, so its effect is awaited
            // before the next click. The 30 seconds are only an upper limit.
            ASSERT_TRUE(test_support::runLoopUntil([&] { return page.rows().items()[1]->isEffective(); }, 30.0));
            ASSERT_TRUE(os::test::clickWindow(window->nativeWindow(), edit));
            ASSERT_TRUE(test_support::runLoopUntil([&] { return page.mailEditMode() == 1; }, 30.0));
            // The mode is already set, but the rows get a moment to be drawn in it before the
            // picture is taken and the delete button clicked.
            test_support::runLoopUntil([] { return false; }, 0.3);
            os::test::keepWindowPicture(window->nativeWindow(), "recipients_window_editing.png");
            ASSERT_TRUE(os::test::clickWindow(window->nativeWindow(), deleteFirst));
            std::optional<os::Point> yes;
            // The alert is looked for on each turn, and the assignment inside the condition keeps
            // the found centre for the click below.
            ASSERT_TRUE(test_support::runLoopUntil(
                [&] { return (yes = os::test::alertButtonCentre(application.window(), "YES")).has_value(); }, 30.0));
            test_support::runLoopUntil([] { return false; }, 0.5); // faded in
            ASSERT_TRUE(os::test::clickWindow(window->nativeWindow(), *yes));
            ASSERT_TRUE(test_support::runLoopUntil([&] { return page.rows().items().size() == 1; }, 30.0));
        }
        ASSERT_EQ(page.rows().items().size(), 1u);
        // The marked row has moved from index 1 to 0, and its mark must have moved with it.
        EXPECT_EQ(page.markedAddresses(), std::vector<std::string>{"bob@y.org"});
        // Read from disk again, to show that the deletion was stored and not just taken off the
        // page.
        auto stored = os::readPropertyList(path);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored->get("mail_addresses"), os::Value("Bob,bob@y.org"));
        os::ModalPanel::removeAll();
        host->view()->removeFromSuperview();
        // Runs the work still queued while the page, the host and the application exist, before
        // the scope destroys them.
        os::test::drainMainRunLoop();
    }
}

}
