/*
 * Tests the interceptor at two levels. The plain tests call its class operations directly, with
 * made-up requests, to check name matching, page lookup and default locations. The page tests load
 * a real page from a loopback server that plays both the ad server and the script host, then read
 * window.kind to learn which script ran. Since the interceptor's state is shared by the process,
 * InterceptorReset restores it after each test.
 */
#include "clients/ads/AdkMRAIDInterceptor.h"

#include "clients/ads/AdkAdURLStash.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/ad_page_test_support.h"

#include "os/web/web_test_support.h"
#include "tests/support/environment.h"

namespace os::test {
namespace {

using test_support::EnvironmentScope;
using test_support::refusedPort;
using test_support::Reply;

UrlRequest requestFor(const std::string& url, std::optional<std::string> referer = std::nullopt)
{
    // `url` must parse, since the result is dereferenced unchecked. The header name is set in
    // lower case to show that the lookup of "Referer" ignores case.
    UrlRequest request(*Url::parse(url));
    if (referer)
        request.setValue(*referer, "referer");
    return request;
}

// Leaves the interceptor as a test found it: disallowed, default locations.
class InterceptorReset {
public:
    ~InterceptorReset()
    {
        // Done in a destructor so that it also happens when a failed assertion or a skip leaves
        // the test early.
        AdkMRAIDInterceptor::disallow();
        AdkMRAIDInterceptor::resetToDefaultPaths();
    }
};

TEST(AdkMRAIDInterceptor, ScriptRequestsAreTheFileNamedExactlyMraidJs)
{
    InterceptorReset reset;
    // This location has the intercepted name itself; the last case below shows that it is still
    // left alone.
    AdkMRAIDInterceptor::setBannerImplementationPath("http://scripts.test/mraid.js");
    struct Case {
        std::string url;
        bool redirected;
    };
    for (const Case& c : std::vector<Case>{{"http://ad.test/mraid.js", true},
             {"https://ad.test/a/b/mraid.js?v=2", true}, {"http://ad.test/mraid.jsx", false},
             {"http://ad.test/MRAID.JS", false}, {"http://ad.test/mraid.js/", false},
             {"http://ad.test/?f=mraid.js", false}, {"http://scripts.test/mraid.js", false}})
        EXPECT_EQ(AdkMRAIDInterceptor::shouldRedirectForMRAID(requestFor(c.url)), c.redirected) << c.url;
}

TEST(AdkMRAIDInterceptor, RefererOfAnyCaseAndTheAdPageFoundByIt)
{
    InterceptorReset reset;
    EXPECT_EQ(
        AdkMRAIDInterceptor::refererURLFromRequest(requestFor("http://ad.test/mraid.js", "http://ad.test/p"))->string(),
        "http://ad.test/p");
    EXPECT_FALSE(AdkMRAIDInterceptor::refererURLFromRequest(requestFor("http://ad.test/mraid.js", "")));
    EXPECT_FALSE(AdkMRAIDInterceptor::refererURLFromRequest(requestFor("http://ad.test/mraid.js")));

    // Without an asking view the referrer finds the page; an asking view
    // that is no ad web view is never an ad page.
    auto adView = std::make_shared<AdkWebView>(Rect{0, 0, 320, 50});
    adView->setURL(Url::parse("http://ad.test/page/"));
    WebView plainView(Rect{0, 0, 320, 50});
    // The referrer differs from the view's URL by the explicit default port and the missing
    // trailing slash, yet both must lead to the same stash entry.
    UrlRequest script = requestFor("http://ad.test/page/mraid.js", "http://ad.test:80/page");
    AdkMRAIDInterceptor::allow();
    EXPECT_EQ(AdkMRAIDInterceptor::adPageViewForRequest(script, nullptr), adView.get());
    EXPECT_EQ(AdkMRAIDInterceptor::adPageViewForRequest(script, adView.get()), adView.get());
    EXPECT_EQ(AdkMRAIDInterceptor::adPageViewForRequest(script, &plainView), nullptr);
    EXPECT_TRUE(AdkMRAIDInterceptor::canInitWithRequest(script, nullptr));
    AdkMRAIDInterceptor::disallow();
    EXPECT_FALSE(AdkMRAIDInterceptor::canInitWithRequest(script, nullptr));
    adView->setURL(std::nullopt);
}

TEST(AdkMRAIDInterceptor, DefaultLocationsAreOnTheScriptHost)
{
    InterceptorReset reset;
    // Declared after `reset`, so it ends first, and the reset then reads the default locations
    // outside this scope.
    EnvironmentScope host("VESPERINE_AD_MRAID_HOST", "mraid.test:8000");
    // Needed after each change of the variable: the locations are stored and do not follow the
    // setting by themselves.
    AdkMRAIDInterceptor::resetToDefaultPaths();
    EXPECT_EQ(AdkMRAIDInterceptor::bannerImplementationPath(), "https://mraid.test:8000/mraid/v1/mraid_app_banner.js");
    EXPECT_EQ(AdkMRAIDInterceptor::interstitialImplementationPath(),
        "https://mraid.test:8000/mraid/v1/mraid_app_interstitial.js");
    EXPECT_EQ(AdkMRAIDInterceptor::expandedBannerImplementationPath(),
        "https://mraid.test:8000/mraid/v1/mraid_app_expanded_banner.js");
    // A value with a scheme keeps it, while the bare host above was given https.
    host.set("http://127.0.0.1:8000");
    AdkMRAIDInterceptor::resetToDefaultPaths();
    EXPECT_EQ(AdkMRAIDInterceptor::bannerImplementationPath(), "http://127.0.0.1:8000/mraid/v1/mraid_app_banner.js");
    host.set(std::nullopt);
    AdkMRAIDInterceptor::resetToDefaultPaths();
    EXPECT_FALSE(AdkMRAIDInterceptor::bannerImplementationPath());
}

// Ad pages in web views under Xvfb: each page notes in window.kind which
// script ran ("banner", "interstitial", "expanded", "server" for the file
// the page's own server has) or "error" when its script load failed.
class AdkMRAIDInterceptorPageTest : public UiTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        for (std::string kind : {"banner", "interstitial", "expanded_banner"})
            server.on("GET", "/mraid/v1/mraid_app_" + kind + ".js",
                Reply::text(200, "window.kind='" + kind.substr(0, kind.find('_')) + "'", "application/javascript"));
        // The page's own files, which report "server"; seeing that value means the request was not
        // intercepted.
        for (std::string name : {"mraid.js", "mraid.jsx", "MRAID.JS"})
            server.on("GET", "/ad/" + name, Reply::text(200, "window.kind='server'", "application/javascript"));
        // Order matters: the host must be set before the default locations are read from it, and
        // they must be in place before requests are answered.
        host.set(server.url(""));
        AdkMRAIDInterceptor::resetToDefaultPaths();
        AdkMRAIDInterceptor::allow();
    }
    void TearDown() override
    {
        // There is no view when SetUp() skipped the test or no ad was shown.
        if (ad.view)
            ad.view->setDelegate(nullptr);
    }

