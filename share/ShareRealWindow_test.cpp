// The share screens in a real window when a display is there (the CTest
// entry share.RealWindowUnderXvfb clicks through the X server with
// xdotool), headless otherwise, where the driver clicks the same points.
// Each place a share goes, against its loopback server: what arrives, the
// message the user reads, and the screen usable again afterwards.

#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"
#include "share/share_route_test_servers.h"

#include "os/core/Clock.h"
#include "os/data/UserDefaults.h"
#include "os/services/services_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/real_window_test_support.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/run_loop_wait.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using share_test::fileBytes;
using test_support::RecordedRequest;
using test_support::Reply;

struct ScreenOwner : ZuTSnapshotViewControllerDelegate, ZuTMovieViewControllerDelegate {
    void ZuTSnapshotViewControllerClose() override { }
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override { }
    void ZuTMovieViewControllerClose() override { }
    void ZuTMovieViewControllerCloseAndFadeOutDone() override { }
};

constexpr os::Point ShareButton{246, 446};
constexpr os::Point CaptionLabel{50, 186};
constexpr os::Point DoneButton{283, 42};
constexpr os::Point CancelButton{37, 42};
os::Point switchPoint(ShareSwitch which)
{
    return {205, 186 + 42 * static_cast<double>(which)};
}

constexpr const char* Shared = "Shared. Let them be afraid.";

// One place, one answer of it.
struct Route {
    const char* name; // also the screenshot's
    bool movie;
    ShareSwitch place;
    // Sets up what the place answers.
    std::function<void(share_test::ShareRouteServers&)> serve;
    // The message, or its beginning where it ends with the system's words.
    std::string message;
    // What arrived (or, for a failure, that nothing did).
    std::function<void(share_test::ShareRouteServers&)> arrived;
};

// The application's window with the share screens, opened on the X server
// when there is one; clicks go through it, or through the driver.
class ShareWindow {
public:
    explicit ShareWindow(os::Application& application)
        : m_application(application)
        , m_window(os::DisplayHost::open(application, 1))
    {
        if (!m_window) {
            EXPECT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            m_clock.emplace();
            m_driver.emplace(application);
        }
    }

    // A click, then the screen's animations run out.
    bool click(os::Point point)
    {
        if (m_driver) {
            m_driver->tap(point);
            m_driver->advance(0.6);
            return true;
        }
        const bool clicked = os::test::clickWindow(m_window->nativeWindow(), point);
        pause(0.7);
        return clicked;
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        if (m_driver) {
            // The answers come in real time, the screen's timers in the
            // driver's.
            for (int i = 0; i < 600 && !condition(); ++i) {
                if (!os::RunLoop::main()->runUntilCondition(condition, 0.02))
                    m_driver->advance(0.05);
            }
            return condition();
        }
        return test_support::runLoopUntil(condition, 30.0);
    }
    void pause(double seconds)
    {
        if (m_driver)
            m_driver->advance(seconds);
        else
            test_support::runLoopUntil([] { return false; }, seconds);
    }
    // The window as the X server shows it, kept for a person to look at.
    void keepPicture(const std::string& name)
    {
        if (m_window)
            os::test::keepWindowPicture(m_window->nativeWindow(), name.c_str());
    }
    std::optional<std::string> message() { return os::test::topAlertMessage(m_application.window()); }
    std::optional<os::Point> button(const std::string& title)
    {
        return os::test::alertButtonCentre(m_application.window(), title);
    }

private:
    os::Application& m_application;
    std::unique_ptr<os::DisplayHost> m_window;
    // Headless: the driver's clicks, on a clock of the test's own.
    std::optional<os::VirtualClockScope> m_clock;
    std::optional<os::Driver> m_driver;
};

