#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkSearchBannerView.h"
#include "clients/ads/AdkSearchRequest.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkURLConnection.h"
#include "clients/ads/AdkViewController.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/ad_load_test_support.h"

#include "os/core/NotificationCenter.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/ViewController.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

using ads_test::CoreScript;

constexpr std::string_view BlockAd = "<body style='margin:0;background:rgb(20,160,90)'></body>";

class RecordingBannerDelegate : public AdkBannerViewDelegate {
public:
    void adViewDidReceiveAd(AdkBannerView&) override { events.push_back("received"); }
    void adViewDidFailToReceiveAdWithError(AdkBannerView&, const os::Error& error) override
    {
        events.push_back("failed " + std::to_string(error.code));
    }
    std::vector<std::string> events;
};

// Writes down the configurations it is asked with; takes a new ad type
// when told to.
class FakeGlue : public AdkMediationGlue {
public:
    explicit FakeGlue(std::vector<os::Dictionary>& configs, bool takesNewTypes = true)
        : m_configs(configs)
        , m_takesNewTypes(takesNewTypes)
    {
    }
    Start requestAd(const AdkAdType&, const std::string&, const os::Dictionary& config) override
    {
        m_configs.push_back(config);
        const os::Value* refresh = config.get("refresh");
        return {std::nullopt, refresh ? static_cast<double>(refresh->toInteger(0)) : 0.0};
    }
    bool changeAdTypeTo(const AdkAdType&) override { return m_takesNewTypes; }
    void presentInterstitialFromRootViewController(os::ViewController*) override { }
    void cancel() override { }

private:
    std::vector<os::Dictionary>& m_configs;
    bool m_takesNewTypes;
};

class AdkObjectPrivateTest : public os::test::UiTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        server.on("GET", "/sdk-core-v40.js", Reply::text(200, std::string(CoreScript), "text/javascript"));
        serveAd(Reply::text(200, std::string(BlockAd), "text/html"));
        AdkJavaScriptController::clear();
        AdkURLConnection::clearCache();
        AdkMSharedContext::releaseSharedInstance();
        driver.setActive(true);
        root = std::make_shared<os::ViewController>();
        root->view()->setFrame({0, 0, 320, 480});
        window().addSubview(root->view());
        banner = makeBanner();
    }
    void TearDown() override
    {
        AdkObjectPrivate::setMediationGlueFactory(nullptr);
        if (banner)
            banner->setDelegate(nullptr);
        banner.reset();
        AdkJavaScriptController::clear();
        AdkStatistics::releaseSharedStatistics();
    }

    std::shared_ptr<AdkBannerView> makeBanner()
    {
        // As the application places it: in a base at the screen's bottom.
        auto base = std::make_shared<os::View>(os::Rect{0, 430, 320, 50});
        root->view()->addSubview(base);
        auto view = std::make_shared<AdkBannerView>();
        view->setFrame({0, 0, 320, 50});
        view->setAdUnitID("a19c4e07b2d5f68");
        view->setDelegate(&delegate);
        view->setRootViewController(root.get());
        base->addSubview(view);
        return view;
    }
    void serveAd(Reply reply) { server.on("GET", "/ad", std::move(reply)); }
    AdkObjectPrivate& ad() { return banner->objectPrivate(); }
    bool waitForEvents(size_t count, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition([&] { return delegate.events.size() >= count; }, seconds);
    }
    // Lets the run loop turn for a moment, for things that must not happen.
    void settle(double seconds = 0.3)
    {
        os::RunLoop::main()->runUntilCondition([] { return false; }, seconds);
    }
    size_t requestsTo(std::string_view path) const
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path() == path;
        return count;
    }
    std::vector<test_support::RecordedRequest> adRequests() const
    {
        std::vector<test_support::RecordedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.path() == "/ad")
                found.push_back(request);
        }
        return found;
    }

    os::TemporaryHome home;
    LoopbackServer server;
    test_support::EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
    RecordingBannerDelegate delegate;
    std::shared_ptr<os::ViewController> root;
    std::shared_ptr<AdkBannerView> banner;
};

// The parameters the core script put into an /ad request.
os::Dictionary adParameters(const test_support::RecordedRequest& request)
{
    std::string query = request.query();
    size_t start = query.find("p=") + 2;
    std::string json = os::removePercentEscapes(query.substr(start, query.find('&', start) - start));
    return AdkMacros::readJsonIntoDictionary(json).value_or(os::Dictionary());
}

