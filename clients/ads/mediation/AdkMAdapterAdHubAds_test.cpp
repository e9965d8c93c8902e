/*
 * Tests the adapter for the client's own ad server at two levels. The first fixture builds a
 * connector from JSON credentials, inspects the inner request, and calls the adapter's delegate
 * methods directly to see what a recording connector receives. The second runs a whole mediated
 * interstitial against a local server, from the application's request through the inner ad to
 * impression and dismissal. Both share process-wide state such as the adapter registry and the
 * script controller, so setup and teardown have to leave it as later tests expect.
 */
#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"

#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkURLConnection.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/ad_load_test_support.h"
#include "clients/ads/ad_screen_test_support.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"
#include "clients/ads/mediation/AdkMAdapterCustomEvents.h"
#include "clients/ads/mediation/AdkMToAdkGlue.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ViewController.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The targeting of an application's request, with its extras for the ad
// server's network.
class TargetingDelegate : public mediation_test::RecordingDelegate {
public:
    std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view className) override
    {
        // Extras are handed out only to the network class they belong to. With none set, the null
        // pointer ends the test before it is dereferenced, and the adapter sees no extras.
        return extras && className == extras->extrasClassName() ? extras : nullptr;
    }
    int32_t userGender() override { return AdkRequest::GenderMale; }
    std::vector<std::string> userKeywords() override { return {"faces"}; }
    // The same controller is later expected as the inner banner's root, which shows that the
    // adapter asked its connector for it.
    os::ViewController* viewControllerForPresentingModalView() override { return root.get(); }

    std::shared_ptr<AdkNetworkExtras> extras;
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
};

// A connector that writes down the adapter's callbacks.
class RecordingConnector : public AdkMAdNetworkConnectorImpl {
public:
    using AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl;
    void adapterClickDidOccurInBanner(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>& view) override
    {
        // The two texts differ so that a click reported without the banner would make the expected
        // list fail. These overrides do not call the base class, so nothing travels on to a
        // manager or the delegate.
        events.push_back(view ? "click" : "click without view");
    }
    void adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("willPresent"); }
    void adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("willDismiss"); }
    void adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("didDismiss"); }
    void adapterWillLeaveApplication(AdkMAdNetworkAdapter*) override { events.push_back("willLeave"); }
    void adapterDidReceiveAdView(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>&) override
    {
        events.push_back("received");
    }
    void adapterDidFailAd(AdkMAdNetworkAdapter*, const os::Error& error) override
    {
        // The code becomes part of the entry, so an expectation checks the error along with the
        // message.
        events.push_back("failed " + std::to_string(error.code));
    }
    void adapterDidReceiveInterstitial(AdkMAdNetworkAdapter*, const AdkMInterstitialObject& object) override
    {
        events.push_back("received interstitial");
        // Kept so that a test can compare the object's identity with the interstitial the adapter
        // holds.
        delivered = object;
    }
    void adapterDidFailInterstitial(AdkMAdNetworkAdapter*, const os::Error& error) override
    {
        events.push_back("failed interstitial " + std::to_string(error.code));
    }
    void adapterWillPresentInterstitial(AdkMAdNetworkAdapter*) override { events.push_back("willPresentInterstitial"); }
    void adapterWillDismissInterstitial(AdkMAdNetworkAdapter*) override { events.push_back("willDismissInterstitial"); }
    void adapterDidDismissInterstitial(AdkMAdNetworkAdapter*) override { events.push_back("didDismissInterstitial"); }
    Strings events;
    AdkMInterstitialObject delivered;
};

