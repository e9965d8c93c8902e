#include "app/kit/sibling_links.h"
#include "app/shell/shell_test_fixture.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"
#include "display/display_state.h"
#include "os/core/log.h"
#include "os/ui/Button.h"
#include "os/web/web_test_support.h"
#include "tests/support/ad_core_script.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shell_test {
namespace {

using test_support::Reply;

constexpr os::test::Rgba AdColour{230, 120, 20, 255};

class BannerTest : public AdServerShellTest {
protected:
    BannerTest()
        : AdServerShellTest(test_support::BannerCoreScript)
    {
        server.on("GET", "/ad",
            Reply::text(200, "<body style='margin:0;background:rgb(230,120,20)'></body>", "text/html")
                .header("X-Adk-Tracking-Urls", server.url("/t1") + " " + server.url("/t2"))
                .header("X-Adk-Refresh-Rate", "30"));
    }

    // The controls of `screen` in sight that a tap on their middle does not
    // reach, something else lying over them: "<x>,<y> <width>x<height>" in
    // window points.
    std::vector<std::string> controlsOutOfReach(const os::View& screen)
    {
        std::vector<std::string> covered;
        const os::Window& window = application.window();
        std::function<void(const os::View&)> visit = [&](const os::View& view) {
            if (view.isHidden() || view.alpha() < 0.01)
                return;
            if (dynamic_cast<const os::Control*>(&view) && view.isUserInteractionEnabled()) {
                os::Rect frame = window.convertRect(view.bounds(), &view);
                os::Point middle{frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
                os::View* hit = middle.x >= 0 && middle.x < 320 && middle.y >= 0 && middle.y < 480
                    ? application.window().hitTest(middle, nullptr)
                    : &const_cast<os::View&>(view);
                if (!hit || (hit != &view && !hit->isDescendantOf(&view)))
                    covered.push_back(std::to_string(int(frame.x())) + "," + std::to_string(int(frame.y())) + " " +
                        std::to_string(int(frame.width())) + "x" + std::to_string(int(frame.height())));
            }
            for (const auto& subview : view.subviews())
                visit(*subview);
        };
        visit(screen);
        return covered;
    }

    os::Rect bannerFrame() const
    {
        return application.window().convertRect(root().banner().adBase()->bounds(), root().banner().adBase().get());
    }
};

// The developer switch shows the banner: the ad comes through the core
// script and shows below the display screen's bottom bar, which keeps every
// control in reach.
TEST_F(BannerTest, TheDisplayScreenShowsTheBannerAdBelowItsControls)
{
    SKIP_WITHOUT_WEB_ENGINE();
    auto banner = openDisplayScreenWithBanner();
    if (!banner)
        return;

    EXPECT_EQ(application.window().convertRect(banner->bounds(), banner.get()), (os::Rect{0, 430, 320, 50}));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return requestsTo("/t2").size() == 1; }, 30));
    ASSERT_TRUE(waitUntilScreenShows(20, 455, AdColour));
    auto& display = *root().screens().displayViewController();
    EXPECT_EQ(display.stage().bars().btmBar->frame().maxY(), bannerFrame().minY());
    EXPECT_EQ(controlsOutOfReach(*display.view()), std::vector<std::string>{});
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "display_banner.png", 24, "app/shell/testdata"));

    EXPECT_EQ(requestsTo("/sdk-core-v40.js").size(), 1u);
    EXPECT_EQ(requestsTo("/ad").size(), 1u);
    EXPECT_EQ(requestsTo("/t1").size(), 1u);
    EXPECT_EQ(requestsTo("/t2").size(), 1u);

    // The picker's bar takes the bottom while it is open: the banner fades
    // out of its way and comes back when it closes.
    app::Wallet::markCoinInstructionDisplayed();
    const os::Rect camera = application.window().convertRect(
        display.stage().bars().cameraButton->bounds(), display.stage().bars().cameraButton.get());
    driver.tap({tap::display::kAddMenuButton.x, camera.y() + camera.height() / 2});
    ASSERT_TRUE(
        os::RunLoop::main()->runUntilCondition([&] { return display.picker().itemsPickerView() != nullptr; }, 30));
    driver.advance(0.5);
    EXPECT_EQ(root().banner().adBase()->alpha(), 0);
    EXPECT_EQ(controlsOutOfReach(*display.view()), std::vector<std::string>{});
    driver.tap(tap::picker::kPickerBackButton);
    driver.advance(0.5);
    EXPECT_EQ(root().banner().adBase()->alpha(), 1);

    // The camera button takes the snapshot.
    driver.tap({camera.x() + camera.width() / 2, camera.y() + camera.height() / 2});
    for (int step = 0; step < 50 && display.stage().share().shareState() != 1; ++step)
        driver.advance(0.1);
    ASSERT_EQ(display.stage().share().shareState(), 1);
    // Its screen's bar (save, mail, share) takes the bottom: the banner
    // fades out of its way.
    driver.advance(1);
    EXPECT_EQ(root().banner().adBase()->alpha(), 0);
    EXPECT_EQ(
        controlsOutOfReach(*display.stage().share().snapshotViewController()->view()), std::vector<std::string>{});
}