TEST_F(AdkObjectPrivateTest, ABannerIsShownFromTheCoreScriptsAdURL)
{
    serveAd(Reply::text(200, std::string(BlockAd), "text/html")
                .header("X-Adk-Tracking-Urls", server.url("/t1") + " " + server.url("/t2"))
                .header("X-Adk-Refresh-Rate", "30"));
    banner->loadRequest(AdkRequest::request());
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateWaitingForScript);
    // The load and then its trackings are work a script can wait for.
    ASSERT_TRUE(driver.waitForPendingWork(60));
    EXPECT_EQ(requestsTo("/t2"), 1u);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"received"});
    EXPECT_EQ(ad().state(), AdkAdObject::StateAdShown);
    EXPECT_FALSE(ad().webView()->isHidden());
    EXPECT_EQ(ad().webView()->superview(), banner.get());
    EXPECT_EQ(ad().pendingTrackingURLs().size(), 2u);
    // The block shows where the banner is.
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] {
            return os::test::pixelAt(*driver.screenshot(), 20, 455) == os::test::Rgba{20, 160, 90, 255};
        },
        30));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return server.requestCount() >= 4; }, 30)) << [&] {
        std::string paths;
        for (const auto& request : server.requests())
            paths += request.path() + " ";
        return paths;
    }();
    settle();
    EXPECT_EQ(requestsTo("/sdk-core-v40.js"), 1u);
    EXPECT_EQ(requestsTo("/t1"), 1u);
    EXPECT_EQ(requestsTo("/t2"), 1u);
    ASSERT_EQ(adRequests().size(), 1u);

    os::Dictionary parameters = adParameters(adRequests().at(0));
    const std::pair<const char*, const char*> expected[] = {
        {"slotname", "a19c4e07b2d5f68"},
        {"request_id", "1"},
        {"preqs", "0"},
        {"u_w", "320"},
        {"u_h", "480"},
        {"ad_frame", "{\"x\": 0, \"y\": 0, \"w\": 320, \"h\": 50}"},
    };
    for (const auto& [key, value] : expected) {
        const os::Value* found = parameters.get(key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(found->isString() ? found->asString() : found->description(), value) << key;
    }
    for (const char* key : {"js", "toar", "session_id"})
        EXPECT_TRUE(parameters.get(key)) << key;
    EXPECT_EQ(ad().reloadSeconds(), 30);
    EXPECT_TRUE(ad().isReloadTimerScheduled());
}

// A shown banner reloads after the refresh rate; becoming inactive pauses
// the timer and becoming active again waits the full interval.
TEST_F(AdkObjectPrivateTest, TheBannerReloadsAfterItsRefreshRate)
{
    serveAd(Reply::text(200, std::string(BlockAd), "text/html").header("X-Adk-Refresh-Rate", "30"));
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitForEvents(1));
    time.clock().advance(20);
    driver.setActive(false);
    time.clock().advance(20);
    settle(0.1);
    EXPECT_EQ(adRequests().size(), 1u) << "no reload while inactive";
    driver.setActive(true);
    time.clock().advance(29);
    settle(0.1);
    EXPECT_EQ(adRequests().size(), 1u) << "the full interval after becoming active";
    time.clock().advance(1);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"received", "received"}));
    EXPECT_TRUE(ad().hasAutoRefreshed());
    EXPECT_EQ(adParameters(adRequests().at(1)).get("request_id")->asString(), "2");

    // A hidden banner does not reload.
    banner->setHidden(true);
    time.clock().advance(31);
    settle();
    EXPECT_EQ(adRequests().size(), 2u);
}

