// The movie share screen over a loopback social network: its preview
// player, the save to the photo album, the share form and the share
// sequence's ends, and how each state looks.

#include "share/ZuTMovieViewController.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"
#include "clients/fetch/oauth2/oauth2_test_fixture.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/media/MovieWriter.h"
#include "os/services/mail_test_program.h"
#include "os/services/services_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ResumableUploadServer.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;

constexpr int kFrames = 12;
constexpr int kSpacingMs = 100;

// A 1.2 s movie: a dark red ground with a pale band that moves down frame
// by frame, so the first frame can be told from the others.
void writeMovie(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto writer = os::MovieWriter::create(path, {}, {});
    ASSERT_TRUE(writer && writer->startWriting());
    os::PixelBuffer buffer(320, 480);
    for (int i = 0; i < kFrames; ++i) {
        uint8_t* p = buffer.baseAddress();
        for (int y = 0; y < 480; ++y) {
            const bool band = y >= 60 + 30 * i && y < 90 + 30 * i;
            for (int x = 0; x < 320; ++x, p += 4) {
                p[0] = band ? 200 : 30, p[1] = band ? 210 : 20, p[2] = band ? 220 : 110, p[3] = 255;
            }
        }
        ASSERT_TRUE(writer->appendPixelBuffer(buffer, int64_t(i) * kSpacingMs));
    }
    ASSERT_TRUE(writer->finishWriting()) << writer->error().description();
}

struct MovieOwner : ZuTMovieViewControllerDelegate {
    int toPreview = 0;
    int toShare = 0;
    int closed = 0;
    int closeDone = 0;
    void ZutMovieViewWillChangeToShare() override { ++toShare; }
    void ZutMovieViewDidChangedToPreview() override { ++toPreview; }
    void ZuTMovieViewControllerClose() override { ++closed; }
    void ZuTMovieViewControllerCloseAndFadeOutDone() override { ++closeDone; }
};

class MovieScreenTest : public os::test::UiTest {
protected:
    MovieScreenTest() { writeMovie(moviePath()); }
    ~MovieScreenTest() override
    {
        screen.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }

    std::string moviePath() const { return (m_home.path() / "Documents/rs_movie.mov").string(); }
    void signInToSocialNet()
    {
        os::UserDefaults::standard().set("SNAccessTokenKey", "tok");
        os::UserDefaults::standard().set("SNExpirationDateKey", os::Date::distantFuture());
    }
    // Opens the screen as the display screen does and lets the preview slide
    // in and the movie open.
    void open()
    {
        screen = std::make_shared<ZuTMovieViewController>(moviePath());
        screen->setDelegate(&owner);
        window().addSubview(screen->view());
        driver.advance(0.6);
        ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return screen->player() != nullptr; }, 30));
        driver.settle();
    }
    void toShareForm()
    {
        screen->shareButtonPressed();
        driver.advance(0.6);
    }
    // Presses Done and runs the sequence to its end.
    void done()
    {
        screen->shareDonePressed();
        ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !screen->isBusy(); }, 30));
        driver.advance(0.6);
    }
    std::optional<std::string> alert() { return os::test::topAlertMessage(window()); }
    ::testing::AssertionResult looksLike(const std::string& name)
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "share/testdata");
    }

    os::TemporaryHome m_home;
    LoopbackServer server;
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", server.url("/method/")};
    EnvironmentScope photos{"VESPERINE_PHOTOS", (m_home.path() / "Photos").string()};
    MovieOwner owner;
    std::shared_ptr<ZuTMovieViewController> screen;
};

TEST_F(MovieScreenTest, PreviewPlaysToItsEndAndStartsAgainFromTheStart)
{
    open();
    EXPECT_EQ(owner.toPreview, 1);
    EXPECT_FALSE(screen->playButton()->isHidden());
    EXPECT_TRUE(looksLike("movie_preview.png"));

    screen->playButtonPressed();
    EXPECT_EQ(screen->playState(), 1);
    EXPECT_TRUE(screen->playButton()->isHidden());
    driver.advance(0.5);
    EXPECT_GT(screen->player()->currentTime(), 0.3);

    driver.advance(2.0); // past the end
    EXPECT_EQ(screen->playState(), 0);
    EXPECT_FALSE(screen->playButton()->isHidden());
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_EQ(screen->player()->currentTime(), 0);

    screen->playButtonPressed();
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_LT(screen->player()->currentTime(), 0.2);
    screen->playButtonPressed(); // pauses with the button shown
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_FALSE(screen->playButton()->isHidden());
}