// On the home screen the banner sits below the other applications' icons
// and names, and from the launch on its place shows the house promotion or
// the ad, never a blank.
TEST_F(BannerTest, TheHomeScreenKeepsItsControlsAboveTheBanner)
{
    SKIP_WITHOUT_WEB_ENGINE();
    launch();
    std::vector<os::test::Rgba> seen;
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] {
            seen.push_back(os::test::pixelAt(*driver.screenshot(), 300, 470));
            return seen.back() == AdColour;
        },
        30));
    for (const os::test::Rgba& colour : seen)
        EXPECT_FALSE(colour.r > 200 && colour.g > 200 && colour.b > 200) << "a blank strip";

    auto& home = *root().screens().startViewController();
    EXPECT_EQ(bannerFrame(), (os::Rect{0, 430, 320, 50}));
    EXPECT_EQ(controlsOutOfReach(*home.view()), std::vector<std::string>{});
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "home_banner.png", 24, "app/shell/testdata"));

    // The photo sources too stay above it.
    root().messages().ZuTStartViewControllerStartPressed({160, 300});
    ASSERT_TRUE(driver.waitForPendingWork());
    driver.advance(1);
    ASSERT_TRUE(root().screens().imageInputSelectViewController());
    EXPECT_EQ(
        controlsOutOfReach(*root().screens().imageInputSelectViewController()->view()), std::vector<std::string>{});
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "chooser_banner.png", 24, "app/shell/testdata"));
}

// When no ad comes, the house promotion holds the banner's place below the
// display screen's controls, and a tap on it opens the store page.
TEST_F(BannerTest, WithoutAnAdTheHousePromotionStaysBelowTheControls)
{
    SKIP_WITHOUT_WEB_ENGINE();
    server.on("GET", "/ad", Reply::text(200, " ", "text/html").header("X-Adk-Refresh-Rate", "30"));
    os::LogCapture log;
    openFirstSampleOnDisplayScreen();
    std::shared_ptr<AdkBannerView> banner = root().banner().adView();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(
        os::RunLoop::main()->runUntilCondition([&] { return log.contains("Failed to receive banner ad."); }, 60));
    EXPECT_TRUE(banner->isHidden());

    auto& display = *root().screens().displayViewController();
    EXPECT_EQ(bannerFrame(), (os::Rect{0, 430, 320, 50}));
    EXPECT_EQ(display.stage().bars().btmBar->frame().maxY(), bannerFrame().minY());
    EXPECT_EQ(controlsOutOfReach(*display.view()), std::vector<std::string>{});
    const os::test::Rgba promotion = os::test::pixelAt(*driver.screenshot(), 160, 455);
    EXPECT_FALSE(promotion.r > 200 && promotion.g > 200 && promotion.b > 200) << "a blank strip";
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_house_promotion.png", 24, "app/shell/testdata"));

    driver.tap({160, 455});
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(app::kRuskwellStorePage) != std::string::npos;
    })) << "the store page was not asked for";
}

// A core script whose rich-media constants name scripts on its own host.
// They come before the ad URL, so the script interceptor is on before the
// ad page loads.
constexpr std::string_view RichMediaCoreScript = R"(
function ADK_answer(url) {
  var frame = document.createElement('iframe');
  frame.src = url;
  document.documentElement.appendChild(frame);
}
function ADK_buildAdURL(p) {
  var scripts = location.origin + '/mraid/v1/mraid_app_';
  ADK_answer('amsg://core/loadSdkConstants?mraid_banner_path=' + encodeURIComponent(scripts + 'banner.js') +
             '&mraid_expanded_banner_path=' + encodeURIComponent(scripts + 'expanded_banner.js'));
  ADK_answer('amsg://core/loadAdURL?request_id=' + p.request_id + '&url=' + encodeURIComponent(location.origin + '/ad'));
}
function ADK_getSdkConstants() {}
)";