// A connector of the ad server's network with these credentials (JSON).
class AdkMAdapterAdHubAdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration names the adapter by its registered name, so the registration has to
        // be there before a connector looks for it.
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterAdHubAds::adapterClass());
    }
    void TearDown() override
    {
        // The recording connector goes before the one whose configuration it was made from. Both
        // are gone before the loop turns, so work still queued runs without them, and only then is
        // the shared state cleared.
        recording.reset();
        connector.reset();
        os::RunLoop::main()->runFor(0);
        AdkJavaScriptController::clear();
        AdkMAdapterRegistry::sharedRegistry().unregisterAdapter(AdkMAdapterAdHubAds::Name);
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // The adapter of a recording connector, the publisher id "inner".
    AdkMAdapterAdHubAds& recordingAdapter()
    {
        // Called for the connector it leaves behind: its configuration is reused below, while the
        // adapter it returns is ignored. The recording connector has an adapter of its own.
        adapterWithCredentials(R"({"pubid": "inner", "mad_hac": "h1"})");
        recording = std::make_unique<RecordingConnector>(connector->adkmConfig(), connector->networkConfig());
        recording->setAdkmDelegate(&delegate);
        // The cast holds because the configuration lists this one adapter class and no other.
        return *static_cast<AdkMAdapterAdHubAds*>(recording->adapter());
    }

    // The credentials are JSON text, either an object or a quoted string that gives the publisher
    // id alone. Each call replaces the connector, so an adapter returned by an earlier call must
    // no longer be used.
    AdkMAdapterAdHubAds& adapterWithCredentials(const std::string& credentials)
    {
        std::string json =
            R"({"ad_networks": [{"id": "n1", "data": )" + credentials + R"(, "adapters": ["AdkMAdapterAdHubAds"]}]})";
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json);
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns a reference.
        EXPECT_TRUE(value && value->isDictionary()) << json;
        os::Error error;
        auto config = AdkMConfig::withAppKey("a19c4e07b2d5f68", value->asDictionary(), &error);
        EXPECT_TRUE(config) << error.description();
        connector = std::make_unique<AdkMAdNetworkConnectorImpl>(config, config->adNetworkConfigs().at(0));
        connector->setAdkmDelegate(&delegate);
        return *static_cast<AdkMAdapterAdHubAds*>(connector->adapter());
    }

    os::TemporaryHome home;
    // Without a media host the inner loads in this fixture end in failure, and the banner and
    // interstitial tests wait for exactly that.
    test_support::EnvironmentScope noMediaHost{"VESPERINE_AD_MEDIA_HOST", std::nullopt};
    // Declared ahead of the connectors and therefore destroyed after them, as they hold its plain
    // address.
    TargetingDelegate delegate;
    std::unique_ptr<AdkMAdNetworkConnectorImpl> connector;
    std::unique_ptr<RecordingConnector> recording;
};

TEST_F(AdkMAdapterAdHubAdsTest, TheInnerRequestCarriesTheParameters)
{
    // The application's own "gw" is there to be overruled: "0" goes in and "1" must come out,
    // while "k" passes through unchanged.
    delegate.extras = std::make_shared<AdkAdHubExtras>(os::Dictionary{{"k", "v"}, {"gw", "0"}});
    std::shared_ptr<AdkRequest> request =
        adapterWithCredentials(R"({"pubid": "inner", "mad_hac": "h1"})").setupRequest();
    EXPECT_TRUE(request->testing());
    EXPECT_EQ(request->gender(), AdkRequest::GenderMale);
    EXPECT_EQ(request->keywords(), Strings{"faces"});
    std::optional<os::Dictionary> parameters = request->additionalParameters();
    ASSERT_TRUE(parameters);
    EXPECT_EQ(*parameters, (os::Dictionary{{"k", "v"}, {"gw", "1"}, {"mad_hac", "h1"}}))
        << os::Value(*parameters).description();

    // Without the application's extras or the credential: "gw" alone.
    delegate.extras.reset();
    // A credential that is a plain string has no "mad_hac" to carry over, so only the adapter's
    // own parameter is left.
    request = adapterWithCredentials(R"("inner")").setupRequest();
    EXPECT_EQ(request->additionalParameters(), (os::Dictionary{{"gw", "1"}}));
}

// The user's location reaches the inner request only where the network's
// credentials let it through.
TEST_F(AdkMAdapterAdHubAdsTest, TheLocationOnlyWhereItMayBeShared)
{
    // The last three rows expect no location at all, neither coordinates nor a description. The
    // number 1 is refused just like "0" and a missing key, because only the string "1" allows
    // sharing.
    struct Case {
        const char* credentials;
        std::optional<AdkLocation> location;
        std::optional<AdkLocation> expected;
    } cases[] = {
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", AdkLocation::withLatitude(45.76f, 4.83f, 20),
            AdkLocation::withLatitude(45.76f, 4.83f, 20)},
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", AdkLocation::withDescription("Lyon"),
            AdkLocation::withDescription("Lyon")},
        {R"({"pubid": "p", "gwhirl_share_location": "0"})", AdkLocation::withLatitude(45.76f, 4.83f, 20), std::nullopt},
        {R"({"pubid": "p", "gwhirl_share_location": 1})", AdkLocation::withDescription("Lyon"), std::nullopt},
        {R"({"pubid": "p"})", AdkLocation::withDescription("Lyon"), std::nullopt},
    };
    for (const Case& c : cases) {
        delegate.location = c.location;
        std::shared_ptr<AdkRequest> request = adapterWithCredentials(c.credentials).setupRequest();
        // The failure text dereferences the row's location, so each row must give one.
        EXPECT_EQ(request->location(), c.expected) << c.credentials << " " << c.location->description();
    }
}