// For each place, a share it takes and one it cannot take, clicked through
// the window: the snapshot or movie screen, Share, a touch on a label (the
// keyboard goes), the place's switch alone on, Done; the message; OK; and
// Share again, the form with its switches as they were and Done on.
TEST(ShareRealWindow, EachPlaceTakesTheShareOrSaysWhyNot)
{
    // The test's home and servers come before the application, which
    // reads the settings there.
    const auto variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> display = variable("DISPLAY"), videoDriver = variable("SDL_VIDEODRIVER");
    share_test::ShareRouteServers servers;
    // The recording mail program asks for a display, which headless runs
    // lack; the clicks and the pictures go to the X server there is.
    std::optional<test_support::EnvironmentScope> sameDisplay;
    if (display)
        sameDisplay.emplace("DISPLAY", display);
    const fs::path photos = servers.home() / "Photos";

    const auto socialAnswers = [](Reply reply) {
        return [reply](share_test::ShareRouteServers& s) {
            s.social.clearRequests();
            s.social.on("POST", "/method/photos.upload", reply);
        };
    };
    const auto microblogAnswers = [](Reply reply) {
        return [reply](share_test::ShareRouteServers& s) {
            s.microblog.server.clearRequests();
            s.microblog.serve(
                "POST", "/1/statuses/update_with_media.json", [reply](const RecordedRequest&) { return reply; });
        };
    };
    const auto renewalRefused = [](bool refused) {
        return [refused](share_test::ShareRouteServers& s) {
            s.uploads.server().clearRequests();
            s.provider.setRefreshRefused(refused);
            share_test::saveVideoSiteSignIn();
        };
    };
    const auto face = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    std::optional<test_support::EnvironmentScope> album, noMailProgram;
    const Route routes[] = {
        {"share_window_album.png", false, ShareSwitch::Save, [](auto&) {}, Shared,
            [&](auto&) {
                auto saved = os::Image::fromFile(photos / "IMG_0001.png");
                ASSERT_TRUE(saved);
                EXPECT_EQ(saved->pixelWidth(), face->pixelWidth());
            }},
        {"share_window_album_failed.png", false, ShareSwitch::Save,
            [&](share_test::ShareRouteServers& s) {
                ASSERT_TRUE(os::writeFileAtomically(s.home() / "not-a-folder", std::string_view("x")));
                album.emplace("VESPERINE_PHOTOS", (s.home() / "not-a-folder/Photos").string());
            },
            "Nothing was shared.\nPhoto album: the copy could not be saved (",
            [&](auto&) { EXPECT_FALSE(fs::exists(servers.home() / "not-a-folder/Photos")); }},
        {"share_window_mail.png", false, ShareSwitch::Mail, [](auto&) {}, Shared,
            [](share_test::ShareRouteServers& s) {
                const std::string arguments = s.mail.arguments();
                EXPECT_NE(arguments.find("--subject\nVesperine photo\n"), std::string::npos) << arguments;
                const size_t at = arguments.find("--attach\n") + 9;
                EXPECT_TRUE(fileBytes(arguments.substr(at, arguments.find('\n', at) - at)).starts_with("\xFF\xD8\xFF"));
            }},
        {"share_window_mail_failed.png", false, ShareSwitch::Mail,
            [&](share_test::ShareRouteServers& s) {
                fs::remove(s.mail.record());
                noMailProgram.emplace("VESPERINE_MAIL_COMPOSER", "/nonexistent/compose");
            },
            "Nothing was shared.\nMail: no mail program is set up on this computer.",
            [](share_test::ShareRouteServers& s) { EXPECT_FALSE(s.mail.wasStarted()); }},
        {"share_window_social.png", false, ShareSwitch::SocialNet,
            socialAnswers(Reply::text(200, "{\"pid\":\"9\"}", "text/javascript")), Shared,
            [](share_test::ShareRouteServers& s) {
                ASSERT_EQ(s.social.requestCount(), 1u);
                EXPECT_EQ(s.social.requests()[0].path(), "/method/photos.upload");
                EXPECT_NE(
                    s.social.requests()[0].body.find("Content-Type: image/png\r\n\r\n\x89PNG"), std::string::npos);
            }},
        {"share_window_social_failed.png", false, ShareSwitch::SocialNet,
            socialAnswers(Reply::text(500, "<html>Server Error</html>", "text/html")),
            "Nothing was shared.\nSocial network: the service had a problem of its own (error 500). Try again later.",
            [](share_test::ShareRouteServers& s) { EXPECT_EQ(s.social.requestCount(), 1u); }},
        {"share_window_microblog.png", false, ShareSwitch::Upload,
            microblogAnswers(Reply::text(200, "{\"id\":1}", "application/json")), Shared,
            [](share_test::ShareRouteServers& s) {
                ASSERT_EQ(s.microblog.server.requestCount(), 1u);
                EXPECT_NE(s.microblog.server.requests()[0].body.find("name=\"media_data[]\"; filename=\"tz.jpg\""),
                    std::string::npos);
            }},
        {"share_window_refused.png", false, ShareSwitch::Upload,
            microblogAnswers(Reply::text(401, "{\"errors\":[{\"code\":89}]}")),
            "Nothing was shared.\nMicroblog: the service no longer accepts the sign-in (401). Sign in again.",
            [](share_test::ShareRouteServers& s) { EXPECT_EQ(s.microblog.server.requestCount(), 1u); }},
        {"share_window_video_site.png", true, ShareSwitch::Upload, renewalRefused(false), Shared,
            [](share_test::ShareRouteServers& s) {
                std::string session;
                for (const auto& request : s.uploads.server().requests()) {
                    if (request.method == "PUT")
                        session = s.uploads.server().url(request.path());
                }
                EXPECT_TRUE(s.uploads.sessionBytes(session) == s.movieBytes);
            }},
        {"share_window_video_site_failed.png", true, ShareSwitch::Upload, renewalRefused(true),
            "Nothing was shared.\nVideo site: the sign-in could not be renewed. Sign in again.",
            [](share_test::ShareRouteServers& s) { EXPECT_EQ(s.uploads.server().requestCount(), 0u); }},
    };

    os::Application application(std::make_shared<os::ApplicationDelegate>());
    application.window().makeKeyAndVisible();
    std::optional<ShareWindow> opened;
    {
        const test_support::EnvironmentScope driver{"SDL_VIDEODRIVER", videoDriver};
        opened.emplace(application);
    }
    ShareWindow& window = *opened;
    ScreenOwner owner;
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        route.serve(servers);
        std::shared_ptr<os::ViewController> screen;
        SharePreview* preview = nullptr;
        if (route.movie) {
            auto movie = std::make_shared<ZuTMovieViewController>(servers.moviePath());
            movie->setDelegate(&owner);
            screen = movie;
            preview = &movie->preview();
        } else {
            auto snapshot = std::make_shared<ZuTSnapshotViewController>(face);
            snapshot->setDelegate(&owner);
            screen = snapshot;
            preview = &snapshot->preview();
        }
        application.window().addSubview(screen->view());
        window.pause(0.7);
        if (route.movie) {
            ASSERT_TRUE(window.waitFor([&] {
                return std::static_pointer_cast<ZuTMovieViewController>(screen)->previewPlayer().player() != nullptr;
            }));
        }
        ASSERT_TRUE(window.click(ShareButton));
        ASSERT_TRUE(window.click(CaptionLabel));
        for (ShareSwitch which : {ShareSwitch::SocialNet, ShareSwitch::Upload, ShareSwitch::Mail, ShareSwitch::Save}) {
            if (preview->form().isSwitchOn(which) != (which == route.place)) {
                ASSERT_TRUE(window.click(switchPoint(which)));
            }
            ASSERT_EQ(preview->form().isSwitchOn(which), which == route.place) << static_cast<int>(which);
        }
        ASSERT_TRUE(window.click(DoneButton));

        std::optional<os::Point> ok;
        ASSERT_TRUE(window.waitFor([&] { return (ok = window.button("OK")).has_value(); }));
        ASSERT_TRUE(window.message());
        EXPECT_TRUE(window.message()->starts_with(route.message)) << *window.message();
        if (route.message != Shared) {
            EXPECT_EQ(window.message()->find(Shared), std::string::npos);
        }
        route.arrived(servers);
        // Nothing left turning or covering the screen.
        EXPECT_FALSE(preview->sequence().isBusy());
        EXPECT_FALSE(preview->sequence().progressPanel());
        EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());
        EXPECT_FALSE(os::Keyboard::of(application.window()).isShown());
        window.pause(0.5); // faded in
        window.keepPicture(route.name);
        ASSERT_TRUE(window.click(*ok));
        EXPECT_FALSE(window.message());
        EXPECT_FALSE(preview->isShareState());

        // Another try: the picture or movie still there, the form as it was.
        if (route.movie) {
            EXPECT_TRUE(fileBytes(servers.moviePath()) == servers.movieBytes);
        } else {
            EXPECT_EQ(std::static_pointer_cast<ZuTSnapshotViewController>(screen)->image(), face);
        }
        ASSERT_TRUE(window.click(ShareButton));
        EXPECT_TRUE(preview->isShareState());
        EXPECT_TRUE(preview->form().isSwitchOn(route.place));
        EXPECT_TRUE(preview->form().shareDoneButton()->isEnabled());
        ASSERT_TRUE(window.click(CancelButton));
        EXPECT_FALSE(os::Keyboard::of(application.window()).isShown());

        os::ModalPanel::removeAll();
        screen->view()->removeFromSuperview();
        screen.reset();
        os::test::drainMainRunLoop();
        album.reset();
        noMailProgram.reset();
    }
}

}