// The ad server's banner script, as far as the creative below uses it:
// expand and close through the client's messages, and the client's events
// written down.
constexpr std::string_view RichMediaBannerScript = R"(
var events = [];
function ADK_ReceiveMessage(name) { events.push(name); }
function mraidMessage(url) {
  var frame = document.createElement('iframe');
  frame.src = url;
  document.documentElement.appendChild(frame);
}
var mraid = {
  script: 'banner',
  expanded: false,
  expand: function() { this.expanded = true; mraidMessage('amsg://core/open?a=expand'); },
  close: function() { this.expanded = false; mraidMessage('amsg://core/close'); }
};
)";

// A rich-media creative: a tap expands it, a tap on the expanded ad closes it.
constexpr std::string_view RichMediaCreative =
    "<script src='mraid.js'></script>"
    "<body style='margin:0;background:rgb(150,30,60);font:18px DejaVu Sans;color:#fff;height:100vh'"
    " onclick='mraid.expanded ? mraid.close() : mraid.expand()'>"
    "<p style='margin:14px 0 0 60px'>Tap to see more faces</p></body>";
constexpr os::test::Rgba RichMediaCreativeColour{150, 30, 60, 255};

class RichMediaBannerTest : public AdServerShellTest {
protected:
    RichMediaBannerTest()
        : AdServerShellTest(RichMediaCoreScript)
    {
        server.on("GET", "/ad", Reply::text(200, std::string(RichMediaCreative), "text/html"));
        server.on("GET", "/mraid/v1/mraid_app_banner.js",
            Reply::text(200, std::string(RichMediaBannerScript), "application/javascript"));
        server.on("GET", "/mraid.js", Reply::text(200, "var mraid = {script: 'server'};", "application/javascript"));
    }

    std::string pageSays(AdkWebView& page, const std::string& script)
    {
        return page.stringByEvaluatingJavaScriptFromString(script);
    }
};

// The creative's "mraid.js" is the client's banner script, which makes the
// banner a rich-media ad; expanding shows it full screen with the 50 x 50
// close button at the top right, and closing puts the page back into the
// banner.
TEST_F(RichMediaBannerTest, TheBannerExpandsAndClosesThroughTheWebAppScreen)
{
    SKIP_WITHOUT_WEB_ENGINE();
    auto banner = openDisplayScreenWithBanner();
    if (!banner)
        return;
    AdkWebView* page = banner->objectPrivate().webView();
    ASSERT_TRUE(page);
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !pageSays(*page, "mraid.script").empty(); }, 30));
    EXPECT_EQ(pageSays(*page, "mraid.script"), "banner");
    EXPECT_EQ(requestsTo("/mraid/v1/mraid_app_banner.js").size(), 1u);
    EXPECT_TRUE(requestsTo("/mraid.js").empty());
    EXPECT_TRUE(banner->objectPrivate().isMRAID());
    ASSERT_TRUE(waitUntilScreenShows(20, 455, RichMediaCreativeColour));
    const os::View* bannerPlace = page->superview();
    const os::Rect bannerFrame = page->frame();

    driver.tap({160, 455});
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return root().presentedViewController(); }, 30));
    driver.advance(1);
    auto* screen = dynamic_cast<AdkWebAppViewController*>(root().presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->webView().get(), page);
    EXPECT_EQ(page->superview(), screen->view().get());
    EXPECT_EQ(screen->closeButton()->frame(), (os::Rect{270, 0, 50, 50}));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] { return pageSays(*page, "events.join()") == "expanding,onshow"; }, 30))
        << pageSays(*page, "events.join()");
    ASSERT_TRUE(waitUntilScreenShows(160, 240, RichMediaCreativeColour));
    auto expanded = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*expanded, "display_rich_media_expanded.png", 24, "app/shell/testdata"));

    driver.tap({160, 240});
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] { return pageSays(*page, "events.join()") == "expanding,onshow,onhide"; }, 30))
        << pageSays(*page, "events.join()");
    driver.advance(1);
    EXPECT_EQ(root().presentedViewController(), nullptr);
    EXPECT_EQ(pageSays(*page, "events.join()"), "expanding,onshow,onhide,collapsed");
    EXPECT_EQ(page->superview(), bannerPlace);
    EXPECT_EQ(page->frame(), bannerFrame);
    EXPECT_TRUE(dynamic_cast<AdkBannerWebViewDelegate*>(page->delegate()));
    EXPECT_TRUE(waitUntilScreenShows(20, 455, RichMediaCreativeColour));
}

}
}
