/*
 * Drives the install-request panel with simulated time and taps, and checks its fades, answers,
 * texts and row positions. The fixture's owner acts as the delegate and writes each answer down as
 * a string, so a comparison covers the kind, the app index and the number of answers. The tests
 * move the clock themselves to get through the 0.3 s fades.
 */
#include "app/screens/ZuTAppInstallReqViewController.h"

#include "app/screens/screen_test_fixture.h"

#include "os/ui/Script.h"

namespace {

class InstallRequestOwner : public ZuTAppInstallReqDelegate {
public:
    void ZuTAppInstallReqOK(int appIndex) override { messages.push_back("ok " + std::to_string(appIndex)); }
    void ZuTAppInstallReqClose() override { messages.push_back("close"); }
    std::vector<std::string> messages;
};

class InstallRequest : public ScreenTest {
public:
    // isJapanese is shared state: left true by one test, it would change the texts of the next.
    ~InstallRequest() override { isJapanese = false; }

    std::shared_ptr<ZuTAppInstallReqViewController> openPanel(int appIndex)
    {
        auto panel = std::make_shared<ZuTAppInstallReqViewController>(appIndex);
        panel->setDelegate(&owner);
        show(panel);
        return panel;
    }

    // Runs driver commands as `vesperine --script` would.
    void runScript(const std::string& text)
    {
        std::string error;
        auto script = os::Script::parse(text, "panel.txt", &error);
        // ASSERT returns from this function only; the failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(script) << error;
        ASSERT_TRUE(script->run(driver, &error)) << error;
    }

    InstallRequestOwner owner;
};

TEST_F(InstallRequest, EachButtonFadesThePanelOutAndThenTellsTheOwner)
{
    struct Case {
        int appIndex;
        const char* script;
        std::vector<std::string> messages;
    };
    // 160 396 is the middle of the download button: panel corner 20, 50, plus button corner 50,
    // 326, plus half of 180 x 40. 278 73 falls on the close button, which spans 264 to 293 across
    // and 58 to 88 down.
    const Case cases[] = {
        // Download, pressed twice while the panel fades: one answer.
        {0, "advance 0.3\ntap 160 396\ntap 160 396\nadvance 0.3\n", {"ok 0"}},
        {1, "advance 0.3\ntap 160 396\nadvance 0.3\n", {"ok 1"}},
        {7, "advance 0.3\ntap 160 396\nadvance 0.3\n", {"ok 7"}},
        // The close button, then the download button while it fades.
        {1, "advance 0.3\ntap 278 73\ntap 160 396\nadvance 0.3\n", {"close"}},
    };
    for (const Case& c : cases) {
        // The cases share one owner, so earlier answers would add up.
        owner.messages.clear();
        auto panel = openPanel(c.appIndex);
        runScript(c.script);
        EXPECT_EQ(owner.messages, c.messages) << c.script;
        EXPECT_EQ(panel->view()->alpha(), 0) << c.script;
        // The panel doesn't remove its own view after fading, so this clears it away before the
        // next case.
        panel->view()->removeFromSuperview();
    }
}

TEST_F(InstallRequest, TheOwnerHearsOnlyOnceThePanelHasGone)
{
    auto panel = openPanel(0);
    // Stops 0.01 s short of the fade's end, when the answer must still be missing.
    runScript("advance 0.3\ntap 160 396\nadvance 0.29\n");
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_GT(panel->view()->presentationAlpha(), 0);
    runScript("advance 0.01\n");
    EXPECT_EQ(owner.messages, std::vector<std::string>{"ok 0"});
}

TEST_F(InstallRequest, FadesInOverTheScreen)
{
    auto panel = openPanel(0);
    EXPECT_EQ(panel->view()->presentationAlpha(), 0);
    driver.advance(ZuTAppInstallReqViewController::FadeDuration / 2);
    // The bounds are wide, so a linear fade at 0.5 passes and so does a moderately eased one.
    EXPECT_GT(panel->view()->presentationAlpha(), 0.1);
    EXPECT_LT(panel->view()->presentationAlpha(), 0.9);
    driver.advance(ZuTAppInstallReqViewController::FadeDuration / 2);
    EXPECT_EQ(panel->view()->presentationAlpha(), 1);
}

TEST_F(InstallRequest, NamesTheSiblingInTheLanguageOfTheInterface)
{
    struct Case {
        bool japanese;
        int appIndex;
        const char* promo;
        const char* golden;
    };
    // Paired crosswise, two cases reach both languages and both siblings without running all four
    // combinations.
    const Case cases[] = {
        {false, 0, "Get bonuses by downloading\nRuskwell!", "install_request_rs_en.png"},
        {true, 1, "「Quorvane」\nダウンロードで以下の特典をGET!", "install_request_qv_ja.png"},
    };
    for (const Case& c : cases) {
        isJapanese = c.japanese;
        auto panel = openPanel(c.appIndex);
        driver.advance(ZuTAppInstallReqViewController::FadeDuration);
        EXPECT_EQ(panel->promoLabel().text(), c.promo);
        // With unlimited spirits the coin row sits where the spirits row was.
        EXPECT_TRUE(panel->virusRow().isHidden());
        // The hidden label keeps its frame, which makes it the expected value here.
        EXPECT_EQ(panel->coinRowFrame(), panel->virusRow().frame());
        EXPECT_TRUE(looksLike(c.golden)) << c.golden;
        panel->view()->removeFromSuperview();
    }
}

} // namespace