    // The page /ad/page.html loading the script `src`.
    void servePage(const std::string& src)
    {
        // The inline script sets "none" before the tested script loads, which lets the poll tell a
        // page still waiting from one that has finished either way.
        server.on("GET", "/ad/page.html",
            Reply::text(200,
                "<script>window.kind='none'</script><script src='" + src +
                    "' onerror=\"window.kind='error'\"></script>",
                "text/html"));
    }
    // Shows the page in `view` and answers window.kind once a script ran.
    std::string kindShownBy(const std::shared_ptr<WebView>& view)
    {
        window().addSubview(view);
        view->loadRequest(UrlRequest(*Url::parse(server.url("/ad/page.html"))));
        std::string kind;
        // The value is empty until the page has run its first script. The limit of 30 seconds
        // exceeds the interceptor's 10-second fetch timeout, so a timed-out fetch can still show
        // as "error"; when the limit passes, the last value read is returned and the expectation
        // fails.
        RunLoop::main()->runUntilCondition(
            [&] {
                kind = view->stringByEvaluatingJavaScriptFromString("window.kind");
                return !kind.empty() && kind != "none";
            },
            30);
        view->removeFromSuperview();
        return kind;
    }
    // An ad web view with a banner's delegate (or, without `interstitial`
    // set, the plain ad page delegate when `bannerDelegate` is false).
    std::string kindShownByAd(bool bannerDelegate, bool interstitial = false)
    {
        ad.interstitial = interstitial;
        // A new view for each call, so window.kind cannot be left over from an earlier page.
        ad.view = std::make_shared<AdkWebView>(Rect{0, 430, 320, 50});
        std::unique_ptr<AdkWebViewDelegate> delegate;
        if (bannerDelegate)
            delegate =
                std::make_unique<AdkBannerWebViewDelegate>(ad, std::make_unique<ads_test::RecordingOpener>(opened));
        else
            delegate = std::make_unique<AdkWebViewDelegate>(std::make_unique<ads_test::RecordingOpener>(opened));
        ad.view->setDelegate(delegate.get());
        std::string kind = kindShownBy(ad.view);
        // The delegate is a local object, so the view must let go of it before this function
        // returns.
        ad.view->setDelegate(nullptr);
        return kind;
    }
    bool serverWasAsked(const std::string& target)
    {
        for (const auto& request : server.requests())
            if (request.target == target)
                return true;
        return false;
    }

