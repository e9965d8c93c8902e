// Every place a share goes, end to end: the real snapshot and movie screens
// driven by touches (Share, the form's switches, Done, Stop) against
// loopback servers for the social network, the microblog and the video
// site, a recording mail program and a photo album folder. For each place
// the success case checks the bytes that arrive and the message; the
// failure cases check that the message names the place and says why in
// words, that nothing is called shared that was not, and that the screen is
// usable again with its picture or movie there for another try.

#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"
#include "share/share_route_test_servers.h"

#include "app/state/ZuTFileUtils.h"
#include "os/data/Localization.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/graphics/Image.h"
#include "os/services/services_test_support.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using share_test::fileBytes;
using share_test::unreachableHost;
using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

enum class ShareScreen { Snapshot, Movie };

// Where the form's controls are.
constexpr os::Point ShareButton{246, 446};
constexpr os::Point CaptionLabel{50, 186};
constexpr os::Point DoneButton{283, 42};
constexpr os::Point CancelButton{37, 42};
constexpr os::Point StopButton{160, 279};
double switchY(ShareSwitch which)
{
    return 186 + 42 * static_cast<int>(which);
}

constexpr const char* Shared = "Shared. Let them be afraid.";

// What the message says of a network place that failed.
namespace why {
constexpr const char* SignInRefused = "the service no longer accepts the sign-in (401). Sign in again.";
constexpr const char* Forbidden = "the service refused the upload (403: not allowed).";
constexpr const char* ServerError = "the service had a problem of its own (error 500). Try again later.";
constexpr const char* Cut = "the connection broke off before the answer was complete.";
constexpr const char* NoNetwork = "no connection to the service could be made. Check the network.";
constexpr const char* NotRenewed = "the sign-in could not be renewed. Sign in again.";
}

// The message of a sequence whose one place failed.
std::string nothingShared(const std::string& place, const std::string& reason)
{
    return "Nothing was shared.\n" + place + ": " + reason;
}

struct RouteScreenOwner : ZuTSnapshotViewControllerDelegate, ZuTMovieViewControllerDelegate {
    void ZuTSnapshotViewControllerClose() override { }
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override { }
    void ZuTMovieViewControllerClose() override { }
    void ZuTMovieViewControllerCloseAndFadeOutDone() override { }
};

// Signed in everywhere, every place on loopback.
class ShareRouteTest : public os::test::UiTest, protected share_test::ShareRouteServers {
protected:
    ~ShareRouteTest() override
    {
        preview = nullptr;
        screen.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }

