/*
 * Tests the home screen through taps at named points and a driver that advances time, checking
 * delegate events, visible parts, saved files and reference pictures. The Home fixture builds a
 * screen from the saved-face table and makes RecordingRoot its delegate. Most tests begin with
 * launchSeenBefore, which keeps the spirits alert away; the two tests about the alert leave it
 * out. Balances are usually set before openHome, because the counter is filled while the view
 * loads.
 */
#include "app/screens/ZuTStartViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "app/screens/tap_points_test.h"
#include "app/state/shared_state.h"

#include "os/data/property_list.h"

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace start_screen_test {

using namespace tap::start;

// Keeps the callbacks as strings in the order they came, so a test can compare the whole sequence
// and notice an extra or early call.
class RecordingRoot : public ZuTStartViewControllerDelegate {
public:
    void ZuTStartViewControllerStartPressed(os::Point offset) override
    {
        // The offset is cut to whole points, so an unscrolled strip gives "start 0,0".
        events.push_back("start " + std::to_string(int(offset.x)) + "," + std::to_string(int(offset.y)));
    }
    void ZuTStartViewControllerStartPressedNext() override { events.push_back("start next"); }
    void ZuTStartViewControllerThumbIconPressed() override { events.push_back("gallery"); }
    void ZuTStartViewControllerThumbIconPressedNext() override { events.push_back("gallery next"); }
    std::vector<std::string> events;
};

class Home : public ScreenTest {
public:
    // The home screen as the root controller makes it, with the saved
    // faces of the table.
    std::shared_ptr<ZuTStartViewController> openHome(int animationMode = 0)
    {
        auto table = app::SavedFaces::savedFaceTable();
        // The table is passed as a copy, not moved, so reading its size in the same call is sound
        // in whatever order the arguments are evaluated.
        auto home = std::make_shared<ZuTStartViewController>(int(table.size()), table, animationMode);
        // The delegate and the store object are set before the screen is shown, so they are in
        // place when the view loads.
        home->setDelegate(&root);
        home->setCommonParts(parts.get());
        show(home);
        return home;
    }

    // The first-launch alert is behind the user.
    void launchSeenBefore()
    {
        // Has to happen before openHome, since initView decides about the alert while the view
        // loads.
        app::Wallet::markSpiritsInstructionDisplayed();
        launchStore();
        makeSavedFaces(1);
    }

    // A view that was not made counts as not shown, just like a hidden one, so a false result does
    // not prove that the view exists.
    static bool shown(const os::View* view) { return view && !view->isHidden(); }

    // Screens hold this as a plain pointer, so it lives in the fixture and outlasts openHome.
    RecordingRoot root;
};

TEST_F(Home, TheFirstLaunchExplainsSpiritsOnce)
{
    launchStore();
    makeSavedFaces(1);
    auto home = openHome();
    driver.advance(1);
    EXPECT_EQ(alertMessage(), "Each new face consumes one spirit. Collect more in the spirits store.");
    EXPECT_TRUE(looksLike("home_instruction_en.png"));
    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(1);
    EXPECT_FALSE(alertMessage());
    home->view()->removeFromSuperview();
    home.reset();

    // Another home screen, and a new process: never again.
    home = openHome();
    driver.advance(1);
    EXPECT_FALSE(alertMessage());
    // Drops what the process remembers, so that the saved flag alone has to keep the alert away.
    ZuTCommonParts::forgetSharedState();
    home = openHome();
    driver.advance(1);
    EXPECT_FALSE(alertMessage());
}

// A home that cannot be written cannot keep the flag: the explanation then
// comes once per run, never again within it.
TEST_F(Home, TheSpiritsExplanationComesOncePerRunWhenItsFlagCannotBeSaved)
{
    launchStore();
    makeSavedFaces(1);
    // Returning false stops a write: the flag's file cannot be saved, while other files go
    // through.
    os::setAtomicWriteInterruption(
        [](const std::filesystem::path& target) { return target.filename() != "SpiritsInstructionDisplayed.plist"; });
    for (int run = 0; run < 2; ++run) {
        ZuTCommonParts::forgetSharedState();
        for (int screen = 0; screen < 3; ++screen) {
            auto home = openHome();
            driver.advance(1);
            // Screen 0 of each run shows the alert, and screens 1 and 2 are held back by memory
            // alone. Two runs of three screens therefore give two alerts.
            EXPECT_EQ(alertMessage().has_value(), screen == 0) << "run " << run << ", screen " << screen;
            if (alertMessage()) {
                ASSERT_TRUE(driver.pressAlertButton(0));
            }
            driver.advance(1);
            home->view()->removeFromSuperview();
        }
    }
    // Takes the hook out again so that later writes are not stopped.
    os::setAtomicWriteInterruption(nullptr);
    // Confirms that the flag really was not saved; otherwise the second run would not have tested
    // anything.
    EXPECT_FALSE(std::filesystem::exists(ZuTFileUtils::docDirSlash() + "SpiritsInstructionDisplayed.plist"));
}

TEST_F(Home, AnHourAfterThePresentTheNextHomeScreenOffersOneHundredCoins)
{
    launchSeenBefore();
    auto home = openHome(); // starts the hourly clock
    EXPECT_FALSE(shown(home->present().presentButton()));
    // The hour is tested at its edge: after 3599 seconds a new screen has no button, and one
    // second later, at 3600, it has. A new screen is opened for each check because showWhenDue is
    // called from viewDidLoad.
    driver.advance(3599);
    home = openHome();
    EXPECT_FALSE(shown(home->present().presentButton()));
    driver.advance(1);
    home = openHome();
    ASSERT_TRUE(shown(home->present().presentButton()));
    EXPECT_TRUE(looksLike("home_present_due_en.png"));

    driver.tap(kPresentButton);
    EXPECT_EQ(coinBalance, 600);
    // Reads the balance back from the file, to show that it was saved and not just changed in
    // memory.
    auto purchases = os::readPropertyList(ZuTFileUtils::docDirSlash() + "PurchasedItemsPreference.plist");
    ASSERT_TRUE(purchases);
    EXPECT_EQ(purchases->get("keyPurchasedCoins")->toInteger(), 600);
    EXPECT_FALSE(shown(home->present().presentButton()));
    ASSERT_TRUE(home->present().presentSoundPlayer());
    EXPECT_TRUE(home->present().presentSoundPlayer()->isPlaying());
    ASSERT_TRUE(home->present().bonusView(0));
    driver.advance(HomePresent::BonusFadeDuration);
    EXPECT_TRUE(looksLike("home_present_en.png"));

    driver.tap(kBonusBox);
    EXPECT_FALSE(home->present().bonusView(0));
    driver.tap(kPresentButton); // hidden: nothing more to collect
    EXPECT_EQ(coinBalance, 600);
    // Collecting begins a new hour, so a screen opened right afterwards offers nothing.
    home = openHome();
    EXPECT_FALSE(shown(home->present().presentButton()));
}

TEST_F(Home, SiblingIconsShowWhatIsInstalledAndOpenIt)
{
    // One case lists the URL schemes present, separated by commas, then for the three siblings
    // whether the installed mark shows and which address a tap opens.
    struct Case {
        const char* installed;
        bool ruskwell, quorvane, tolvaric;
        const char* opened[3]; // Ruskwell, Quorvane, Tolvaric
    };
    // A missing sibling opens its web page, an installed one its own scheme. The first sibling
    // answers to two schemes: the lite one is opened when it stands alone, but the full one wins
    // when both are present.
    const Case cases[] = {
        {"", false, false, false,
            {"https://vesperine.example/apps/ruskwell", "https://vesperine.example/apps/quorvane",
                "https://vesperine.example/apps/tolvaric"}},
        {"ruskwelllite", true, false, false,
            {"ruskwelllite://", "https://vesperine.example/apps/quorvane", "https://vesperine.example/apps/tolvaric"}},
        {"ruskwell,ruskwelllite,voskerry", true, true, false,
            {"ruskwell://", "voskerry://", "https://vesperine.example/apps/tolvaric"}},
        {"tolvaric", false, false, true,
            {"https://vesperine.example/apps/ruskwell", "https://vesperine.example/apps/quorvane", "tolvaric://"}},
    };
    launchSeenBefore();
    for (const Case& c : cases) {
        // Set before openHome, because the check in viewDidLoad reads it.
        os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", c.installed);
        auto home = openHome();
        const bool expected[] = {c.ruskwell, c.quorvane, c.tolvaric};
        const int siblings[] = {kSiblingRuskwell, kSiblingQuorvane, kSiblingTolvaric};
        const os::Point buttons[] = {kRuskwell, kQuorvane, kTolvaric};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shown(home->footer().siblings().installedMark(siblings[i])), expected[i])
                << c.installed << " " << i;
            // Mark and badge exclude each other: the badge shows exactly where the mark does not.
            EXPECT_EQ(shown(home->footer().siblings().getBadge(siblings[i])), !expected[i]) << c.installed << " " << i;
            // A new capture for each icon, so that an address logged by an earlier tap cannot
            // satisfy the check.
            os::LogCapture log;
            driver.tap(buttons[i]);
            EXPECT_TRUE(log.contains(std::string("openURL: ") + c.opened[i])) << c.installed << " " << i;
        }
        home->view()->removeFromSuperview();
    }
}