// The inner banner, and its messages passed on: a tap that opens the ad's
// screen is a click first.
TEST_F(AdkMAdapterAdHubAdsTest, TheInnerBannersMessagesGoToTheConnector)
{
    AdkMAdapterAdHubAds& adapter = recordingAdapter();

    adapter.getBannerWithSize(kAdkAdSizeLeaderboard);
    // A reference to the adapter's own pointer, not a copy: it would follow the adapter to a new
    // banner if another were requested.
    const std::shared_ptr<AdkBannerView>& banner = adapter.banner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->adUnitID(), "inner");
    EXPECT_TRUE(adSizesEqual(banner->adSize(), kAdkAdSizeLeaderboard));
    EXPECT_EQ(banner->rootViewController(), delegate.root.get());
    EXPECT_EQ(banner->delegate(), &adapter);
    // No core script host here: the inner load fails, and says so.
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !recording->events.empty(); }, 30));
    // Comparing the whole list also shows that the failure was reported once and that no ad was
    // reported along with it.
    EXPECT_EQ(recording->events, Strings{"failed 2"});

    // The real load is over; from here the test plays the banner's part and calls the delegate
    // methods itself, as no ad was loaded that could send them.
    recording->events.clear();
    adapter.adViewDidReceiveAd(*banner);
    adapter.adViewWillPresentScreen(*banner);
    adapter.adViewWillDismissScreen(*banner);
    adapter.adViewDidDismissScreen(*banner);
    adapter.adViewWillLeaveApplication(*banner);
    // Six messages give seven entries and more weight to two of them: the screen opening and the
    // leaving each add a click in front of their own entry, so the order matters as well as the
    // count.
    EXPECT_EQ(recording->events,
        (Strings{"received", "click", "willPresent", "willDismiss", "didDismiss", "click", "willLeave"}));

    EXPECT_TRUE(adapter.changeAdSizeTo(kAdkAdSizeBanner));
    // Read through the same banner, so the size change reached the existing object.
    EXPECT_TRUE(adSizesEqual(banner->adSize(), kAdkAdSizeBanner));
    adapter.stopBeingDelegate();
    // The adapter still holds the banner after letting go of its callbacks, which is why it can be
    // examined here.
    EXPECT_EQ(banner->delegate(), nullptr);
}

// The inner interstitial: the network's ad unit, the inner request, and
// its six messages passed on; presenting goes to it.
TEST_F(AdkMAdapterAdHubAdsTest, TheInnerInterstitialsMessagesGoToTheConnector)
{
    delegate.extras = std::make_shared<AdkAdHubExtras>(os::Dictionary{{"k", "v"}});
    AdkMAdapterAdHubAds& adapter = recordingAdapter();
    adapter.getInterstitial();
    const std::shared_ptr<AdkInterstitial>& interstitial = adapter.interstitial();
    ASSERT_TRUE(interstitial);
    // Asking for an interstitial must not create a banner as well.
    EXPECT_EQ(adapter.banner(), nullptr);
    EXPECT_EQ(interstitial->adUnitID(), "inner");
    EXPECT_EQ(interstitial->delegate(), &adapter);
    ASSERT_TRUE(interstitial->request());
    EXPECT_TRUE(interstitial->request()->testing());
    EXPECT_EQ(interstitial->request()->keywords(), Strings{"faces"});
    // The same merge as in the direct request test, now read from the request that the
    // interstitial was really given.
    EXPECT_EQ(
        interstitial->request()->additionalParameters(), (os::Dictionary{{"k", "v"}, {"gw", "1"}, {"mad_hac", "h1"}}));
    // No core script host here: the inner load fails, and says so.
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !recording->events.empty(); }, 30));
    EXPECT_EQ(recording->events, Strings{"failed interstitial 2"});

    // Drops the load failure, so that the list below holds only the messages sent by hand.
    recording->events.clear();
    AdkInterstitial* inner = interstitial.get();
    adapter.interstitialDidReceiveAd(inner);
    adapter.interstitialWillPresentScreen(inner);
    adapter.interstitialWillLeaveApplication(inner);
    adapter.interstitialWillDismissScreen(inner);
    adapter.interstitialDidDismissScreen(inner);
    // Five messages give five entries. No click appears, not even for leaving the application,
    // where the banner would report one.
    EXPECT_EQ(recording->events,
        (Strings{"received interstitial", "willPresentInterstitial", "willLeave", "willDismissInterstitial",
            "didDismissInterstitial"}));
    // The delivered object has lost its type, so the interstitial's pointer is cast to void to
    // compare the two; equality means the very same object, not a copy.
    EXPECT_EQ(recording->delivered, std::static_pointer_cast<void>(interstitial)) << "the inner object is delivered";

    // Not ready: presenting only logs, and the inner object stays unused.
    os::LogCapture log;
    // The received message above was only a call to the adapter and did not make the inner
    // interstitial ready, as its real load had failed. Presenting must therefore leave it unused.
    adapter.presentInterstitialFromRootViewController(delegate.root.get());
    EXPECT_TRUE(log.contains("<Provider> " + std::string(AdkInterstitial::NotReadyLog)));
    EXPECT_FALSE(interstitial->hasBeenUsed());
    adapter.stopBeingDelegate();
    EXPECT_EQ(interstitial->delegate(), nullptr);
}