    // The screen as the display opens it, then its share form with a
    // caption, the keyboard put away by a touch on a label.
    void openForm(ShareScreen which, const std::string& caption = "Boo")
    {
        shown = which;
        if (which == ShareScreen::Snapshot) {
            auto snapshot = std::make_shared<ZuTSnapshotViewController>(face);
            snapshot->setDelegate(&owner);
            screen = snapshot;
            preview = &snapshot->preview();
        } else {
            auto movie = std::make_shared<ZuTMovieViewController>(moviePath());
            movie->setDelegate(&owner);
            screen = movie;
            preview = &movie->preview();
        }
        window().addSubview(screen->view());
        driver.advance(0.6);
        // The movie's first frame in its preview before anything else.
        if (which == ShareScreen::Movie) {
            ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
                [&] {
                    return std::static_pointer_cast<ZuTMovieViewController>(screen)->previewPlayer().player() !=
                        nullptr;
                },
                30));
            driver.settle();
        }
        driver.tap(ShareButton);
        driver.advance(0.6);
        driver.type(caption);
        driver.tap(CaptionLabel);
        driver.advance(0.5);
    }
    // Touches the switches that differ from `on`.
    void choose(std::initializer_list<ShareSwitch> on)
    {
        for (ShareSwitch which : {ShareSwitch::SocialNet, ShareSwitch::Upload, ShareSwitch::Mail, ShareSwitch::Save}) {
            const bool wanted = std::find(on.begin(), on.end(), which) != on.end();
            if (preview->form().isSwitchOn(which) != wanted)
                driver.tap({205, switchY(which)});
        }
        driver.advance(0.3);
        for (ShareSwitch which : on)
            ASSERT_TRUE(preview->form().isSwitchOn(which)) << static_cast<int>(which);
    }
    // Done, then the sequence to its end (moving the clock on while nothing
    // arrives, for the services' retries). The clock moves slowly enough
    // that a loopback answer slowed by the sanitizers still comes well
    // within the loads' deadlines and minimum rates.
    ::testing::AssertionResult share()
    {
        driver.tap(DoneButton);
        return runToTheEnd();
    }
    ::testing::AssertionResult runToTheEnd()
    {
        for (int step = 0; step < 400 && preview->sequence().isBusy(); ++step) {
            if (!os::RunLoop::main()->runUntilCondition([&] { return !preview->sequence().isBusy(); }, 0.2))
                driver.advance(10);
        }
        driver.advance(0.6);
        if (preview->sequence().isBusy())
            return ::testing::AssertionFailure() << "the share sequence did not end";
        return ::testing::AssertionSuccess();
    }

    std::optional<std::string> alert() { return os::test::topAlertMessage(window()); }

    // The message, then the screen as a user finds it: nothing spinning,
    // no keyboard, the preview with the picture or movie, and a share form
    // whose Done takes another try.
    void expectEndedWith(const std::string& message, bool wholeMessage = true)
    {
        ASSERT_TRUE(alert());
        if (wholeMessage)
            EXPECT_EQ(*alert(), message);
        else
            EXPECT_TRUE(alert()->starts_with(message)) << *alert();
        if (message != Shared) {
            EXPECT_EQ(alert()->find(Shared), std::string::npos);
        }
        EXPECT_FALSE(preview->sequence().progressPanel());
        EXPECT_FALSE(os::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_FALSE(os::Keyboard::of(window()).isShown());
        EXPECT_FALSE(preview->isShareState());
        if (shown == ShareScreen::Snapshot)
            EXPECT_EQ(std::static_pointer_cast<ZuTSnapshotViewController>(screen)->image(), face);
        else
            EXPECT_TRUE(fileBytes(moviePath()) == movieBytes);
        driver.pressAlertButton(0);
        driver.advance(0.5);
        driver.tap(ShareButton);
        driver.advance(0.6);
        EXPECT_TRUE(preview->isShareState());
        EXPECT_TRUE(preview->form().shareDoneButton()->isEnabled());
    }

    // Back to the preview (the keyboard goes with the form), then the
    // screen goes as the display removes it.
    void closeScreen()
    {
        driver.tap(CancelButton);
        driver.advance(0.6);
        EXPECT_FALSE(os::Keyboard::of(window()).isShown());
        screen->view()->removeFromSuperview();
        preview = nullptr;
        screen.reset();
        os::test::drainMainRunLoop();
    }

    ::testing::AssertionResult looksLike(const std::string& name)
    {
        return os::test::matchesGolden(*driver.screenshot(), name, 8, "share/testdata");
    }

    std::shared_ptr<os::Image> face = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    RouteScreenOwner owner;
    ShareScreen shown = ShareScreen::Snapshot;
    std::shared_ptr<os::ViewController> screen;
    SharePreview* preview = nullptr;
};

// The Save switch: the snapshot as a PNG and the movie byte for byte in the
// photo album; an album folder that cannot be made is named as the cause.
TEST_F(ShareRouteTest, AlbumKeepsTheSnapshotAndTheMovie)
{
    struct Case {
        const char* name;
        ShareScreen screen;
        bool folderUsable;
        const char* message;
    };
    const Case cases[] = {
        {"snapshot", ShareScreen::Snapshot, true, Shared},
        {"movie", ShareScreen::Movie, true, Shared},
        {"album folder cannot be made", ShareScreen::Movie, false,
            "Nothing was shared.\nPhoto album: the copy could not be saved ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home() / "Photos");
        const EnvironmentScope album = share_test::photoAlbumIn(home(), c.folderUsable);
        openForm(c.screen);
        choose({ShareSwitch::Save});
        ASSERT_TRUE(share());
        expectEndedWith(c.message, c.folderUsable);
        if (c.screen == ShareScreen::Snapshot) {
            auto saved = os::Image::fromFile(home() / "Photos/IMG_0001.png");
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->pixelWidth(), face->pixelWidth());
        } else if (c.folderUsable) {
            EXPECT_TRUE(fileBytes(home() / "Photos/VID_0001.mov") == movieBytes);
        }
        closeScreen();
    }
}