TEST_F(Home, StartAndTheThumbnailSlideTheScreenAwayThenReport)
{
    struct Case {
        os::Point button;
        const char* pressed;
        const char* next;
    };
    const Case cases[] = {
        {kStartButton, "start 0,0", "start next"},
        {kThumbnail, "gallery", "gallery next"},
    };
    launchSeenBefore();
    for (const Case& c : cases) {
        root.events.clear();
        auto home = openHome();
        driver.tap(c.button);
        // No time has passed since the tap, so the first report does not wait for the slide.
        EXPECT_EQ(root.events, std::vector<std::string>{c.pressed});
        // A second press while it slides does nothing.
        driver.tap(kStartButton);
        driver.tap(kThumbnail);
        driver.advance(0.15);
        EXPECT_EQ(root.events, std::vector<std::string>{c.pressed});
        // Half of the 0.3 seconds is over. The presentation frame is where the view is drawn in
        // mid-animation, so x must lie well between 0 and -320; the wide limits leave room for the
        // timing curve.
        double x = home->view()->presentationFrame().x();
        EXPECT_LT(x, -20);
        EXPECT_GT(x, -300);
        driver.advance(0.15);
        EXPECT_EQ(root.events, (std::vector<std::string>{c.pressed, c.next}));
        EXPECT_EQ(home->view()->frame().x(), -320);
        home->view()->removeFromSuperview();
    }
}

