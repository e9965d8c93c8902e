/*
 * Drives the custom-event adapter through a manager, with a loopback server for the impression
 * pings and a virtual clock for timeouts. The echo events write each request into the list behind
 * told(), the delegate records what the application hears, and the exit codes in the ping show how
 * each network ended. A fake network that delivers closes each configuration, so a run goes on to
 * it when the custom events fail. The registries are shared by the process, so the fixture
 * registers its classes before each test and removes them afterwards.
 */
#include "clients/ads/mediation/AdkMAdapterCustomEvents.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/AdkCustomEventExtras.h"
#include "clients/ads/mediation/AdkCustomEventRegistry.h"
#include "clients/ads/mediation/AdkCustomEventRequest.h"
#include "clients/ads/mediation/AdkMAdManager.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/View.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using mediation_test::Banner;
using mediation_test::FakeAdapter;
using test_support::LoopbackServer;
using test_support::Reply;
using Strings = std::vector<std::string>;

// What the application's custom events were told, in order.
Strings& told()
{
    // One list for the whole process, which is why SetUp empties it.
    static Strings lines;
    return lines;
}

// Prints an absent value as "nil", so it can be told from an empty string in the recorded lines.
std::string text(const std::optional<std::string>& value)
{
    return value ? *value : "nil";
}

// A banner event that writes down its request and answers at once: an ad
// for the parameter "ad", a failure for "fail", nothing otherwise.
class EchoBanner : public AdkCustomEventBanner {
public:
    void requestBannerAd(const AdkAdSize& size, const std::optional<std::string>& parameter,
        const std::optional<std::string>& label, const AdkCustomEventRequest& request) override
    {
        std::optional<std::string> extras;
        if (request.additionalParameters())
            extras = os::Value(*request.additionalParameters()).description();
        // The line begins with whether a delegate was there, which proves that the adapter set it
        // before asking.
        told().push_back(std::string(delegate() ? "delegate set, " : "no delegate, ") + adSizeDescription(size) + " " +
            text(parameter) + " " + text(label) + " " + text(extras) + (request.isTesting() ? " testing" : ""));
        // An absent parameter equals neither word, so such an event stays silent and its network
        // has to time out.
        if (parameter == "ad")
            delegate()->customEventBannerDidReceiveAd(*this, std::make_shared<os::View>());
        else if (parameter == "fail")
            delegate()->customEventBannerDidFailAd(*this, os::Error("app.domain", 3));
    }
};

// Both kinds: an interstitial answers at once and presents when asked.
class EchoBoth : public EchoBanner, public AdkCustomEventInterstitial {
public:
    void requestInterstitialAdWithParameter(const std::optional<std::string>& parameter,
        const std::optional<std::string>&, const AdkCustomEventRequest&) override
    {
        told().push_back("interstitial " + text(parameter));
        // The base is named because both bases have a delegate() and a plain call would be
        // ambiguous. The adapter passes the ad object on without looking into it, so a shared int
        // will do.
        AdkCustomEventInterstitial::delegate()->customEventInterstitialDidReceiveAd(*this, std::make_shared<int>(5));
    }
    void presentFromRootViewController(os::ViewController*) override { told().push_back("present"); }
};

// The application's extras for the labels.
class ExtrasDelegate : public mediation_test::RecordingDelegate {
public:
    std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view className) override
    {
        // Answers for the one class name that adapterClass() declares; other adapters, the fake
        // one among them, get no extras.
        return className == AdkCustomEventExtras::ClassName ? extras : nullptr;
    }
    std::shared_ptr<AdkCustomEventExtras> extras = std::make_shared<AdkCustomEventExtras>();
};

