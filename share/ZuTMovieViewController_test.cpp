// The movie share screen over a loopback social network: its preview
// player, the save to the photo album, the share form and the share
// sequence's ends, and how each state looks.

#include "share/SocialNetAlbumViewController.h"
#include "share/ZuTMovieViewController.h"
#include "share/share_screen_test_support.h"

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

// Counts the screen's calls to its owner instead of acting on them, so a test can check that a
// call came, how often, and at what point of an animation. The counts start at zero and run
// through the whole test, even when it opens several screens.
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

// Keeps everything the screen reaches for inside the test: a temporary home with the movie, a
// loopback server behind both social network addresses, and a photo album folder below the home. A
// test does any sign-in first, then calls open(), toShareForm() and done(). The member order
// matters, because later members are built from earlier ones.
class MovieScreenTest : public os::test::UiTest {
protected:
    // Runs after the members are built, so m_home already exists when moviePath() asks for it.
    MovieScreenTest() { share_test::writeMovie(moviePath()); }
    ~MovieScreenTest() override
    {
        // The screen goes first, while the window, the owner and the loopback server still exist.
        // Work still queued on the main run loop is then drained before the members that it may
        // use are destroyed.
        screen.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }

    std::string moviePath() const { return (m_home.path() / "Documents/rs_movie.mov").string(); }
    // Writes the stored sign-in straight to the user defaults, with an expiry that can't pass
    // during a test. The tests call it before open(), so the new screen finds the token when it is
    // made.
    void signInToSocialNet()
    {
        os::UserDefaults::standard().set("SNAccessTokenKey", "tok");
        os::UserDefaults::standard().set("SNExpirationDateKey", os::Date::distantFuture());
    }
    // Opens the screen as the display screen does and lets the preview slide
    // in and the movie open.
    void open()
    {
        // Assigning here drops the test's hold on an earlier screen, so open() can be called again
        // within one test, as the loop over the save cases does.
        screen = std::make_shared<ZuTMovieViewController>(moviePath());
        screen->setDelegate(&owner);
        window().addSubview(screen->view());
        driver.advance(0.6);
        // The movie opens in its own time and not by the driver's clock, so the main run loop is
        // run until the player exists, for at most 30 seconds. A failed assertion here leaves only
        // this helper, which must therefore return void; the calling test goes on.
        ASSERT_TRUE(
            os::RunLoop::main()->runUntilCondition([&] { return screen->previewPlayer().player() != nullptr; }, 30));
        driver.settle();
    }
    void toShareForm()
    {
        // The change is animated, so the clock is moved on by 0.6 seconds before a test looks at
        // the form or types into it.
        screen->preview().setViewToShare();
        driver.advance(0.6);
    }
    // Presses Done and runs the sequence to its end.
    void done()
    {
        screen->preview().shareDonePressed();
        // The sequence waits for real answers from the loopback servers, which advancing the
        // driver's clock alone would not bring. Once it is no longer busy, the extra 0.6 seconds
        // let the move back to the preview finish and the message appear.
        ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !screen->preview().sequence().isBusy(); }, 30));
        driver.advance(0.6);
    }
    // Empty when no message is shown. Comparing an empty optional with a text gives false, so a
    // missing alert fails an EXPECT_EQ cleanly, but a test must check it before dereferencing.
    std::optional<std::string> alert() { return os::test::topAlertMessage(window()); }
    ::testing::AssertionResult looksLike(const std::string& name)
    {
        // Compares the window as it is at this moment, so animations must have ended and the typed
        // text must be in place before the call.
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "share/testdata");
    }

    // Declared first because the album folder below is built from its path. It is also destroyed
    // after the members that follow it.
    os::TemporaryHome m_home;
    LoopbackServer server;
    // Both addresses lead to the one server. The graph address is its root, so an upload arrives
    // as "/me/videos", the path the tests set replies for.
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", server.url("/method/")};
    EnvironmentScope photos{"VESPERINE_PHOTOS", (m_home.path() / "Photos").string()};
    // The screen is given this object's address, so it stands before the screen and outlives it.
    MovieOwner owner;
    std::shared_ptr<ZuTMovieViewController> screen;
};