// End to end on the loopback server: the application's interstitial gets
// a mediation answer naming the ad server's own network, whose inner
// interstitial loads the plain ad /ad2 and is shown when the application
// presents its own.
class MediatedInterstitialTest : public ads_test::AdScreenTest {
protected:
    class Recording : public AdkInterstitialDelegate {
    public:
        // Five of the six delegate messages are recorded; leaving the application is left to the
        // base class, as this test does not provoke it.
        void interstitialDidReceiveAd(AdkInterstitial*) override { events.push_back("received"); }
        void interstitialDidFailToReceiveAdWithError(AdkInterstitial*, const os::Error& error) override
        {
            events.push_back("failed " + std::to_string(error.code));
        }
        void interstitialWillPresentScreen(AdkInterstitial*) override { events.push_back("willPresent"); }
        void interstitialWillDismissScreen(AdkInterstitial*) override { events.push_back("willDismiss"); }
        void interstitialDidDismissScreen(AdkInterstitial*) override { events.push_back("didDismiss"); }
        Strings events;
    };

    void SetUp() override
    {
        ads_test::AdScreenTest::SetUp();
        // A skip inside the base class ends only that function, so it has to be checked here
        // before the server and the driver are used.
        if (IsSkipped())
            return;
        // Shared context, connection cache and script controller are emptied, so that the requests
        // counted below really reach the server and are not answered from an earlier test's state.
        AdkMSharedContext::releaseSharedInstance();
        AdkURLConnection::clearCache();
        AdkJavaScriptController::clear();
        AdkMToAdkGlue::install();
        // The media host points at the local server, so this reply is the core script that both
        // the outer and the inner ad run with.
        server.on("GET", std::string(AdkNetworkUtilities::SDKJavaScriptPath),
            test_support::Reply::text(200, std::string(ads_test::MediatingCoreScript), "text/javascript"));
        // The application's request is answered with a network list instead of a page, marked by
        // the mediation header. The values "inner-unit" and "h7" come back below as the inner ad's
        // unit and extra.
        server.on("GET", "/ad",
            test_support::Reply::text(200,
                R"({"ad_type": "interstitial", "ad_networks": [{"id": "77", "data": {"pubid": "inner-unit",)"
                R"( "mad_hac": "h7"}, "adapters": ["AdkMAdapterAdHubAds"]}]})",
                "application/json")
                .header("X-Adk-Mediation", "true"));
        // The inner request ends here and gets an ordinary page without the mediation header, so
        // mediation does not start a second time.
        server.on("GET", "/ad2", ads_test::html(Page));
        server.on("GET", "/imp", test_support::Reply::ok());
        driver.setActive(true);
    }
    void TearDown() override
    {
        // The interstitial goes first and the loop turns once, so that pending work ends before
        // the glue, the registrations and the server go.
        interstitial.reset();
        os::RunLoop::main()->runFor(0);
        // Takes mediation out again, the factory as well as both adapters, so that later tests in
        // the same process do not find it installed.
        AdkObjectPrivate::setMediationGlueFactory(nullptr);
        AdkMAdapterRegistry::sharedRegistry().unregisterAdapter(AdkMAdapterAdHubAds::Name);
        AdkMAdapterRegistry::sharedRegistry().unregisterAdapter(AdkMAdapterCustomEvents::Name);
        AdkJavaScriptController::clear();
        AdkMSharedContext::releaseSharedInstance();
        // The base class is torn down last, in the reverse order of SetUp.
        ads_test::AdScreenTest::TearDown();
    }
    std::vector<test_support::RecordedRequest> requestsTo(std::string_view path) const
    {
        return ads_test::requestsTo(server, path);
    }