// Custom events "EchoBanner" and "EchoBoth" registered, networks of the
// custom-event adapter (and the fake one) asked by a manager.
class CustomEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("GET", "/imp", [](const test_support::RecordedRequest&) { return Reply::ok(); });
        // Lines of an earlier test would otherwise show up in this one's comparisons.
        told().clear();
        FakeAdapter::registerFake();
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterCustomEvents::adapterClass());
        AdkCustomEventRegistry::sharedRegistry().registerClass(
            "EchoBanner", [] { return std::make_unique<EchoBanner>(); });
        AdkCustomEventRegistry::sharedRegistry().registerClass("EchoBoth", [] { return std::make_unique<EchoBoth>(); });
        // The manager is pointed at the delegate last, when the classes that a run looks up are
        // registered.
        manager.setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The run is ended first and its queued work and pings are allowed to finish, while the
        // server and the registered classes still exist. After that the classes, statistics and
        // defaults are taken away, so that the next test starts afresh.
        manager.cancel();
        os::RunLoop::main()->runFor(0);
        test_support::runLoopUntil([] { return AdkClickTrackerCollection::sharedInstance().trackerCount() == 0; });
        AdkCustomEventRegistry::sharedRegistry().unregisterClass("EchoBanner");
        AdkCustomEventRegistry::sharedRegistry().unregisterClass("EchoBoth");
        AdkMAdapterRegistry::sharedRegistry().unregisterAdapter(AdkMAdapterCustomEvents::Name);
        FakeAdapter::unregisterFake();
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // A configuration whose networks have these credentials (JSON), served
    // by the custom-event adapter, then the fake network "deliver".
    static std::shared_ptr<AdkMConfig> config(const Strings& credentials)
    {
        std::string json = R"({"ad_networks": [)";
        // Each entry ends in a comma, which is valid because the fake network follows as the last
        // element. The credentials are pasted in as they are, so they must be JSON themselves.
        for (const std::string& data : credentials)
            json += R"({"id": "c", "data": )" + data + R"(, "adapters": ["AdkMAdapterCustomEvents"]}, )";
        json += R"({"id": "f", "data": "deliver", "adapters": ["Fake"]}]})";
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json);
        EXPECT_TRUE(value && value->isDictionary()) << json;
        os::Error error;
        auto parsed = AdkMConfig::withAppKey("a19c4e07b2d5f68", value->asDictionary(), &error);
        EXPECT_TRUE(parsed) << error.description();
        return parsed;
    }
    // The exit codes ("aec") of the run's impression ping: the last one.
    std::string exitCodes(size_t impressions)
    {
        // The count covers the whole test, so a caller with several runs passes a running total
        // and gets the ping of the newest run.
        EXPECT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= impressions; }, 60));
        std::vector<test_support::RecordedRequest> requests = server.requests();
        if (requests.size() < impressions)
            return "";
        std::string query = requests.at(impressions - 1).query();
        size_t start = query.find("aec=");
        // For "a=1&aec=2,0&b=3" start is 4, the value begins at 8 and the next '&' is at 11, so 11
        // - 4 - 4 = 3 characters give "2,0". When no '&' follows, the length becomes huge and
        // substr stops at the end of the text.
        return start == std::string::npos ? "" : query.substr(start + 4, query.find('&', start) - start - 4);
    }

    os::TemporaryHome home;
    // Declared before pingHost, whose initializer needs the server's address. Members are
    // destroyed in reverse, so the manager goes before the delegate it points to, and the server
    // after both.
    LoopbackServer server;
    test_support::EnvironmentScope pingHost{"VESPERINE_AD_MEDIATION_PING_HOST", server.url("")};
    os::VirtualClockScope clock;
    ExtrasDelegate delegate;
    AdkMAdManager manager;
};

// A custom event that cannot be made fails before the request returns, so
// the next network is asked at once; the failure counts as exit code 2.
TEST_F(CustomEventsTest, FailuresMoveOnAtOnce)
{
    // A name of 1,048,576 characters, to show that the message carries even such a name whole.
    const std::string longName(1 << 20, 'N');
    struct Case {
        std::string credentials;
        bool interstitial;
        std::string message;
        // False for a class name that is absent or not text: that failure is reported to the
        // connector but not written to the log.
        bool logged;
    } cases[] = {
        {R"({"parameter": "ad"})", false, "No class name for the Custom Event.", false},
        {R"({"class_name": 7})", true, "No class name for the Custom Event.", false},
        {R"({"class_name": "Missing"})", false, "Cannot find Custom Event class named Missing.", true},
        {R"({"class_name": "AdkMAdapterCustomEvents"})", false,
            "Cannot find Custom Event class named AdkMAdapterCustomEvents.", true},
        {R"({"class_name": "EchoBanner"})", true,
            "Custom Event class EchoBanner does not conform to the AdkCustomEventInterstitial protocol.", true},
        {R"({"class_name": ")" + longName + "\"}", false, "Cannot find Custom Event class named " + longName + ".",
            true},
    };
    size_t impressions = 0;
    for (const Case& c : cases) {
        // Cut to 60 characters so that the huge name does not flood the output of a failed check.
        std::string label = c.credentials.substr(0, 60);
        delegate.events.clear();
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        os::LogCapture log;
        manager.mediateForAdType(c.interstitial ? AdkAdType::interstitialAdType() : Banner, config({c.credentials}));
        // Checked with no run of the loop in between, so the fake network's ad must have arrived
        // inside the mediate call.
        EXPECT_EQ(delegate.events, Strings{c.interstitial ? "interstitial" : "ad"}) << label;
        if (c.interstitial) {
            // An interstitial's impression counts when it is presented.
            FakeAdapter* delivered = FakeAdapter::forPublisher("deliver");
            ASSERT_TRUE(delivered) << label;
            delivered->connector.adapterWillPresentInterstitial(delivered);
        }
        // 2 stands for the custom event that failed and 0 for the fake network that delivered.
        EXPECT_EQ(exitCodes(++impressions), "2,0") << label;
        EXPECT_EQ(log.contains("<Provider> " + c.message), c.logged) << label;
        // Matters most for EchoBanner asked for an interstitial: the object is made, but it must
        // not receive a request.
        EXPECT_TRUE(told().empty()) << label;
        manager.cancel();
    }

    // The error itself, as the connector hears it.
    class Recording : public AdkMAdNetworkConnectorImpl {
    public:
        using AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl;
        // Keeps the error instead of handling it. A failure sent through the banner call would
        // leave failure unset and the test would notice.
        void adapterDidFailInterstitial(AdkMAdNetworkAdapter*, const os::Error& error) override { failure = error; }
        std::optional<os::Error> failure;
    };
    auto parsed = config({R"({"class_name": "EchoBanner"})"});
    // Index 0 is the custom-event network; config() puts the fake one after it.
    Recording connector(parsed, parsed->adNetworkConfigs().at(0));
    connector.getAdFromAdapterWithType(AdkAdType::interstitialAdType());
    ASSERT_TRUE(connector.failure);
    EXPECT_EQ(connector.failure->domain, "ad_mediation");
    EXPECT_EQ(connector.failure->code, 1);
    EXPECT_EQ(connector.failure->localizedDescription(),
        "Custom Event class EchoBanner does not conform to the AdkCustomEventInterstitial protocol.");
}

