#include "app/shell/shell_test_fixture.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"
#include "display/display_state.h"
#include "os/ui/Button.h"
#include "os/web/web_test_support.h"
#include "tests/support/ad_core_script.h"

#include <gtest/gtest.h>

namespace shell_test {
namespace {

using test_support::Reply;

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
};

// The developer switch shows the banner: the ad comes through the core
// script and shows below the sample face on the display screen.
TEST_F(BannerTest, TheDisplayScreenShowsTheBannerAd)
{
    SKIP_WITHOUT_WEB_ENGINE();
    auto banner = openDisplayScreenWithBanner();
    if (!banner)
        return;

    EXPECT_EQ(application.window().convertRect(banner->bounds(), banner.get()), (os::Rect{0, 430, 320, 50}));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return requestsTo("/t2").size() == 1; }, 30));
    ASSERT_TRUE(waitUntilScreenShows(20, 455, os::test::Rgba{230, 120, 20, 255}));
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "display_banner.png", 24, "app/shell/testdata"));

    EXPECT_EQ(requestsTo("/sdk-core-v40.js").size(), 1u);
    EXPECT_EQ(requestsTo("/ad").size(), 1u);
    EXPECT_EQ(requestsTo("/t1").size(), 1u);
    EXPECT_EQ(requestsTo("/t2").size(), 1u);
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