// Goes once through the player's cycle: stopped with the button shown, playing with it hidden,
// stopped by the end of the movie, playing again, and paused by a second press.
TEST_F(MovieScreenTest, PreviewPlaysToItsEndAndStartsAgainFromTheStart)
{
    open();
    // Sliding in already counts as a change to the preview, so one call has come before the user
    // does anything. A later return from the share form therefore makes it two.
    EXPECT_EQ(owner.toPreview, 1);
    EXPECT_FALSE(screen->previewPlayer().playButton()->isHidden());
    EXPECT_TRUE(looksLike("movie_preview.png"));

    screen->previewPlayer().playButtonPressed();
    EXPECT_EQ(screen->previewPlayer().playState(), 1);
    EXPECT_TRUE(screen->previewPlayer().playButton()->isHidden());
    driver.advance(0.5);
    // Half a second has passed on the clock; the bound of 0.3 leaves room for a late start and for
    // the spacing of frames.
    EXPECT_GT(screen->previewPlayer().player()->currentTime(), 0.3);

    driver.advance(2.0); // past the end
    EXPECT_EQ(screen->previewPlayer().playState(), 0);
    EXPECT_FALSE(screen->previewPlayer().playButton()->isHidden());
    EXPECT_FALSE(screen->previewPlayer().player()->isPlaying());
    // Reaching the end also rewinds. Without that the next press would start at the last frame and
    // the check for a time below 0.2 would fail.
    EXPECT_EQ(screen->previewPlayer().player()->currentTime(), 0);

    screen->previewPlayer().playButtonPressed();
    EXPECT_TRUE(screen->previewPlayer().player()->isPlaying());
    EXPECT_LT(screen->previewPlayer().player()->currentTime(), 0.2);
    screen->previewPlayer().playButtonPressed(); // pauses with the button shown
    EXPECT_FALSE(screen->previewPlayer().player()->isPlaying());
    EXPECT_FALSE(screen->previewPlayer().playButton()->isHidden());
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
        // Each case gets a home of its own, so the album starts empty and the saved copy is always
        // VID_0001.mov. The movie itself stays in the fixture's home, where moviePath() points.
        os::TemporaryHome home;
        share_test::writeMovie(moviePath());
        // Replaces the fixture's album setting until the end of this pass. It must be in place
        // before the save button is pressed.
        const EnvironmentScope album = share_test::photoAlbumIn(home.path(), c.folderUsable);
        open();
        screen->preview().bars().saveButtonPressed();
        driver.advance(0.5);
        // Stops the test if no message came, since the next line dereferences it.
        ASSERT_TRUE(alert());
        // Only the start is compared, which leaves room for text after it, such as the reason of a
        // failure.
        EXPECT_TRUE(alert()->starts_with(c.message)) << *alert();
        EXPECT_EQ(screen->preview().bars().saveBtn()->isEnabled(), c.saveEnabledAfter);
        if (c.folderUsable) {
            auto saved = os::readFile(home.path() / "Photos/VID_0001.mov");
            ASSERT_TRUE(saved);
            // The album copy must match the movie byte for byte, so a cut-off or re-encoded copy
            // fails.
            EXPECT_EQ(*saved, *os::readFile(moviePath()));
        }
        driver.pressAlertButton(0);
        driver.advance(0.5);
        // Drops the screen while this case's home and album setting still exist, and leaves the
        // next pass to open a fresh one with Save on.
        screen.reset();
    }
}