// The event gets its delegate first, the credentials and the extras of its
// label; an answer inside the request counts like a later one.
TEST_F(CustomEventsTest, ABannerEventIsAskedWithItsCredentials)
{
    // Extras are stored for L1 alone, so the request labelled L2 has to show nil for them.
    delegate.extras->setExtras(os::Dictionary{{"colour", "teal"}}, "L1");
    // Three networks in a row: the first fails at once, the second has no parameter and stays
    // silent, the third delivers.
    manager.mediateForAdType(Banner,
        config({R"({"class_name": "EchoBanner", "parameter": "fail", "label": "L1"})",
            R"({"class_name": "EchoBanner"})", R"({"class_name": "EchoBanner", "parameter": "ad", "label": "L2"})"}));
    // Two lines and no more: the failure moved the run on at once, while the silent event holds it
    // up.
    EXPECT_EQ(told(),
        (Strings{"delegate set, kAdkAdSizeBanner fail L1 {\"colour\": \"teal\"} testing",
            "delegate set, kAdkAdSizeBanner nil nil nil testing"}));
    EXPECT_TRUE(delegate.events.empty());
    // Moves the virtual clock by the default timeout, so the silent network is given up without a
    // real wait.
    os::RunLoop::main()->advanceVirtualTime(clock.clock(), AdkMConfig::DefaultAdNetworkTimeout);
    ASSERT_EQ(told().size(), 3u);
    EXPECT_EQ(told().back(), "delegate set, kAdkAdSizeBanner ad L2 nil testing");
    EXPECT_EQ(delegate.events, Strings{"ad"});
    // 2 for the failure, 3 for the timeout, 0 for the ad. The fake network does not appear, since
    // it was never reached.
    EXPECT_EQ(exitCodes(1), "2,3,0") << "the silent one times out";
}

TEST_F(CustomEventsTest, AnInterstitialEventIsPresentedByItself)
{
    // EchoBoth would also pass as a banner; the recorded line shows that the interstitial side was
    // asked.
    manager.mediateForAdType(
        AdkAdType::interstitialAdType(), config({R"({"class_name": "EchoBoth", "parameter": "p"})"}));
    EXPECT_EQ(delegate.events, Strings{"interstitial"});
    // The call goes from the manager through the adapter to the event, which records it; the null
    // controller is simply handed along.
    manager.presentInterstitialFromRootViewController(nullptr);
    EXPECT_EQ(told(), (Strings{"interstitial p", "present"}));
}

TEST(AdkCustomEventExtras, ExtrasPerLabel)
{
    AdkCustomEventExtras extras;
    os::LogCapture log;
    // Extras without a label are refused with a log message and nothing is stored.
    extras.setExtras(os::Dictionary{{"a", 1}}, std::nullopt);
    EXPECT_TRUE(log.contains("<Provider> Must specify a label for extras."));
    EXPECT_TRUE(extras.allExtras().empty());

    os::Dictionary many;
    for (int i = 0; i < 10000; ++i)
        many.set("k" + std::to_string(i), i);
    // L is compared whole after M is set, so the labels must not disturb each other.
    extras.setExtras(many, "L");
    extras.setExtras(os::Dictionary{{"b", 2}}, "M");
    EXPECT_EQ(extras.extrasForLabel("L"), many);
    EXPECT_FALSE(extras.extrasForLabel(std::nullopt));
    // Setting no extras removes the label, which leaves M as the single entry counted below.
    extras.setExtras(std::nullopt, "L");
    EXPECT_FALSE(extras.extrasForLabel("L"));
    EXPECT_EQ(extras.allExtras().size(), 1u);
    extras.removeAllExtras();
    EXPECT_TRUE(extras.allExtras().empty());
}

}
