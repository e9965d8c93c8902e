// The banner ad as a developer sees it with the switch `showBannerAds`: the
// session script (tests/sessions/display_banner.txt) run by
// `vesperine --script` against a loopback ad server with our own core
// script. Ad pages are web views, which need a display: the CTest entry
// e2e.BannerSessionUnderXvfb gives them one; without one the discovered
// test is skipped.

#include "os/core/percent_escape.h"
#include "os/data/TemporaryHome.h"
#include "os/graphics/Image.h"
#include "tests/screen_test_util.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Process.h"
#include "tests/support/ad_core_script.h"
#include "tests/support/environment.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;
using test_support::RecordedRequest;
using test_support::Reply;

std::vector<RecordedRequest> requestsTo(const test_support::LoopbackServer& server, std::string_view path)
{
    std::vector<RecordedRequest> found;
    for (const auto& request : server.requests()) {
        if (request.path() == path)
            found.push_back(request);
    }
    return found;
}

TEST(BannerSession, TheDisplayScreenShowsTheBannerAd)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the ad pages";
        GTEST_SKIP() << "the ad pages' web views need a display";
    }
    os::TemporaryHome home;
    test_support::LoopbackServer server;
    server.on(
        "GET", "/sdk-core-v40.js", Reply::text(200, std::string(test_support::BannerCoreScript), "text/javascript"));
    server.on("GET", "/ad",
        Reply::text(200, "<body style='margin:0;background:rgb(230,120,20)'></body>", "text/html")
            .header("X-Adk-Tracking-Urls", server.url("/t1") + " " + server.url("/t2"))
            .header("X-Adk-Refresh-Rate", "30"));
    server.on("GET", "/t1", Reply::ok(""));
    server.on("GET", "/t2", Reply::ok(""));

    EnvironmentScope showBannerAds{"VESPERINE_SHOW_BANNER_ADS", "1"};
    EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
    test_support::UserEnvironment user;
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
    const fs::path script = test_support::sourcePath("tests/sessions/display_banner.txt");
    const test_support::ProcessRun session =
        test_support::run(home.path(), VESPERINE_APP, {"--verbose", "--script", script.string()}, home.path());
    ASSERT_EQ(session.status, 0) << session.err;
    EXPECT_EQ(session.err.find("Failed to receive banner ad."), std::string::npos) << session.err;

    // One script, one ad; its two trackings once each, which the ad object
    // sends as it enters the shown state and tells the application.
    EXPECT_EQ(requestsTo(server, "/sdk-core-v40.js").size(), 1u);
    EXPECT_EQ(requestsTo(server, "/t1").size(), 1u);
    EXPECT_EQ(requestsTo(server, "/t2").size(), 1u);
    const auto ads = requestsTo(server, "/ad");
    ASSERT_EQ(ads.size(), 1u);
    const std::string query = ads[0].query();
    ASSERT_TRUE(query.starts_with("p="));
    const std::string parameters = os::removePercentEscapes(query.substr(2));
    for (const char* expected :
        {R"("slotname":"a19c4e07b2d5f68")", R"("request_id":"1")", R"("preqs":0)", R"("u_w":"320")", R"("u_h":"480")",
            R"("ad_frame":{"x":0,"y":0,"w":320,"h":50})", R"("js":)", R"("toar":)", R"("session_id":)"})
        EXPECT_NE(parameters.find(expected), std::string::npos) << expected << " in " << parameters;

    // The ad's block fills the banner's place below the face.
    const fs::path shot = home.path() / "display_banner.png";
    auto screen = e2e::screenOf(shot);
    ASSERT_TRUE(screen);
    for (auto [x, y] : {std::pair{1, 431}, std::pair{160, 455}, std::pair{318, 478}}) {
        const uint8_t* pixel = screen->at(x, y);
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{230, 120, 20})) << x << "," << y;
    }
    auto image = os::Image::fromFile(shot.string());
    ASSERT_TRUE(image);
    EXPECT_TRUE(test_support::matchesGolden(*image, "display_banner.png", 24, "app/shell/testdata"));

    // The camera button above the banner took a snapshot: its screen came up
    // with its own bar at the bottom, the banner faded out of its way.
    auto snapshot = e2e::screenOf(home.path() / "display_banner_snapshot.png");
    ASSERT_TRUE(snapshot);
    const uint8_t* bar = snapshot->at(160, 455);
    EXPECT_NE((std::vector<int>{bar[0], bar[1], bar[2]}), (std::vector<int>{230, 120, 20}));
    EXPECT_TRUE(
        test_support::matchesGolden(*os::Image::fromFile((home.path() / "display_banner_snapshot.png").string()),
            "display_banner_snapshot.png", 24, "app/shell/testdata"));
}

}