TEST_F(MovieScreenTest, ShareFormFollowsTheSwitches)
{
    // Without a sign-in the social network switch would be disabled, and the case that turns it on
    // would mean nothing.
    signInToSocialNet();
    open();
    toShareForm();
    EXPECT_EQ(owner.toShare, 1);
    EXPECT_TRUE(screen->preview().isShareState());
    EXPECT_TRUE(os::Application::shared().isStatusBarHidden() == false);
    EXPECT_TRUE(screen->preview().form().captionView()->isFirstResponder());
    // The caption already has the keyboard, so the typed text lands there without a tap. The
    // picture compared below includes it.
    driver.type("Boo");
    driver.settle();
    EXPECT_EQ(screen->preview().form().shareDoneButton()->titleForState(os::ControlState::Normal), "done");
    EXPECT_TRUE(looksLike("movie_share_form.png"));

    struct Case {
        const char* name;
        bool socialNet;
        bool mail;
        bool save;
        bool doneEnabled;
    };
    // Done is on when at least one of the three switches is on: mail alone gives true, and all
    // three off gives false. The last case follows one that left Done on, so it shows the button
    // being turned off again.
    const Case cases[] = {
        {"only mail on", false, true, false, true},
        {"only save on", false, false, true, true},
        {"social network on", true, false, false, true},
        {"nothing on", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three switches are set in each case, on or off, so nothing is left over from the
        // case before.
        for (auto [which, on] : {std::pair{ShareSwitch::SocialNet, c.socialNet}, std::pair{ShareSwitch::Mail, c.mail},
                 std::pair{ShareSwitch::Save, c.save}}) {
            // The two calls together stand for a tap: the form's switch is moved, then the preview
            // is told which one changed so that it can work out the Done button again.
            screen->preview().form().setSwitchOn(which, on);
            screen->preview().switchChanged(which);
        }
        EXPECT_EQ(screen->preview().form().shareDoneButton()->isEnabled(), c.doneEnabled);
    }
    // The video site has no sign-in: its switch is off and disabled, its
    // sign-in button on.
    EXPECT_FALSE(screen->preview().form().switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_TRUE(screen->preview().form().signInButton(ShareTarget::Upload)->isEnabled());

    screen->preview().setViewToPreview();
    driver.advance(0.6);
    EXPECT_FALSE(screen->preview().isShareState());
    // One call came from open() and one from this return.
    EXPECT_EQ(owner.toPreview, 2);
    EXPECT_FALSE(screen->preview().form().captionView()->isFirstResponder());
}

// Each Done starts afresh: mail, album and social network each time, and
// the message follows this sequence's outcomes only.
TEST_F(MovieScreenTest, EachDoneStartsAFreshSequence)
{
    signInToSocialNet();
    // Stands in for the mail program and records what it was started with. It has to exist before
    // the first Done.
    os::test::RecordingMailProgram mail(m_home.path());
    open();
    toShareForm();
    // Save is not touched here, yet the first expected message lists the photo album, so the form
    // starts with it on.
    screen->preview().form().setSwitchOn(ShareSwitch::SocialNet, true);
    screen->preview().switchChanged(ShareSwitch::SocialNet);
    screen->preview().form().setSwitchOn(ShareSwitch::Mail, true);
    screen->preview().switchChanged(ShareSwitch::Mail);
    // The list is filled before the recipients page is opened, because the page makes its rows
    // from it. Ticking the first row then picks Ann, whose address the mail program must be handed
    // later.
    screen->preview().shareSettings().setRecipients(MailRecipientList::parse("Ann,ann@x.org"));
    screen->preview().mailSettingPressed();
    driver.advance(0.5);
    screen->preview().recipientsPage()->rows().items()[0]->checkButtonPressed();
    screen->preview().recipientsPage()->mailSettingTopBarButton1Pressed();
    driver.advance(0.5);

    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* message;
    };
    // The failure comes first on purpose: if its outcome stayed behind, the second case could not
    // show the plain success message. The HTML body has no error text in the service's own format,
    // so the message has to be made from the status 500.
    const Case cases[] = {
        {"answered 500 with HTML", 500, "<html><body>Server Error</body></html>",
            "Not everything was shared.\nMail: handed to the mail program.\nPhoto album: saved.\n"
            "Social network: the service had a problem of its own (error 500). Try again later."},
        {"answered 200", 200, "{\"id\":\"7\"}", "Shared. Let them be afraid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on(
            "POST", "/me/videos", Reply::text(c.status, c.body, c.status == 200 ? "text/javascript" : "text/html"));
        // The server keeps its requests over both cases, so the difference is what counts. Exactly
        // one more also means that an answer of 500 is not followed by another try.
        const size_t before = server.requests().size();
        done();
        // The mail program had the mail before the network was asked.
        EXPECT_TRUE(mail.arguments().ends_with("ann@x.org\n"));
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(screen->preview().sequence().snUploaded(), c.status == 200);
        EXPECT_FALSE(os::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_EQ(alert(), c.message);
        // A sequence ends at the preview whether or not everything went. The form behind it must
        // be free for the next round, with Cancel on and the caption open to editing.
        EXPECT_FALSE(screen->preview().isShareState());
        EXPECT_TRUE(screen->preview().form().shareCancelButton()->isEnabled());
        EXPECT_TRUE(screen->preview().form().captionView()->isUserInteractionEnabled());
        driver.pressAlertButton(0);
        driver.advance(0.5);
        // Done belongs to the share form, so the next pass needs the form back on screen.
        toShareForm();
    }
}

// A login made on the web album while the movie screen is open shows on
// its form: the social network signed in, its switch on.
TEST_F(MovieScreenTest, ASignInOnTheWebAlbumShowsOnTheForm)
{
    // No sign-in is stored here, so the form must first show the signed-out state for the later
    // change to mean anything.
    open();
    toShareForm();
    EXPECT_FALSE(screen->preview().form().switchFor(ShareSwitch::SocialNet)->isEnabled());
    EXPECT_TRUE(screen->preview().form().signInButton(ShareTarget::SocialNet)->isEnabled());
    screen->preview().setViewToPreview();
    driver.advance(0.6);

    // An empty album list lets the picker finish its loading once it is signed in.
    server.on("GET", "/me/albums", Reply::text(200, "{\"data\":[]}", "text/javascript"));
    auto picker = std::make_shared<SocialNetAlbumViewController>();
    window().addSubview(picker->view());
    if (auto dialog = picker->loading().socialnet()->loginDialog()) {
        // The delegate is taken away before the dialog is dismissed, so that closing it is not
        // reported to the session as a login that was given up.
        if (auto* login = dynamic_cast<SNLoginDialog*>(dialog.get()))
            login->setLoginDelegate(nullptr);
        dialog->dismiss(false);
    }
    // Feeds in the address the login page would redirect to. The token and its lifetime of 3600
    // seconds stand in the fragment, as in the OAuth 2 implicit grant.
    picker->loading().socialnet()->handleOpenURL(
        *os::Url::parse(picker->loading().socialnet()->getOwnBaseUrl() + "#access_token=T&expires_in=3600"));
    driver.settle();
    // The picker is gone before the form is looked at again, so what the form shows can't depend
    // on the picker's still being there.
    picker->backPressed();
    driver.advance(0.5);
    picker->view()->removeFromSuperview();
    picker.reset();

    toShareForm();
    EXPECT_TRUE(screen->preview().shareSettings().flag(share::key::SocialNetValid));
    EXPECT_TRUE(screen->preview().form().switchFor(ShareSwitch::SocialNet)->isEnabled());
    EXPECT_TRUE(screen->preview().form().isSwitchOn(ShareSwitch::SocialNet));
    EXPECT_FALSE(screen->preview().form().signInButton(ShareTarget::SocialNet)->isEnabled());
    // The movie screen has a session of its own, and it must hold the token that the picker's
    // session received.
    EXPECT_EQ(screen->preview().socialnet()->accessToken(), "T");
}

TEST_F(MovieScreenTest, CloseSlidesOutAndTellsTheOwnerTwice)
{
    open();
    screen->preview().closeButtonPressed();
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

// Adds a keychain setting that is in force before the test body saves or reads a video site
// sign-in.
class VideoSiteOnMovieScreenTest : public MovieScreenTest {
protected:
    EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
};

TEST_F(VideoSiteOnMovieScreenTest, SettingsKeepTheVisibilityAndLogOutSignsOut)
{
    // The sign-in must be stored before open(), because the screen takes it up when it is made.
    share_test::saveVideoSiteSignIn();
    open();
    ASSERT_TRUE(screen->videoSiteAuth());
    EXPECT_TRUE(screen->preview().shareSettings().flag(share::key::VideoSiteValid));
    toShareForm();
    EXPECT_TRUE(screen->preview().form().switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_FALSE(screen->preview().form().signInButton(ShareTarget::Upload)->isEnabled());

    // Public, then Back: stored as the number 1.
    screen->videoSiteSettingPressed();
    driver.advance(0.5);
    ASSERT_TRUE(screen->ytsetVC());
    EXPECT_EQ(screen->ytsetVC()->publicseg()->selectedSegmentIndex(), 0); // private until chosen
    EXPECT_TRUE(looksLike("videosite_settings.png"));
    // Lands on the second segment, which the next check reads as the value 1.
    driver.tap({230, 156});
    EXPECT_EQ(screen->ytsetVC()->publicSegValue(), 1);
    screen->ytsetVC()->backPressed();
    driver.advance(0.5);
    EXPECT_FALSE(screen->ytsetVC());
    EXPECT_TRUE(screen->preview().form().captionView()->isFirstResponder());
    // The pointer is null when the key was never stored, so it is checked before use. A text or a
    // boolean in place of the number fails too.
    const os::Value* stored = screen->preview().shareSettings().values().get(share::key::VideoSitePublic);
    ASSERT_TRUE(stored && stored->isNumber());
    EXPECT_EQ(stored->asInteger(), 1);

    // Log-out asks first; NO keeps the sign-in, YES removes it.
    screen->videoSiteSettingPressed();
    driver.advance(0.5);
    screen->ytsetVC()->logoutPressed();
    driver.advance(0.5);
    EXPECT_EQ(alert(), "Sign out of the video site?");
    // Button 0 is NO: the sign-in stays and so does the settings page, which is why log-out can be
    // pressed again without reopening it.
    driver.pressAlertButton(0);
    driver.advance(0.5);
    EXPECT_TRUE(share::isVideoSiteAuthorized());
    screen->ytsetVC()->logoutPressed();
    driver.advance(0.5);
    driver.pressAlertButton(1);
    driver.advance(0.5);
    // YES also closes the settings page, and the form behind it must follow: the upload switch
    // goes off as well as disabled, and the sign-in button comes back.
    EXPECT_FALSE(screen->ytsetVC());
    EXPECT_FALSE(share::isVideoSiteAuthorized());
    EXPECT_FALSE(screen->videoSiteAuth());
    EXPECT_FALSE(screen->preview().shareSettings().flag(share::key::VideoSiteValid));
    EXPECT_FALSE(screen->preview().form().switchFor(ShareSwitch::Upload)->isEnabled());
    EXPECT_FALSE(screen->preview().form().switchFor(ShareSwitch::Upload)->isOn());
    EXPECT_TRUE(screen->preview().form().signInButton(ShareTarget::Upload)->isEnabled());

    // The next movie screen starts signed out.
    screen.reset();
    open();
    EXPECT_FALSE(screen->videoSiteAuth());
    EXPECT_FALSE(screen->preview().shareSettings().flag(share::key::VideoSiteValid));
}

}

namespace {

// Signed in to both networks, with a loopback provider that refreshes the
// kept sign-in and a loopback upload site.
class VideoSiteUploadFromTheScreenTest : public VideoSiteOnMovieScreenTest {
protected:
    // The final reply is the one sent once the whole movie has arrived: status 201 with the entry
    // of the new video.
    VideoSiteUploadFromTheScreenTest()
    {
        provider.setRefreshToken("r");
        uploads.setInitialPath(share_test::VideoSiteUploadPath);
        uploads.setFinalReply(Reply::text(201, share_test::videoEntryXML(), "application/atom+xml"));
    }
    // Finds the request that opens a resumable upload, the POST that carries the entry, and
    // returns a copy. The first POST is taken, so earlier requests must be cleared before each
    // Done. Empty when no upload was begun.
    std::optional<test_support::RecordedRequest> initialPost()
    {
        for (auto& request : uploads.server().requests()) {
            if (request.method == "POST")
                return request;
        }
        return std::nullopt;
    }

    test_support::TrustedAuthorityScope trust;
    // Built before the settings scope that points the sign-in code at it. The upload server
    // likewise comes before the host setting, which needs its port.
    test_support::LoopbackOAuth2Provider provider{share::videoSiteClientId(), share::videoSiteClientSecret()};
    oauth2_test::ProviderSettingsScope providerSettings{provider};
    test_support::ResumableUploadServer uploads;
    EnvironmentScope uploadHost{std::string(SynServiceVideoSite::UploadHostSetting.environment),
        "127.0.0.1:" + std::to_string(uploads.server().port())};
    EnvironmentScope developerKey{std::string(share::VideoSiteDeveloperKeySetting.environment), "TESTKEY"};
};

// "Shared" comes only when both uploads went, else each one is named with
// its outcome; the entry carries the caption, the five keywords and the
// visibility either way.
TEST_F(VideoSiteUploadFromTheScreenTest, MessageNamesEachUploadAndTheEntryIsTheScreens)
{
    // Both sign-ins are stored before the screen opens, so both switches are enabled and can be
    // turned on below.
    signInToSocialNet();
    share_test::saveVideoSiteSignIn();
    open();
    toShareForm();
    driver.type("Look");
    // Save is turned off so that only the two uploads count. With a photo saved to the album, the
    // second case could not say that nothing was shared.
    for (auto [which, on] : {std::pair{ShareSwitch::SocialNet, true}, std::pair{ShareSwitch::Upload, true},
             std::pair{ShareSwitch::Save, false}}) {
        screen->preview().form().setSwitchOn(which, on);
        screen->preview().switchChanged(which);
    }

    struct Case {
        const char* name;
        int socialNetStatus;
        bool siteRefuses;
        const char* message;
    };
    // In the second case the social network's refusal must not stop the video site's upload: both
    // outcomes are named, and the entry is still found among the requests.
    const Case cases[] = {
        {"both take it", 200, false, "Shared. Let them be afraid."},
        {"both refuse", 500, true,
            "Nothing was shared.\n"
            "Social network: the service had a problem of its own (error 500). Try again later.\n"
            "Video site: the service refused the upload (403: not allowed)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", "/me/videos", Reply::text(c.socialNetStatus, "{\"id\":\"7\"}", "text/javascript"));
        // An empty reply leaves the upload server to its normal course, which ends with the final
        // reply set in the fixture; a 403 refuses the upload at its first request.
        uploads.setInitialReply(
            c.siteRefuses ? std::optional<Reply>(Reply::text(403, "forbidden", "text/plain")) : std::nullopt);
        // Leaves only this case's requests, so initialPost() can't return the entry of the case
        // before.
        uploads.server().clearRequests();
        done();
        EXPECT_EQ(alert(), c.message);
        EXPECT_FALSE(screen->preview().sequence().isBusy());
        auto post = initialPost();
        ASSERT_TRUE(post);
        EXPECT_EQ(post->path(), share_test::VideoSiteUploadPath);
        // The name sent is the last part of moviePath(), without its folders.
        EXPECT_EQ(post->header("Slug"), "rs_movie.mov");
        EXPECT_EQ(post->header("X-Syn-Key"), "key=TESTKEY");
        EXPECT_EQ(post->header("X-Upload-Content-Type"), "video/mov");
        EXPECT_NE(post->body.find("Look https://vesperine.example"), std::string::npos) << post->body;
        EXPECT_NE(post->body.find("Vesperine, horror, face, vampire, blood"), std::string::npos) << post->body;
        EXPECT_NE(post->body.find("private"), std::string::npos) << post->body; // never made public
        EXPECT_NE(post->body.find("Entertainment"), std::string::npos);
        driver.pressAlertButton(0);
        driver.advance(0.5);
        toShareForm();
    }
}

}