// Each failed load reaches the delegate once with its code and leaves the
// state the next load starts from. A failed fetch activates the reload
// timer with the last refresh rate (30 s from the rows before when the
// answer has none).
TEST_F(AdkObjectPrivateTest, FailuresEndTheLoadWithTheirCode)
{
    const std::string rejected = "<Provider> " + std::string(AdkAdFetcher::RejectedParametersLog);
    const std::string refusedHost = "http://127.0.0.1:" + std::to_string(test_support::refusedPort());
    struct Case {
        const char* name;
        Reply reply;
        os::Dictionary extras; // the request's extras the core script reads
        std::string expected;
        bool reloadScheduled;
        std::string logLine = {};
    } cases[] = {
        {"blank body", Reply::text(200, " \n\t ", "text/html").header("X-Adk-Refresh-Rate", "30"), {}, "failed 1",
            true},
        {"503 page", Reply::text(503, "<html>busy</html>", "text/html").header("X-Adk-Refresh-Rate", "30"), {},
            "failed 3", true},
        {"400 head then close", Reply::text(400, "0123456789").header("X-Adk-Refresh-Rate", "30").closingAfter(0), {},
            "failed 0", true, rejected},
        {"503 head then close", Reply::text(503, "0123456789").closingAfter(0), {}, "failed 3", true},
        {"refused port", Reply::ok(""), {{"adhost", refusedHost}}, "failed 2", true},
        // The next row's load is accepted after this one.
        {"script never answers", Reply::ok(""), {{"silent", true}}, "failed 2", false},
        {"mediation as html",
            Reply::text(200, "<b>x</b>", "text/html")
                .header("X-Adk-Mediation", "true")
                .header("X-Adk-Refresh-Rate", "30"),
            {}, "failed 3", true},
        {"errors in the reply", Reply::ok(""), {{"answer", "errors=bad"}}, "failed 0", false},
        {"mediation without glue", Reply::text(200, "{}", "application/json").header("X-Adk-Mediation", "true"), {},
            "failed 8", false},
    };
    for (Case& c : cases) {
        serveAd(c.reply);
        delegate.events.clear();
        os::LogCapture log;
        auto request = AdkRequest::request();
        request->setAdditionalParameters(c.extras);
        banner->loadRequest(request);
        if (c.extras.get("silent")) {
            // The reply time-out runs on the clock from the moment the script
            // was asked.
            auto& controller = AdkJavaScriptController::sharedInstance();
            ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return controller.outstandingCount() == 1; }, 30));
            settle(0.1);
            EXPECT_TRUE(delegate.events.empty()) << c.name;
            time.clock().advance(AdkScriptReplies::ReplyTimeout);
        }
        ASSERT_TRUE(waitForEvents(1)) << c.name;
        settle(0.1);
        EXPECT_EQ(delegate.events, std::vector<std::string>{c.expected}) << c.name;
        EXPECT_EQ(ad().state(), AdkAdObject::StateFailed) << c.name;
        EXPECT_EQ(ad().isReloadTimerScheduled(), c.reloadScheduled) << c.name;
        EXPECT_TRUE(c.logLine.empty() || log.contains(c.logLine)) << c.name;
        ad().cancelPendingActions();
    }
}

// The refresh rate of each response, each load after the first made by the
// timer the one before set: a negative rate and a missing header keep 30 s,
// 0 stops the reloads.
TEST_F(AdkObjectPrivateTest, EachResponseSetsTheRefreshRate)
{
    struct Row {
        std::optional<std::string> header;
        double reloadSeconds;
    } rows[] = {{"30", 30}, {"-5", 30}, {std::nullopt, 30}, {"0", 0}};
    size_t loads = 0;
    for (const Row& row : rows) {
        const std::string name = row.header.value_or("no header");
        Reply reply = Reply::text(200, std::string(BlockAd), "text/html");
        if (row.header)
            reply.header("X-Adk-Refresh-Rate", *row.header);
        serveAd(reply);
        if (loads == 0) {
            banner->loadRequest(nullptr);
        } else {
            time.clock().advance(29);
            settle(0.1);
            EXPECT_EQ(adRequests().size(), loads) << name << ": not before the full interval";
            time.clock().advance(1);
        }
        ASSERT_TRUE(waitForEvents(++loads)) << name;
        EXPECT_EQ(ad().reloadSeconds(), row.reloadSeconds) << name;
        EXPECT_EQ(ad().isReloadTimerScheduled(), row.reloadSeconds > 0) << name;
    }
    time.clock().advance(3600);
    settle();
    EXPECT_EQ(adRequests().size(), loads);
    EXPECT_EQ(delegate.events, std::vector<std::string>(loads, "received"));
}