// The Mail switch mails the marked recipient without the recipients page
// being opened in this visit; the subject names this application.
TEST_F(ShareRouteTest, MailHandsTheAttachmentToTheMailProgram)
{
    struct Case {
        const char* name;
        ShareScreen screen;
        const char* program; // null: the recording one
        bool outgoingUsable;
        const char* message;
    };
    const Case cases[] = {
        {"snapshot", ShareScreen::Snapshot, nullptr, true, Shared},
        {"movie", ShareScreen::Movie, nullptr, true, Shared},
        {"no mail program", ShareScreen::Snapshot, "/nonexistent/compose", true,
            "Nothing was shared.\nMail: no mail program is set up on this computer."},
        {"attachment cannot be written", ShareScreen::Movie, nullptr, false,
            "Nothing was shared.\nMail: the mail program could not take the mail ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mail.record());
        const char* file = c.screen == ShareScreen::Snapshot ? "shareSnapshot.plist" : "shareMovie.plist";
        ASSERT_TRUE(os::writePropertyList(ZuTFileUtils::docDirSlash() + file,
            os::Value(
                os::Dictionary{{"mail_addresses", "Ann.L,ann@x.org;Bob,bob@y.org"}, {"mail_marked", "bob@y.org"}}),
            os::PropertyListFormat::Xml));
        std::optional<EnvironmentScope> program;
        if (c.program)
            program.emplace("VESPERINE_MAIL_COMPOSER", c.program);
        const fs::path outgoing = os::MailComposer::outgoingDirectory();
        fs::remove_all(outgoing);
        if (!c.outgoingUsable) {
            fs::create_directories(outgoing.parent_path());
            ASSERT_TRUE(os::writeFileAtomically(outgoing, std::string_view("in the way")));
        }
        openForm(c.screen);
        choose({ShareSwitch::Mail});
        ASSERT_TRUE(share());
        const bool sent = c.message == std::string(Shared);
        expectEndedWith(c.message, sent || c.program);
        if (sent) {
            const std::string arguments = mail.arguments();
            EXPECT_NE(arguments.find(c.screen == ShareScreen::Snapshot ? "--subject\nVesperine photo\n"
                                                                       : "--subject\nVesperine video\n"),
                std::string::npos)
                << arguments;
            EXPECT_TRUE(arguments.ends_with("\nbob@y.org\n")) << arguments;
            const size_t at = arguments.find("--attach\n") + 9;
            const std::string attachment = fileBytes(arguments.substr(at, arguments.find('\n', at) - at));
            if (c.screen == ShareScreen::Snapshot)
                EXPECT_TRUE(attachment.starts_with("\xFF\xD8\xFF"));
            else
                EXPECT_TRUE(attachment == movieBytes);
        } else {
            EXPECT_FALSE(mail.wasStarted());
        }
        fs::remove_all(outgoing);
        closeScreen();
    }
}

// The social network: the snapshot to "photos.upload", the movie to
// "me/videos"; only a 2xx answer is a share.
TEST_F(ShareRouteTest, SocialNetworkGetsThePhotoAndTheMovie)
{
    struct Case {
        const char* name;
        ShareScreen screen;
        std::optional<Reply> reply; // none: no network
        std::string message;
    };
    const std::string place = "Social network";
    const Case cases[] = {
        {"snapshot", ShareScreen::Snapshot, Reply::text(200, "{\"pid\":\"9\"}", "text/javascript"), Shared},
        {"movie", ShareScreen::Movie, Reply::text(200, "{\"id\":\"7\"}", "text/javascript"), Shared},
        {"401", ShareScreen::Snapshot,
            Reply::text(401, "{\"error\":{\"message\":\"Invalid token\"}}", "text/javascript"),
            nothingShared(place, why::SignInRefused)},
        {"403", ShareScreen::Movie, Reply::text(403, "{\"error\":{\"message\":\"No\"}}", "text/javascript"),
            nothingShared(place, why::Forbidden)},
        {"500 with an HTML page", ShareScreen::Snapshot, Reply::text(500, "<html>Server Error</html>", "text/html"),
            nothingShared(place, why::ServerError)},
        {"answer cut short", ShareScreen::Movie, Reply::text(200, "{\"id\":\"7\"}", "text/javascript").closingAfter(3),
            nothingShared(place, why::Cut)},
        {"no network", ShareScreen::Snapshot, std::nullopt, nothingShared(place, why::NoNetwork)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        social.clearRequests();
        std::optional<EnvironmentScope> deadGraph, deadRest;
        if (c.reply) {
            social.on("POST", "/method/photos.upload", *c.reply);
            social.on("POST", "/me/videos", *c.reply);
        } else {
            deadGraph.emplace("VESPERINE_SOCIAL_GRAPH_URL", "http://" + unreachableHost() + "/");
            deadRest.emplace("VESPERINE_SOCIAL_REST_URL", "http://" + unreachableHost() + "/method/");
        }
        openForm(c.screen, "Fear");
        choose({ShareSwitch::SocialNet});
        ASSERT_TRUE(share());
        expectEndedWith(c.message);
        if (c.reply) {
            ASSERT_EQ(social.requestCount(), 1u);
            const RecordedRequest post = social.requests()[0];
            if (c.screen == ShareScreen::Snapshot) {
                EXPECT_EQ(post.path(), "/method/photos.upload");
                EXPECT_NE(post.body.find("name=\"caption\"\r\n\r\nFear\r\n"), std::string::npos);
                EXPECT_NE(post.body.find("Content-Type: image/png\r\n\r\n\x89PNG"), std::string::npos);
            } else {
                EXPECT_EQ(post.path(), "/me/videos");
                EXPECT_NE(post.body.find("name=\"title\"\r\n\r\nVesperine\r\n"), std::string::npos);
                EXPECT_NE(post.body.find(movieBytes), std::string::npos);
            }
        }
        closeScreen();
    }
}

// The microblog: the post is a share only once the microblog answered it
// with a 2xx status.
TEST_F(ShareRouteTest, MicroblogPostCountsOnlyWhenTheMicroblogTookIt)
{
    struct Case {
        const char* name;
        std::optional<Reply> reply; // none: no network
        std::string message;
    };
    const std::string place = "Microblog";
    const Case cases[] = {
        {"taken", Reply::text(200, "{\"id\":1}", "application/json"), Shared},
        {"401", Reply::text(401, "{\"errors\":[{\"code\":89}]}", "application/json"),
            nothingShared(place, why::SignInRefused)},
        {"403", Reply::text(403, "{\"errors\":[]}", "application/json"), nothingShared(place, why::Forbidden)},
        {"500", Reply::text(500, "oops"), nothingShared(place, why::ServerError)},
        {"answer cut short", Reply::text(200, "{\"id\":1}", "application/json").closingAfter(2),
            nothingShared(place, why::Cut)},
        {"no network", std::nullopt, nothingShared(place, why::NoNetwork)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        microblog.server.clearRequests();
        std::optional<EnvironmentScope> deadApi;
        if (c.reply) {
            microblog.serve("POST", "/1/statuses/update_with_media.json",
                [reply = *c.reply](const RecordedRequest&) { return reply; });
        } else {
            deadApi.emplace("VESPERINE_MICROBLOG_API_HOST", unreachableHost());
        }
        openForm(ShareScreen::Snapshot, "Fear");
        choose({ShareSwitch::Upload});
        ASSERT_TRUE(share());
        expectEndedWith(c.message);
        if (c.reply) {
            ASSERT_EQ(microblog.server.requestCount(), 1u);
            const RecordedRequest post = microblog.server.requests()[0];
            EXPECT_NE(post.body.find(share::microblogStatusText("Fear")), std::string::npos);
            EXPECT_NE(post.body.find("name=\"media_data[]\"; filename=\"tz.jpg\""), std::string::npos);
            EXPECT_TRUE(microblog.refusals.empty());
        }
        closeScreen();
    }
}

// The video site: every byte through the resumable upload, and each way it
// can fail, the renewal of the kept sign-in included.
TEST_F(ShareRouteTest, VideoSiteTakesTheMovieThroughTheResumableUpload)
{
    struct Case {
        const char* name;
        std::optional<Reply> initial; // none: the site's session answer
        bool siteReachable;
        bool renewalRefused;
        bool renewalReachable;
        std::string message;
    };
    const std::string place = "Video site";
    const Case cases[] = {
        {"taken", std::nullopt, true, false, true, Shared},
        {"403", Reply::text(403, "forbidden"), true, false, true, nothingShared(place, why::Forbidden)},
        {"500", Reply::text(500, "oops"), true, false, true, nothingShared(place, why::ServerError)},
        {"answer cut short", Reply::text(200, "partial answer").closingAfter(4), true, false, true,
            nothingShared(place, why::Cut)},
        {"no network", std::nullopt, false, false, true, nothingShared(place, why::NoNetwork)},
        {"renewal refused", std::nullopt, true, true, true, nothingShared(place, why::NotRenewed)},
        {"renewal without network", std::nullopt, true, false, false, nothingShared(place, why::NoNetwork)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uploads.server().clearRequests();
        uploads.setInitialReply(c.initial);
        provider.setRefreshRefused(c.renewalRefused);
        std::optional<EnvironmentScope> deadSite, deadAccounts;
        if (!c.siteReachable)
            deadSite.emplace(std::string(SynServiceVideoSite::UploadHostSetting.environment), unreachableHost());
        if (!c.renewalReachable)
            deadAccounts.emplace(
                std::string(HtkOAuth2Provider::AccountsURLSetting.environment), "https://" + unreachableHost());
        share_test::saveVideoSiteSignIn();
        openForm(ShareScreen::Movie, "Look");
        choose({ShareSwitch::Upload});
        ASSERT_TRUE(share());
        expectEndedWith(c.message);
        if (c.message == Shared) {
            std::string session;
            for (const auto& request : uploads.server().requests()) {
                if (request.method == "PUT")
                    session = uploads.server().url(request.path());
            }
            EXPECT_TRUE(uploads.sessionBytes(session) == movieBytes);
        }
        if (!c.renewalReachable || c.renewalRefused) {
            EXPECT_EQ(uploads.server().requestCount(), 0u);
        }
        closeScreen();
    }
}

// One place failing and another taking the share: the message names both,
// and "Shared" does not come.
TEST_F(ShareRouteTest, MixedOutcomesNameEveryPlace)
{
    social.on("POST", "/me/videos", Reply::text(500, "<html>Server Error</html>", "text/html"));
    openForm(ShareScreen::Movie);
    choose({ShareSwitch::SocialNet, ShareSwitch::Upload, ShareSwitch::Save});
    ASSERT_TRUE(share());
    EXPECT_TRUE(looksLike("share_message_partly_failed.png"));
    expectEndedWith("Not everything was shared.\n"
                    "Photo album: saved.\n"
                    "Social network: the service had a problem of its own (error 500). Try again later.\n"
                    "Video site: shared.");
}

// While a post is on its way the panel names it and shows the part sent;
// neither Done nor the form reaches anything. Stop ends the sequence: the
// running post is stopped and the next place not tried.
TEST_F(ShareRouteTest, PanelShowsTheRunningPostAndOnlyStopEndsIt)
{
    Reply held = Reply::text(200, "{\"id\":\"7\"}", "text/javascript");
    held.holdBeforeHead = true;
    social.on("POST", "/me/videos", held);
    openForm(ShareScreen::Movie);
    choose({ShareSwitch::SocialNet, ShareSwitch::Upload});
    driver.tap(DoneButton);
    ASSERT_TRUE(social.waitForRequests(1));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] { return preview->sequence().progressPanel() && preview->sequence().progressPanel()->progress() == 1.0; },
        10));
    driver.advance(0.1);
    EXPECT_EQ(preview->sequence().progressPanel()->stepText(), "Sending to Social network…");
    EXPECT_TRUE(looksLike("share_progress.png"));

    // A second Done, by touch and by call, leaves the running post alone.
    driver.tap(DoneButton);
    preview->shareDonePressed();
    driver.tap({205, switchY(ShareSwitch::SocialNet)});
    EXPECT_TRUE(preview->sequence().isBusy());
    EXPECT_TRUE(preview->form().isSwitchOn(ShareSwitch::SocialNet));
    EXPECT_EQ(social.requestCount(), 1u);
    social.releaseHeldReplies();
    ASSERT_TRUE(runToTheEnd());
    EXPECT_TRUE(looksLike("share_message_done.png"));
    expectEndedWith(Shared);
    EXPECT_EQ(social.requestCount(), 1u);
    EXPECT_EQ(uploads.server().requests().empty(), false);

    // Stop while the post waits for its answer.
    Reply stalled = Reply::text(200, "{\"id\":\"8\"}", "text/javascript");
    stalled.stallBeforeHead = true;
    social.on("POST", "/me/videos", stalled);
    uploads.server().clearRequests();
    driver.tap(CaptionLabel);
    driver.advance(0.5);
    driver.tap(DoneButton);
    ASSERT_TRUE(social.waitForRequests(2));
    driver.advance(0.1);
    driver.tap(StopButton);
    driver.advance(0.6);
    EXPECT_FALSE(preview->sequence().isBusy());
    EXPECT_TRUE(looksLike("share_message_stopped.png"));
    expectEndedWith("Sharing was stopped.\nSocial network: stopped before it finished.\nVideo site: not sent.");
    social.releaseStalls();
    driver.advance(1);
    EXPECT_FALSE(alert());
    EXPECT_TRUE(uploads.server().requests().empty());
}

// Each network place's post shows its name and the part sent while its
// answer is awaited: the bytes count as they go out, not when they are
// answered, and the answer ends the panel.
TEST_F(ShareRouteTest, PanelFollowsEachNetworkPost)
{
    Reply held = Reply::text(200, "{\"id\":\"7\"}", "text/javascript");
    held.holdBeforeHead = true;
    Reply heldEntry = Reply::text(201, share_test::videoEntryXML(), "application/atom+xml");
    heldEntry.holdBeforeHead = true;
    struct Case {
        const char* step;
        ShareScreen screen;
        ShareSwitch place;
        LoopbackServer& server;
    };
    const Case cases[] = {
        {"Sending to Social network…", ShareScreen::Snapshot, ShareSwitch::SocialNet, social},
        {"Sending to Microblog…", ShareScreen::Snapshot, ShareSwitch::Upload, microblog.server},
        {"Sending to Video site…", ShareScreen::Movie, ShareSwitch::Upload, uploads.server()},
    };
    social.on("POST", "/method/photos.upload", held);
    microblog.serve("POST", "/1/statuses/update_with_media.json", [held](const RecordedRequest&) { return held; });
    uploads.setFinalReply(heldEntry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        openForm(c.screen);
        choose({c.place});
        driver.tap(DoneButton);
        ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
            [&] {
                return preview->sequence().progressPanel() && preview->sequence().progressPanel()->progress() == 1.0;
            },
            20));
        EXPECT_EQ(preview->sequence().progressPanel()->stepText(), c.step);
        EXPECT_TRUE(preview->sequence().isBusy());
        c.server.releaseHeldReplies();
        ASSERT_TRUE(runToTheEnd());
        expectEndedWith(Shared);
        closeScreen();
    }
}

// The message speaks the user's language: the headline, the place and the
// cause in Japanese, laid out in the alert.
TEST_F(ShareRouteTest, TheMessageSpeaksTheUsersLanguage)
{
    // The user's languages, as the defaults registered them from the
    // environment when the application started.
    os::UserDefaults::standard().registerDefaults(os::Dictionary{{"AppleLanguages", os::Array{"ja", "en"}}});
    os::Localization::resetShared();
    microblog.serve("POST", "/1/statuses/update_with_media.json",
        [](const RecordedRequest&) { return Reply::text(401, "{\"errors\":[{\"code\":89}]}"); });
    openForm(ShareScreen::Snapshot);
    choose({ShareSwitch::Upload, ShareSwitch::Save});
    ASSERT_TRUE(share());
    EXPECT_TRUE(looksLike("share_message_ja.png"));
    expectEndedWith("一部を共有できませんでした。\nアルバム：保存しました。\n"
                    "マイクロブログ：ログインが受け付けられませんでした（401）。もう一度ログインしてください。");
    closeScreen();
    os::UserDefaults::standard().registerDefaults(os::Dictionary{{"AppleLanguages", os::Array{"en"}}});
    os::Localization::resetShared();
}

}
