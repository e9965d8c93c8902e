// The snapshot share screen: its preview, the save of the picture, and the
// microblog on the screen (sign-in kept in the user defaults, the post
// under way before its answer, log-out) against a loopback provider.

#include "share/ZuTSnapshotViewController.h"
#include "share/microblog_share.h"
#include "share/microblog_upload.h"

#include "clients/social/microblog/microblog_test_token_server.h"
#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/services/services_test_support.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::Reply;

struct SnapshotOwner : ZuTSnapshotViewControllerDelegate {
    int toShare = 0;
    void ZuTSnapshotViewWillChangeToShare() override { ++toShare; }
    void ZuTSnapshotViewControllerClose() override { }
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override { }
};

class SnapshotScreenTest : public os::test::UiTest {
protected:
    ~SnapshotScreenTest() override
    {
        screen.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }
    void open()
    {
        screen = std::make_shared<ZuTSnapshotViewController>(face);
        screen->setDelegate(&owner);
        window().addSubview(screen->view());
        driver.advance(0.6);
    }
    void toShareForm()
    {
        screen->preview().setViewToShare();
        driver.advance(0.6);
    }
    std::optional<std::string> alert() { return os::test::topAlertMessage(window()); }
    ::testing::AssertionResult looksLike(const std::string& name)
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "share/testdata");
    }

    // The provider first: its home is the one the screen's files go to.
    microblog_test::TokenServer provider;
    EnvironmentScope consumerKey{
        std::string(share::MicroblogConsumerKeySetting.environment), microblog_test::ConsumerKey};
    EnvironmentScope consumerSecret{
        std::string(share::MicroblogConsumerSecretSetting.environment), microblog_test::ConsumerSecret};
    EnvironmentScope photos{"VESPERINE_PHOTOS", (provider.home.path() / "Photos").string()};
    std::shared_ptr<os::Image> face = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    SnapshotOwner owner;
    std::shared_ptr<ZuTSnapshotViewController> screen;
};

TEST_F(SnapshotScreenTest, PreviewShowsThePictureAndSaveFollowsTheCopy)
{
    ASSERT_TRUE(face);
    open();
    EXPECT_EQ(screen->image(), face);
    EXPECT_TRUE(looksLike("snapshot_preview.png"));

    screen->preview().bars().saveButtonPressed();
    driver.advance(0.5);
    EXPECT_EQ(alert(), "The photo was saved to the photo album.");
    EXPECT_FALSE(screen->preview().bars().saveBtn()->isEnabled());
    auto saved = os::Image::fromFile(provider.home.path() / "Photos/IMG_0001.png");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), face->pixelWidth());
}

// Signed in from the kept answer; the post goes out signed and the
// microblog's refusal is what the message tells (nothing called shared).
// Then the log-out empties the kept answer and the next screen starts
// signed out.
TEST_F(SnapshotScreenTest, MicroblogRefusalIsToldAndLogOutForgetsTheSignIn)
{
    os::UserDefaults::standard().set("MicroblogAuthData", microblog_test::AccessAnswer);
    provider.serve("POST", "/1/statuses/update_with_media.json",
        [](const test_support::RecordedRequest&) { return Reply::text(403, "{\"errors\":[]}"); });
    open();
    EXPECT_TRUE(screen->preview().shareSettings().flag(share::key::MicroblogValid));
    toShareForm();
    driver.type("Fear");
    screen->preview().form().setSwitchOn(ShareSwitch::Upload, true);
    screen->preview().switchChanged(ShareSwitch::Upload);
    screen->preview().form().setSwitchOn(ShareSwitch::Save, false);
    screen->preview().switchChanged(ShareSwitch::Save);
    EXPECT_TRUE(screen->preview().form().shareDoneButton()->isEnabled());
    EXPECT_TRUE(looksLike("snapshot_share_form_signed_in.png"));

    screen->preview().shareDonePressed();
    EXPECT_TRUE(screen->twUploaded());
    EXPECT_TRUE(screen->preview().sequence().isBusy());
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !screen->preview().sequence().isBusy(); }, 30));
    driver.advance(0.5);
    EXPECT_EQ(alert(), "Nothing was shared.\nMicroblog: the service refused the upload (403: not allowed).");
    const auto post = provider.server.requests().back();
    EXPECT_EQ(post.header("content-type"), "multipart/form-data; boundary=" + std::string(share::MicroblogBoundary));
    EXPECT_NE(post.body.find(share::microblogStatusText("Fear")), std::string::npos);
    EXPECT_TRUE(provider.refusals.empty());
    driver.pressAlertButton(0);
    driver.advance(0.5);

    toShareForm();
    screen->microblogSettingPressed();
    driver.advance(0.5);
    EXPECT_EQ(alert(), "Log out from Microblog ?");
    driver.pressAlertButton(1);
    driver.advance(0.5);
    EXPECT_EQ(os::UserDefaults::standard().string("MicroblogAuthData"), "");
    EXPECT_FALSE(screen->preview().shareSettings().flag(share::key::MicroblogValid));
    EXPECT_FALSE(screen->preview().form().switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_TRUE(screen->preview().form().signInButton(ShareTarget::Upload)->isEnabled());
    EXPECT_TRUE(screen->preview().isShareState());
    EXPECT_TRUE(looksLike("snapshot_share_form_signed_out.png"));

    screen.reset();
    open();
    EXPECT_FALSE(screen->preview().shareSettings().flag(share::key::MicroblogValid));
}

// The share form's words come from the user's language: the rows, the
// sign-in buttons, the done title after the first edit and the microblog's
// log-out question. Each row takes the touches on it.
TEST_F(SnapshotScreenTest, ShareFormSpeaksTheUsersLanguage)
{
    EnvironmentScope language{"LANGUAGE", "ja"};
    os::Localization::resetShared();
    os::UserDefaults::standard().set("MicroblogAuthData", microblog_test::AccessAnswer);
    open();
    toShareForm();
    driver.type("Boo");
    driver.advance(0.1);
    // Touches reach every row: a label puts the keyboard away, the
    // microblog's switch turns on.
    driver.tap({50, 186});
    driver.advance(0.5);
    EXPECT_FALSE(screen->preview().form().captionView()->isFirstResponder());
    driver.tap({205, 228});
    driver.advance(0.3);
    EXPECT_TRUE(screen->preview().form().isSwitchOn(ShareSwitch::Upload));
    EXPECT_TRUE(looksLike("snapshot_share_form_ja.png"));

    screen->microblogSettingPressed();
    driver.advance(0.5);
    EXPECT_EQ(alert(), "マイクロブログからログアウトしますか？");
}

}