// The core script is asked for again only after its hour: a load 59
// minutes later uses the stored one, one 61 minutes later revalidates it.
TEST_F(AdkObjectPrivateTest, TheCoreScriptIsRevalidatedAfterItsHour)
{
    server.on("GET", "/sdk-core-v40.js",
        Reply::text(200, std::string(CoreScript), "text/javascript")
            .header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"));
    size_t loads = 0;
    for (double minutesLater : {0, 59, 2}) {
        time.clock().advance(minutesLater * 60);
        banner->loadRequest(nullptr);
        ASSERT_TRUE(waitForEvents(++loads)) << minutesLater;
    }
    EXPECT_EQ(delegate.events, std::vector<std::string>(loads, "received"));
    std::vector<std::optional<std::string>> scriptRequests;
    for (const auto& request : server.requests()) {
        if (request.path() == "/sdk-core-v40.js")
            scriptRequests.push_back(request.header("If-Modified-Since"));
    }
    EXPECT_EQ(scriptRequests, (std::vector<std::optional<std::string>>{std::nullopt, "Tue, 15 Nov 1994 08:12:31 GMT"}));
    EXPECT_EQ(adRequests().size(), loads);
}

// Two banners that load before the core script has arrived are both served
// when it comes, the one that asked first with the lower identifier.
TEST_F(AdkObjectPrivateTest, BannersWaitingForTheScriptAreServedOldestFirst)
{
    auto second = makeBanner();
    second->setAdUnitID("b2");
    banner->loadRequest(nullptr);
    second->loadRequest(nullptr);
    // The script's answer comes on a later turn of the run loop.
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateWaitingForScript);
    EXPECT_EQ(second->objectPrivate().state(), AdkObjectPrivate::StateWaitingForScript);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"received", "received"}));
    std::map<std::string, int> idBySlot;
    for (const auto& request : adRequests()) {
        os::Dictionary parameters = adParameters(request);
        idBySlot[parameters.get("slotname")->asString()] = std::stoi(parameters.get("request_id")->asString());
    }
    ASSERT_EQ(idBySlot.size(), 2u);
    EXPECT_EQ(idBySlot["b2"], idBySlot["a19c4e07b2d5f68"] + 1);
    second->setDelegate(nullptr);
}

TEST_F(AdkObjectPrivateTest, WithoutAnAdHostTheLoadFailsQuietly)
{
    test_support::EnvironmentScope none("VESPERINE_AD_MEDIA_HOST", std::nullopt);
    os::LogCapture log;
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"failed 2"});
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateScriptUnavailable);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Loads that are not accepted leave no trace; a missing root view
// controller is the developer's mistake and says so each time.
TEST_F(AdkObjectPrivateTest, RefusedLoads)
{
    banner->setRootViewController(nullptr);
    {
        os::LogCapture log;
        banner->loadRequest(nullptr);
        banner->loadRequest(nullptr);
        EXPECT_TRUE(
            log.contains(std::string("<Provider> ") + std::string(AdkObjectPrivate::MissingRootViewControllerLog)));
    }
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"failed 0", "failed 0"}));
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateIdle);
    banner->setRootViewController(root.get());

    // In the background: still loading while the launch has not finished
    // (a launch in the background); refused after it.
    driver.setInBackground(true);
    banner->loadRequest(nullptr);
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateWaitingForScript);
    ad().cancelPendingActions();
    application.launch();
    driver.setInBackground(true);
    banner->loadRequest(nullptr);
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateIdle);
    // And while a load runs.
    driver.setInBackground(false);
    banner->loadRequest(nullptr);
    banner->loadRequest(nullptr);
    ASSERT_TRUE(waitForEvents(3));
    settle();
    EXPECT_EQ(delegate.events.size(), 3u);
    EXPECT_EQ(adRequests().size(), 1u);

    // Cancelled for good: nothing loads again.
    ad().cancelPendingAndFutureActions();
    banner->loadRequest(nullptr);
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateCancelled);
    settle();
    EXPECT_EQ(adRequests().size(), 1u);
}