// The message follows the copy: saved (and Save stays off), or an error
// and Save on again so the user can retry.
TEST_F(MovieScreenTest, SaveReportsWhatTheCopyDid)
{
    struct Case {
        const char* name;
        bool folderUsable;
        const char* message;
        bool saveEnabledAfter;
    };
    const Case cases[] = {
        {"album folder usable", true, "The video was saved to the photo album.", false},
        {"album folder cannot be made", false, "The video could not be saved to the photo album.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::TemporaryHome home;
        writeMovie(moviePath());
        std::optional<EnvironmentScope> blocked;
        if (!c.folderUsable) {
            // A file where the folder would be: no folder can be made there.
            ASSERT_TRUE(os::writeFileAtomically(home.path() / "not-a-folder", std::string_view("x")));
            blocked.emplace("VESPERINE_PHOTOS", (home.path() / "not-a-folder/Photos").string());
        } else {
            blocked.emplace("VESPERINE_PHOTOS", (home.path() / "Photos").string());
        }
        open();
        screen->saveButtonPressed();
        driver.advance(0.5);
        ASSERT_TRUE(alert());
        EXPECT_TRUE(alert()->starts_with(c.message)) << *alert();
        EXPECT_EQ(screen->saveBtn()->isEnabled(), c.saveEnabledAfter);
        if (c.folderUsable) {
            auto saved = os::readFile(home.path() / "Photos/VID_0001.mov");
            ASSERT_TRUE(saved);
            EXPECT_EQ(*saved, *os::readFile(moviePath()));
        }
        driver.pressAlertButton(0);
        driver.advance(0.5);
        screen.reset();
    }
}

TEST_F(MovieScreenTest, ShareFormFollowsTheSwitches)
{
    signInToSocialNet();
    open();
    toShareForm();
    EXPECT_EQ(owner.toShare, 1);
    EXPECT_TRUE(screen->isShareState());
    EXPECT_TRUE(os::Application::shared().isStatusBarHidden() == false);
    EXPECT_TRUE(screen->captionView()->isFirstResponder());
    driver.type("Boo");
    driver.settle();
    EXPECT_EQ(screen->shareDoneButton()->titleForState(os::ControlState::Normal), "done");
    EXPECT_TRUE(looksLike("movie_share_form.png"));

    struct Case {
        const char* name;
        bool socialNet;
        bool mail;
        bool doneEnabled;
    };
    const Case cases[] = {
        {"only mail on", false, true, false},
        {"social network on", true, false, true},
        {"nothing on", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->setSwitchOn(ShareSwitch::SocialNet, c.socialNet);
        screen->switchChanged(ShareSwitch::SocialNet);
        screen->setSwitchOn(ShareSwitch::Mail, c.mail);
        screen->switchChanged(ShareSwitch::Mail);
        EXPECT_EQ(screen->shareDoneButton()->isEnabled(), c.doneEnabled);
    }
    // The video site has no sign-in: its switch is off and disabled, its
    // sign-in button on.
    EXPECT_FALSE(screen->switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_TRUE(screen->signInButton(ShareTarget::Upload)->isEnabled());

    screen->shareCancelPressed();
    driver.advance(0.6);
    EXPECT_FALSE(screen->isShareState());
    EXPECT_EQ(owner.toPreview, 2);
    EXPECT_FALSE(screen->captionView()->isFirstResponder());
}

// Only a 2xx answer of the social network counts; the closing message comes
// only when something went up, and each Done starts afresh.
TEST_F(MovieScreenTest, SequenceEndsWithTheMessageOnlyWhenSomethingWentUp)
{
    signInToSocialNet();
    os::test::RecordingMailProgram mail(m_home.path());
    open();
    toShareForm();
    screen->setSwitchOn(ShareSwitch::SocialNet, true);
    screen->switchChanged(ShareSwitch::SocialNet);
    screen->setSwitchOn(ShareSwitch::Mail, true);
    screen->switchChanged(ShareSwitch::Mail);
    screen->shareSettings().setRecipients(MailRecipientList::parse("Ann,ann@x.org"));
    screen->mailSettingPressed();
    driver.advance(0.5);
    screen->recipientsPage()->mailItemArray()[0]->checkButtonPressed();
    screen->recipientsPage()->mailSettingTopBarButton1Pressed();
    driver.advance(0.5);

    struct Case {
        const char* name;
        int status;
        const char* body;
        bool message;
    };
    const Case cases[] = {
        {"answered 200", 200, "{\"id\":\"7\"}", true},
        {"answered 500 with HTML", 500, "<html><body>Server Error</body></html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on(
            "POST", "/me/videos", Reply::text(c.status, c.body, c.status == 200 ? "text/javascript" : "text/html"));
        const size_t before = server.requests().size();
        done();
        // The mail program had the mail before the network was asked.
        EXPECT_TRUE(mail.arguments().ends_with("ann@x.org\n"));
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(screen->snUploaded(), c.status == 200);
        EXPECT_FALSE(os::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_EQ(alert(), c.message ? std::optional<std::string>("Shared. Let them be afraid.") : std::nullopt);
        EXPECT_FALSE(screen->isShareState());
        EXPECT_TRUE(screen->shareCancelButton()->isEnabled());
        EXPECT_TRUE(screen->captionView()->isUserInteractionEnabled());
        if (c.message)
            driver.pressAlertButton(0);
        driver.advance(0.5);
        toShareForm();
    }
}

TEST_F(MovieScreenTest, CloseSlidesOutAndTellsTheOwnerTwice)
{
    open();
    screen->closeButtonPressed();
    EXPECT_EQ(owner.closed, 1);
    EXPECT_EQ(owner.closeDone, 0);
    driver.advance(0.2);
    EXPECT_EQ(owner.closeDone, 0);
    driver.advance(0.2);
    EXPECT_EQ(owner.closeDone, 1);
    EXPECT_EQ(screen->view()->backgroundColor(), os::Paint(os::Color{0, 0, 0, 0}));
}

}

namespace {

// A video-site sign-in kept in the keychain, as the sign-in screen keeps it.
void saveVideoSiteSignIn()
{
    auto auth = HtkOAuth2SignIn::standardProviderAuthenticationForScope(
        SynServiceVideoSite::feedRootURLString(), share::videoSiteClientId(), share::videoSiteClientSecret());
    auth->setKeysForResponseDictionary(
        os::Dictionary{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}, {"email", "e"}});
    ASSERT_TRUE(HtkOAuth2ViewControllerTouch::saveParamsToKeychainForName(share::VideoSiteKeychainItem, auth));
}

class VideoSiteOnMovieScreenTest : public MovieScreenTest {
protected:
    EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
};

TEST_F(VideoSiteOnMovieScreenTest, SettingsKeepTheVisibilityAndLogOutSignsOut)
{
    saveVideoSiteSignIn();
    open();
    ASSERT_TRUE(screen->videoSiteAuth());
    EXPECT_TRUE(screen->shareSettings().flag(ShareSettings::VideoSiteValid));
    toShareForm();
    EXPECT_TRUE(screen->switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_FALSE(screen->signInButton(ShareTarget::Upload)->isEnabled());

    // Public, then Back: stored as the number 1.
    screen->videoSiteSettingPressed();
    driver.advance(0.5);
    ASSERT_TRUE(screen->ytsetVC());
    EXPECT_EQ(screen->ytsetVC()->publicseg()->selectedSegmentIndex(), 0); // private until chosen
    EXPECT_TRUE(looksLike("videosite_settings.png"));
    driver.tap({230, 156});
    EXPECT_EQ(screen->ytsetVC()->publicSegValue(), 1);
    screen->ytsetVC()->backPressed();
    driver.advance(0.5);
    EXPECT_FALSE(screen->ytsetVC());
    EXPECT_TRUE(screen->captionView()->isFirstResponder());
    const os::Value* stored = screen->shareSettings().values().get(ShareSettings::VideoSitePublic);
    ASSERT_TRUE(stored && stored->isNumber());
    EXPECT_EQ(stored->asInteger(), 1);

    // Log-out asks first; NO keeps the sign-in, YES removes it.
    screen->videoSiteSettingPressed();
    driver.advance(0.5);
    screen->ytsetVC()->logoutPressed();
    driver.advance(0.5);
    EXPECT_EQ(alert(), "Sign out of the video site?");
    driver.pressAlertButton(0);
    driver.advance(0.5);
    EXPECT_TRUE(share::isVideoSiteAuthorized());
    screen->ytsetVC()->logoutPressed();
    driver.advance(0.5);
    driver.pressAlertButton(1);
    driver.advance(0.5);
    EXPECT_FALSE(screen->ytsetVC());
    EXPECT_FALSE(share::isVideoSiteAuthorized());
    EXPECT_FALSE(screen->videoSiteAuth());
    EXPECT_FALSE(screen->shareSettings().flag(ShareSettings::VideoSiteValid));
    EXPECT_FALSE(screen->switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_FALSE(screen->switchFor(ShareSwitch::Upload)->isOn());
    EXPECT_TRUE(screen->signInButton(ShareTarget::Upload)->isEnabled());

    // The next movie screen starts signed out.
    screen.reset();
    open();
    EXPECT_FALSE(screen->videoSiteAuth());
    EXPECT_FALSE(screen->shareSettings().flag(ShareSettings::VideoSiteValid));
}

}

namespace {

constexpr const char* UploadPath = "/resumable/feeds/api/users/default/uploads";

// What the site answers to a finished upload: the video it made.
std::string videoEntryXML()
{
    return "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='" + std::string(SynNamespaces::MediaRSS.uri) +
        "'><id>tag:videosite,2012:video:v1</id><category scheme='" + SynNamespaces::KindScheme + "' term='" +
        SynVideoSiteConstants::term("#video") + "'/><title>Vesperine</title></entry>";
}

// Signed in to both networks, with a loopback provider that refreshes the
// kept sign-in and a loopback upload site.
class VideoSiteUploadFromTheScreenTest : public VideoSiteOnMovieScreenTest {
protected:
    VideoSiteUploadFromTheScreenTest()
    {
        provider.setRefreshToken("r");
        uploads.setInitialPath(UploadPath);
        uploads.setFinalReply(Reply::text(201, videoEntryXML(), "application/atom+xml"));
    }
    std::optional<test_support::RecordedRequest> initialPost()
    {
        for (auto& request : uploads.server().requests()) {
            if (request.method == "POST")
                return request;
        }
        return std::nullopt;
    }

    test_support::TrustedAuthorityScope trust;
    test_support::LoopbackOAuth2Provider provider{share::videoSiteClientId(), share::videoSiteClientSecret()};
    oauth2_test::ProviderSettingsScope providerSettings{provider};
    test_support::ResumableUploadServer uploads;
    EnvironmentScope uploadHost{std::string(SynServiceVideoSite::UploadHostSetting.environment),
        "127.0.0.1:" + std::to_string(uploads.server().port())};
    EnvironmentScope developerKey{std::string(share::VideoSiteDeveloperKeySetting.environment), "TESTKEY"};
};

// The closing message comes when the video site took the movie, or when
// it did not but the social network did; the entry carries the caption,
// the five keywords and the visibility.
TEST_F(VideoSiteUploadFromTheScreenTest, MessageFollowsEitherUploadAndTheEntryIsTheScreens)
{
    signInToSocialNet();
    saveVideoSiteSignIn();
    open();
    toShareForm();
    driver.type("Look");
    for (ShareSwitch which : {ShareSwitch::SocialNet, ShareSwitch::Upload}) {
        screen->setSwitchOn(which, true);
        screen->switchChanged(which);
    }

    struct Case {
        const char* name;
        int socialNetStatus;
        bool siteRefuses;
        bool message;
    };
    const Case cases[] = {
        {"site takes it, social network 500", 500, false, true},
        {"site refuses, social network took it", 200, true, true},
        {"both refuse", 500, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", "/me/videos", Reply::text(c.socialNetStatus, "{\"id\":\"7\"}", "text/javascript"));
        uploads.setInitialReply(
            c.siteRefuses ? std::optional<Reply>(Reply::text(403, "forbidden", "text/plain")) : std::nullopt);
        uploads.server().clearRequests();
        done();
        EXPECT_EQ(alert(), c.message ? std::optional<std::string>("Shared. Let them be afraid.") : std::nullopt);
        EXPECT_FALSE(screen->isBusy());
        auto post = initialPost();
        ASSERT_TRUE(post);
        EXPECT_EQ(post->path(), UploadPath);
        EXPECT_EQ(post->header("Slug"), "rs_movie.mov");
        EXPECT_EQ(post->header("X-Syn-Key"), "key=TESTKEY");
        EXPECT_EQ(post->header("X-Upload-Content-Type"), "video/mov");
        EXPECT_NE(post->body.find("Look https://vesperine.example"), std::string::npos) << post->body;
        EXPECT_NE(post->body.find("vampire, image, iPhone, iPod touch, blood"), std::string::npos) << post->body;
        EXPECT_NE(post->body.find("private"), std::string::npos) << post->body; // never made public
        EXPECT_NE(post->body.find("Entertainment"), std::string::npos);
        if (c.message)
            driver.pressAlertButton(0);
        driver.advance(0.5);
        toShareForm();
    }
}

}