TEST_F(Home, TheSpiritsCounterShowsWhileSpiritsAreCountedAndOpensTheStore)
{
    launchSeenBefore();
    auto home = openHome();
    EXPECT_FALSE(shown(home->counter().counter())); // unlimited at first
    EXPECT_FALSE(shown(home->counter().addButton()));

    // With infiniteSpirits at 0 the balance counts, and the next screen shows it as "4".
    infiniteSpirits = 0;
    spiritBalance = 4;
    home = openHome();
    ASSERT_TRUE(shown(home->counter().addButton()));
    // The static_cast checks nothing, so this holds only while the counter is a label.
    EXPECT_EQ(static_cast<os::Label*>(home->counter().counter())->text(), "4");

    driver.tap(kAddSpiritsButton);
    driver.advance(0.15);
    ASSERT_TRUE(home->spiritsStore().screen());
    EXPECT_LT(home->view()->presentationFrame().x(), -20); // both slide left
    driver.advance(0.15);
    auto* store = home->spiritsStore().screen();
    // Converting to a null view gives window coordinates. The home view has moved left by now, so
    // the store's own frame would not prove that it fills the window.
    EXPECT_EQ(store->view()->convertRect(store->view()->bounds(), nullptr), os::Rect(0, 0, 320, 480));

    // Bought elsewhere meanwhile: the counter follows once the store closes.
    infiniteSpirits = 1;
    driver.tap(tap::getBlood::kBackButton);
    driver.advance(0.3);
    EXPECT_FALSE(home->spiritsStore().screen());
    EXPECT_EQ(home->view()->frame(), os::Rect(0, 0, 320, 480));
    // Closing the store runs reloadNumbers, which now finds spirits unlimited and hides the button
    // on this same screen.
    EXPECT_FALSE(shown(home->counter().addButton()));
}

