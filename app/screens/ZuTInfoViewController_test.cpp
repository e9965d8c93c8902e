/*
 * Checks the information screen's sibling marks, its links and its back button. Installed siblings
 * are simulated by an environment variable set before the screen opens, opened links are read from
 * the log, and back presses are counted by a recording owner that the fixture holds. openInfo lets
 * the arrival finish, so that taps hit the controls at their resting places.
 */
#include "app/screens/ZuTInfoViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "app/screens/tap_points_test.h"

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace info_screen_test {

using namespace tap::info;

class RecordingInfoOwner : public ZuTInfoViewControllerDelegate {
public:
    void ZuTInfoViewControllerBack() override { ++backs; }
    int backs = 0;
};

class Info : public ScreenTest {
public:
    std::shared_ptr<ZuTInfoViewController> openInfo()
    {
        auto info = std::make_shared<ZuTInfoViewController>();
        info->setDelegate(&owner);
        show(info);
        driver.advance(app::ScreenSlide::Duration);
        return info;
    }
    // A missing view counts as not shown, so a mark or badge that was never made fails wherever it
    // is expected.
    static bool shown(const os::View* view) { return view && !view->isHidden(); }

    RecordingInfoOwner owner;
};

TEST_F(Info, MarksShowWhichSiblingsAreInstalled)
{
    struct Case {
        const char* installed;
        bool ruskwell, quorvane, tolvaric;
    };
    // Either of two schemes marks Ruskwell as installed, its plain one or the lite one, and
    // voskerry is the scheme that marks Quorvane.
    const Case cases[] = {
        {"", false, false, false},
        {"ruskwelllite,tolvaric", true, false, true},
        {"ruskwell,voskerry", true, true, false},
    };
    for (const Case& c : cases) {
        // Set before openInfo, because the installation check runs while the screen loads; a new
        // screen is opened for each case for the same reason.
        os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", c.installed);
        auto info = openInfo();
        EXPECT_EQ(shown(info->siblings().installedMark(kSiblingRuskwell)), c.ruskwell) << c.installed;
        EXPECT_EQ(shown(info->siblings().installedMark(kSiblingQuorvane)), c.quorvane) << c.installed;
        EXPECT_EQ(shown(info->siblings().installedMark(kSiblingTolvaric)), c.tolvaric) << c.installed;
        // The badge is the mark's opposite: each sibling shows one or the other.
        EXPECT_EQ(shown(info->siblings().getBadge(kSiblingRuskwell)), !c.ruskwell) << c.installed;
        EXPECT_EQ(shown(info->siblings().getBadge(kSiblingQuorvane)), !c.quorvane) << c.installed;
        EXPECT_EQ(shown(info->siblings().getBadge(kSiblingTolvaric)), !c.tolvaric) << c.installed;
        info->view()->removeFromSuperview();
    }
}

TEST_F(Info, ButtonsOpenThePagesAndTheSiblingsAndGoBack)
{
    // With just this scheme installed, the Ruskwell icon opens the application itself and the
    // other two icons open their web pages.
    os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", "ruskwelllite");
    struct Case {
        os::Point button;
        const char* opened;
    };
    const Case cases[] = {
        {kSocialNetButton, "https://social.vesperine.example/vesperine"},
        {kMicroblogButton, "https://microblog.vesperine.example/vesperine"},
        {kRuskwell, "ruskwelllite://"},
        {kQuorvane, "https://vesperine.example/apps/quorvane"},
        {kTolvaric, "https://vesperine.example/apps/tolvaric"},
    };
    auto info = openInfo();
    for (const Case& c : cases) {
        // A new capture for each tap, so a line logged by an earlier button cannot satisfy the
        // check.
        os::LogCapture log;
        driver.tap(c.button);
        EXPECT_TRUE(log.contains(std::string("openURL: ") + c.opened)) << c.opened;
    }
    // None of the links may have reported a back press.
    EXPECT_EQ(owner.backs, 0);
    driver.tap(kBackButton);
    EXPECT_EQ(owner.backs, 1);
}

TEST_F(Info, LooksFinishedInEachLanguage)
{
    // One installed sibling puts both a mark and badges into the same picture.
    os::test::EnvironmentVariable installed("VESPERINE_INSTALLED_URL_SCHEMES", "tolvaric");
    for (const char* language : {"en", "ja"}) {
        useLanguage(language);
        auto info = openInfo();
        EXPECT_TRUE(looksLike(std::string("info_") + language + ".png")) << language;
        info->view()->removeFromSuperview();
    }
}

} // namespace info_screen_test