// A mediation configuration comes from the memory cache while its answer
// is valid: the reload makes no request, and the glue gets it again.
TEST_F(AdkObjectPrivateTest, MediationResponsesGoToTheGlue)
{
    std::vector<os::Dictionary> configs;
    AdkObjectPrivate::setMediationGlueFactory([&](AdkObjectPrivate&) { return std::make_unique<FakeGlue>(configs); });
    banner = makeBanner();
    serveAd(Reply::text(200, R"({"refresh": 45, "ad_networks": []})", "application/json")
                .header("X-Adk-Mediation", "true")
                .header("Cache-Control", "max-age=60"));
    auto request = AdkRequest::request();
    request->setAdditionalParameters({{"answer", "type=gwhirl"}});
    banner->loadRequest(request);
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return configs.size() == 1; }, 30));
    EXPECT_EQ(ad().state(), AdkObjectPrivate::StateFetching);
    EXPECT_EQ(ad().reloadSeconds(), 45);
    EXPECT_EQ(adRequests().at(0).query().find("seq_num=1") != std::string::npos, true) << adRequests().at(0).query();

    ad().changeState(AdkAdObject::StateAdShown); // as the glue does with its ad
    time.clock().advance(45);
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return configs.size() == 2; }, 30));
    EXPECT_EQ(adRequests().size(), 1u);
    EXPECT_EQ(configs.at(1).get("refresh")->toInteger(0), 45);
    EXPECT_TRUE(delegate.events.empty());
}

// A search banner's load asks the search ads' core script for its ad URL,
// and the banner keeps the background the application gave it.
TEST_F(AdkObjectPrivateTest, ASearchBannerLoadsWithTheSearchAdsScript)
{
    test_support::EnvironmentScope searchHost{"VESPERINE_AD_SEARCH_HOST", server.url("")};
    server.on("GET", "/safa/sdk-core-v40.js", Reply::text(200, std::string(CoreScript), "text/javascript"));
    auto search = std::make_shared<AdkSearchBannerView>(os::Rect{0, 0, 320, 50});
    search->setBackgroundColor(os::Paint::rgba(0.2, 0.3, 0.4));
    search->setAdUnitID("a19c4e07b2d5f68");
    search->setDelegate(&delegate);
    search->setRootViewController(root.get());
    banner->superview()->addSubview(search);
    AdkSearchRequest query;
    query.setQuery("night owls");
    search->loadRequest(query.request());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"received"});
    EXPECT_EQ(requestsTo("/safa/sdk-core-v40.js"), 1u);
    EXPECT_EQ(requestsTo("/sdk-core-v40.js"), 0u);
    const os::Dictionary parameters = adParameters(adRequests().at(0));
    const os::Value* extras = parameters.get("extras");
    ASSERT_TRUE(extras && extras->isDictionary());
    EXPECT_EQ(extras->asDictionary().get("q")->asString(), "night owls");
    EXPECT_EQ(search->backgroundColor(), os::Paint::rgba(0.2, 0.3, 0.4));
    search->setDelegate(nullptr);
}

// A new size while a mediated network's ad shows: one the network takes
// leaves its ad and the one mediation run; one it refuses takes its view
// away and loads again.
TEST_F(AdkObjectPrivateTest, ANewSizeWhileMediatingStaysWithTheNetworkThatTakesIt)
{
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "taken" : "refused");
        std::vector<os::Dictionary> configs;
        AdkObjectPrivate::setMediationGlueFactory(
            [&](AdkObjectPrivate&) { return std::make_unique<FakeGlue>(configs, takes); });
        AdkURLConnection::clearCache();
        server.clearRequests();
        banner->setDelegate(nullptr);
        banner = makeBanner();
        EXPECT_EQ(banner->mediatedAdView(), nullptr) << "not mediating";
        serveAd(Reply::text(200, R"({"ad_networks": []})", "application/json").header("X-Adk-Mediation", "true"));
        auto request = AdkRequest::request();
        request->setAdditionalParameters({{"answer", "type=gwhirl"}});
        banner->loadRequest(request);
        ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return configs.size() == 1; }, 30));
        // As the glue does with its network's ad.
        auto mediated = std::make_shared<os::View>(os::Rect{0, 0, 320, 50});
        ad().setViewForAdUsingView(mediated);
        ad().changeState(AdkAdObject::StateAdShown);
        EXPECT_EQ(banner->mediatedAdView(), mediated);

        banner->setAdSize(kAdkAdSizeMediumRectangle);
        os::RunLoop::main()->runUntilCondition([&] { return configs.size() == 2; }, takes ? 1 : 30);
        EXPECT_EQ(configs.size(), takes ? 1u : 2u);
        EXPECT_EQ(adRequests().size(), takes ? 1u : 2u);
        EXPECT_EQ(mediated->superview() == banner.get(), takes);
    }
}

}