    // A full-screen creative: a wine-red field with a headline.
    static constexpr const char* Page =
        "<body style='margin:0;background:#6b1d2f;font:24px DejaVu Sans;color:#fff'>"
        "<h1 style='margin:200px 0 0;font-size:34px;text-align:center'>Night faces</h1></body>";
    // Must stay the same colour as the background #6b1d2f in the page above, because the
    // screenshot step looks for it.
    static constexpr os::test::Rgba PageColour{0x6b, 0x1d, 0x2f, 255};

    // The server belongs to the base class, which is constructed before these members, so its
    // address can already be asked for here.
    test_support::EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
    test_support::EnvironmentScope pingHost{"VESPERINE_AD_MEDIATION_PING_HOST", server.url("")};
    Recording delegate;
    std::shared_ptr<AdkInterstitial> interstitial;
};

TEST_F(MediatedInterstitialTest, TheOwnNetworksInterstitialIsShownThroughMediation)
{
    interstitial = std::make_shared<AdkInterstitial>();
    interstitial->setAdUnitID("a19c4e07b2d5f68");
    interstitial->setDelegate(&delegate);
    interstitial->loadRequest(AdkRequest::request());
    ASSERT_TRUE(waitFor([&] { return !delegate.events.empty(); }));
    // One message and no failure: the application sees a single ad and learns nothing of the inner
    // one.
    EXPECT_EQ(delegate.events, Strings{"received"});
    EXPECT_TRUE(interstitial->isReady());
    ASSERT_EQ(requestsTo("/ad").size(), 1u);
    EXPECT_NE(requestsTo("/ad").front().query().find("&seq_num=1"), std::string::npos);
    // The inner page has already been fetched when the application hears of its ad, so success is
    // reported for the loaded inner ad and not merely for the network list.
    ASSERT_EQ(requestsTo("/ad2").size(), 1u);
    os::Dictionary inner = ads_test::adParameters(requestsTo("/ad2").front());
    const os::Value* extras = inner.get("extras");
    ASSERT_TRUE(extras && extras->isDictionary()) << os::Value(inner).description();
    // The application registered no extras, so the adapter's mark and the network's credential are
    // the whole set.
    EXPECT_EQ(extras->asDictionary(), (os::Dictionary{{"gw", "1"}, {"mad_hac", "h7"}}));
    EXPECT_EQ(requestsTo("/imp").size(), 0u) << "an interstitial's impression counts when it shows";

    // The application presents its own interstitial; the request has to pass through mediation and
    // the adapter to reach the inner one.
    interstitial->presentFromRootViewController(root.get());
    settleScreens();
    auto* screen = dynamic_cast<AdkWebAppViewController*>(root->presentedViewController());
    ASSERT_NE(screen, nullptr);
    auto* innerAd = dynamic_cast<AdkObjectPrivate*>(screen->adController());
    ASSERT_NE(innerAd, nullptr);
    EXPECT_EQ(innerAd->adUnitID(), "inner-unit") << "the inner interstitial shows";
    // The unit id shows whose ad is on screen, and this shows that it is a separate object from
    // the application's own.
    EXPECT_NE(innerAd, &interstitial->objectPrivate());
    EXPECT_EQ(delegate.events, (Strings{"received", "willPresent"}));
    // The application's interstitial counts as used, although the page on screen belongs to the
    // inner one.
    EXPECT_TRUE(interstitial->hasBeenUsed());
    // The ping is sent over the network and may arrive after the screen has settled, so the test
    // waits for it.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/imp").size() == 1; }));
    // The ad request carried number 1 and the impression follows with number 2.
    EXPECT_NE(requestsTo("/imp").front().query().find("&seq_num=2"), std::string::npos)
        << requestsTo("/imp").front().query();
    // The sampled point lies well below the headline, which starts 200 pixels down, so the plain
    // page colour is expected there once the page is drawn.
    EXPECT_TRUE(os::test::matchesGolden(*os::test::screenshotOfDrawnPage(driver, {160, 400}, PageColour),
        "ad_mediated_interstitial.png", 24, "clients/ads/mediation/testdata"));

    // A tap at this point closes the inner ad's screen.
    driver.tap({16, 16});
    settleScreens();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The inner dismissal comes back through the adapter and its connector as one pair, with
    // neither message missing or doubled.
    EXPECT_EQ(delegate.events, (Strings{"received", "willPresent", "willDismiss", "didDismiss"}));
}

}