TEST_F(Home, WithoutTheStoresProductsTheStoreOpensWhenTheyArrive)
{
    launchSeenBefore();
    infiniteSpirits = 0;
    productsResponseReceived = false;
    auto home = openHome();
    driver.tap(kAddSpiritsButton);
    // Asked again; the store comes with the answer.
    EXPECT_TRUE(home->spiritsStore().screen());
    EXPECT_TRUE(productsResponseReceived);
    // Once the answer has come, the home part has given up its place as the store's delegate.
    EXPECT_EQ(parts->store().delegate(), nullptr);

    // A home screen that goes before the answer hears nothing of it.
    home = openHome();
    productsResponseReceived = false;
    parts->store().setDelegate(nullptr);
    // Called directly instead of tapped, and no time passes, so the answer is still due and the
    // next line finds the part waiting as delegate.
    home->showGetBlood();
    EXPECT_EQ(parts->store().delegate(), &home->spiritsStore());
    home->view()->removeFromSuperview();
    home.reset();
    // Destroying the screen must clear the pointer, or the store would call an object that is
    // gone.
    EXPECT_EQ(parts->store().delegate(), nullptr);
    // Gives the pending answer time to arrive. No expectation follows: the point is that it
    // reaches no destroyed screen.
    driver.advance(1);
}

TEST_F(Home, TheInfoScreenTurnsOverAndBackAndFollowsTheSiblings)
{
    launchSeenBefore();
    auto home = openHome();
    driver.tap(kInfoButton);
    driver.advance(os::ViewController::TransitionDuration);
    auto* info = home->info().screen();
    ASSERT_TRUE(info);
    EXPECT_TRUE(home->info().displaying());
    EXPECT_EQ(info->view()->window(), &application.window());
    EXPECT_FALSE(shown(info->siblings().installedMark(kSiblingQuorvane)));

    // Quorvane installed while the screen shows.
    os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", "voskerry");
    // The check refreshes the known state, and installationStateChanged then carries it to both
    // sibling rows; the test makes both calls itself.
    app::SiblingApps::checkAppInstallation();
    home->installationStateChanged();
    EXPECT_TRUE(shown(info->siblings().installedMark(kSiblingQuorvane)));
    EXPECT_TRUE(shown(home->footer().siblings().installedMark(kSiblingQuorvane)));

    driver.tap(tap::info::kBackButton);
    driver.advance(os::ViewController::TransitionDuration);
    // Both must be reset, since installationStateChanged asks for both before it touches the info
    // screen.
    EXPECT_FALSE(home->info().screen());
    EXPECT_FALSE(home->info().displaying());
    EXPECT_TRUE(looksLike("home_after_info_en.png"));
}

TEST_F(Home, LooksFinishedInEachLanguage)
{
    // With one sibling installed and the others not, the pictures cover the mark as well as the
    // badge.
    os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", "tolvaric");
    launchSeenBefore();
    makeSavedFaces(3); // the newest face shows
    for (const char* language : {"en", "ja"}) {
        // The language has to be chosen before openHome, because the titles are looked up while
        // the view loads.
        useLanguage(language);
        auto home = openHome();
        EXPECT_TRUE(looksLike(std::string("home_") + language + ".png")) << language;
        home->view()->removeFromSuperview();
    }
}

} // namespace start_screen_test