    // Declared first and therefore destroyed last, after the host setting's scope has ended, so
    // the default locations are not read from this fixture's server.
    InterceptorReset reset;
    EnvironmentScope host{"VESPERINE_AD_MRAID_HOST", std::nullopt};
    test_support::LoopbackServer server;
    ads_test::FakeAdObject ad;
    std::vector<std::string> opened;
};

TEST_F(AdkMRAIDInterceptorPageTest, AdPagesGetTheScriptOfTheirKind)
{
    servePage("mraid.js");
    EXPECT_EQ(kindShownByAd(true), "banner");
    EXPECT_TRUE(ad.mraid);
    // The ad object is reused, so the mark is cleared; otherwise the next check would pass on the
    // old one.
    ad.mraid = false;
    EXPECT_EQ(kindShownByAd(true, true), "interstitial");
    EXPECT_TRUE(ad.mraid);
    ad.mraid = false;
    EXPECT_EQ(kindShownByAd(false), "expanded");
    // The plain delegate leads to no ad object, so nothing is marked for an expanded banner.
    EXPECT_FALSE(ad.mraid);
    // The page's own mraid.js was not fetched for any of the three ads, which shows that the
    // request was replaced before reaching the network.
    EXPECT_FALSE(serverWasAsked("/ad/mraid.js"));

    // The same page outside the ad web views loads its own file.
    EXPECT_EQ(kindShownBy(std::make_shared<WebView>(Rect{0, 20, 320, 400})), "server");
    EXPECT_TRUE(serverWasAsked("/ad/mraid.js"));
}

TEST_F(AdkMRAIDInterceptorPageTest, OtherNamesAndDisallowedRedirectsLoadNormally)
{
    struct Case {
        std::string src;
        bool allowed;
    };
    // The disallowed case comes last because nothing in the loop allows the interceptor again.
    for (const Case& c : std::vector<Case>{{"mraid.jsx", true}, {"MRAID.JS", true}, {"mraid.js", false}}) {
        server.clearRequests();
        if (!c.allowed)
            AdkMRAIDInterceptor::disallow();
        servePage(c.src);
        EXPECT_EQ(kindShownByAd(true), "server") << c.src;
        EXPECT_TRUE(serverWasAsked("/ad/" + c.src)) << c.src;
        EXPECT_FALSE(ad.mraid) << c.src;
    }
}

TEST_F(AdkMRAIDInterceptorPageTest, ScriptOfAnotherOriginOrFromAnUnreachableHost)
{
    // To another origin the engine sends only the page's origin as the
    // referrer: the asking view still finds the page.
    std::string otherOrigin = server.url("/ad/mraid.js");
    otherOrigin.replace(otherOrigin.find("127.0.0.1"), 9, "localhost");
    servePage(otherOrigin);
    EXPECT_EQ(kindShownByAd(true), "banner");
    EXPECT_FALSE(serverWasAsked("/ad/mraid.js"));

    servePage("mraid.js");
    // Nothing accepts connections on this port, so the fetch fails and the page sees an error; it
    // does not fall back to its own file, which would report "server".
    AdkMRAIDInterceptor::setBannerImplementationPath(
        "http://127.0.0.1:" + std::to_string(refusedPort()) + "/mraid/v1/mraid_app_banner.js");
    EXPECT_EQ(kindShownByAd(true), "error");
    // Without a location the request fails before any fetch, with the same result for the page.
    AdkMRAIDInterceptor::setBannerImplementationPath(std::nullopt);
    EXPECT_EQ(kindShownByAd(true), "error");
}

}
}
