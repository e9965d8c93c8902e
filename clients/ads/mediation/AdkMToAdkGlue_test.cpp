/*
 * Runs the real glue between an ad object and mediation from both ends: the tests hand it
 * configurations or call its methods directly, while a scripted fake adapter plays the networks.
 * Results are read back from the delegates' recorded strings, the ad object's state and the fake's
 * static request log. The fixture's factory keeps a raw pointer to the glue made last, so making
 * another ad object moves that pointer. Networks time out on a virtual clock, so a silent one is
 * given up only after a test advances it.
 */
#include "clients/ads/mediation/AdkMToAdkGlue.h"

#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkViewController.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ViewController.h"

#include <gtest/gtest.h>

namespace {

using mediation_test::Banner;
using mediation_test::FakeAdapter;
using Strings = std::vector<std::string>;

// Turns each callback into one string, so a single vector comparison checks which messages the
// application got, how many and in what order.
class RecordingBannerDelegate : public AdkBannerViewDelegate {
public:
    void adViewDidReceiveAd(AdkBannerView&) override { events.push_back("received"); }
    void adViewDidFailToReceiveAdWithError(AdkBannerView&, const os::Error& error) override
    {
        // Code and text are recorded together, as in "failed 9 " followed by the message, so a
        // test pins both at once.
        events.push_back("failed " + std::to_string(error.code) + " " + error.localizedDescription());
    }
    void adViewWillPresentScreen(AdkBannerView&) override { events.push_back("willPresent"); }
    void adViewWillDismissScreen(AdkBannerView&) override { events.push_back("willDismiss"); }
    void adViewDidDismissScreen(AdkBannerView&) override { events.push_back("didDismiss"); }
    void adViewWillLeaveApplication(AdkBannerView&) override { events.push_back("willLeave"); }
    Strings events;
};

// A 320 x 50 banner whose ad object's glue is the real one, with the fake
// adapter registered and a virtual clock for the networks' time-outs.
class AdkMToAdkGlueTest : public ::testing::Test {
protected:
    // The order matters: the fake must be known and the factory set before the banner is made,
    // because the banner's ad object asks the factory for its glue.
    void SetUp() override
    {
        FakeAdapter::registerFake();
        AdkObjectPrivate::setMediationGlueFactory([this](AdkObjectPrivate& adkObject) {
            // The ad object owns the glue; the fixture only borrows it. `glue` therefore dangles
            // once the ad object made last is gone.
            auto made = std::make_unique<AdkMToAdkGlue>(adkObject);
            glue = made.get();
            return made;
        });
        banner = std::make_shared<AdkBannerView>(os::Rect{0, 0, 320, 50});
        banner->setAdUnitID("a19c4e07b2d5f68");
        banner->setDelegate(&delegate);
        banner->setRootViewController(root.get());
    }
    void TearDown() override
    {
        // The banner goes first, taking its ad object and glue with it. The run loop then gets one
        // pass for work still queued, and only after that must no adapter be left. The factory and
        // the fake are removed last, when nothing uses them.
        banner.reset();
        os::RunLoop::main()->runFor(0);
        EXPECT_TRUE(FakeAdapter::live().empty());
        AdkObjectPrivate::setMediationGlueFactory(nullptr);
        FakeAdapter::unregisterFake();
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // A configuration of networks served by the fake adapter with these
    // publisher ids, plus `extra` members.
    static os::Dictionary networks(const Strings& pubIds, const std::string& extra = "")
    {
        // The publisher id doubles as the script for the fake. For {"fail", "silent"} the list
        // holds network "n1" with data "fail" and "n2" with data "silent", both served by the
        // adapter "Fake". Ids and `extra` are pasted in unescaped, so they must already be valid
        // JSON text.
        std::string json = "{" + extra + (extra.empty() ? "" : ", ") + R"("ad_networks": [)";
        for (size_t i = 0; i < pubIds.size(); ++i) {
            json += std::string(i ? ", " : "") + R"({"id": "n)" + std::to_string(i + 1) + R"(", "data": ")" +
                pubIds[i] + R"(", "adapters": ["Fake"]})";
        }
        // Text that does not parse fails the test and shows the JSON; the empty dictionary only
        // lets the test run on to its end.
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json + "]}");
        EXPECT_TRUE(value && value->isDictionary()) << json;
        return value ? value->asDictionary() : os::Dictionary();
    }
    static Strings asked()
    {
        // Leaves out the "stop ..." entries, which the log also holds, so the comparisons depend
        // on what was asked and not on when an adapter was let go.
        Strings requests;
        for (const std::string& request : FakeAdapter::requests()) {
            if (!request.starts_with("stop "))
                requests.push_back(request);
        }
        return requests;
    }
    AdkObjectPrivate& ad() { return banner->objectPrivate(); }
    AdkMediationGlue::Start request(const AdkAdType& type, const os::Dictionary& config)
    {
        // Goes straight to the glue instead of through a load by the ad object, so a test can look
        // at the returned start value.
        return glue->requestAd(type, "a19c4e07b2d5f68", config);
    }
    // Time-outs fall due without real waiting: one of 2000 ms has run out after advance(2).
    void advance(double seconds) { os::RunLoop::main()->advanceVirtualTime(clock.clock(), seconds); }

    os::TemporaryHome home;
    os::VirtualClockScope clock;
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
    // Declared before the banner, which holds it by raw pointer, so it also outlives the banner
    // when the members are destroyed in reverse order.
    RecordingBannerDelegate delegate;
    std::shared_ptr<AdkBannerView> banner;
    AdkMToAdkGlue* glue = nullptr;
};

// The configured ad type must fit the one asked for; a failed check ends
// the load with error 10 and asks no network.
TEST_F(AdkMToAdkGlueTest, TheConfiguredAdTypeMustFit)
{
    // Only the first row expects this text: a standard size that differs from the configured one
    // is still served, but logged.
    const std::string mismatch = "<Provider> Warning (banner size mismatch): Attempting to request kAdkAdSizeBanner "
                                 "but server configuration was for kAdkAdSizeLeaderboard.";
    // A configuration without "ad_type" suits a banner but not an interstitial, which then fails
    // naming kAdkAdSizeInvalid. An invalid banner size is refused even when nothing is configured.
    struct Case {
        AdkAdType requested;
        const char* adType; // the configuration's "ad_type", or none
        Strings events;
        bool warning;
    } cases[] = {
        {Banner, "leaderboard", {"received"}, true},
        {Banner, nullptr, {"received"}, false},
        {Banner, "banner", {"received"}, false},
        {AdkAdType::interstitialAdType(), "banner",
            {"failed 10 Unable to request an interstitial when server configuration was for kAdkAdSizeBanner."}, false},
        {AdkAdType::interstitialAdType(), nullptr,
            {"failed 10 Unable to request an interstitial when server configuration was for kAdkAdSizeInvalid."},
            false},
        {Banner, "interstitial",
            {"failed 10 Unable to request kAdkAdSizeBanner when server configuration was for an interstitial."}, false},
        {AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid), nullptr,
            {"failed 10 Unable to request invalid ad type: kAdkAdSizeInvalid."}, false},
    };
    // One glue serves all rows, so each row clears the records before it starts and cancels its
    // run at the end. The next request attaches the glue again.
    for (const Case& c : cases) {
        std::string label = c.requested.description() + " against " + (c.adType ? c.adType : "no ad_type");
        delegate.events.clear();
        FakeAdapter::requests().clear();
        // Made anew for each row, so a warning from an earlier row is not counted in this one.
        os::LogCapture log;
        std::string extra = c.adType ? std::string(R"("ad_type": ")") + c.adType + "\"" : "";
        AdkMediationGlue::Start start = request(c.requested, networks({"deliver"}, extra));
        // A type that does not fit is no configuration error: the start value stays without one,
        // and the failure travels through the delegate instead.
        EXPECT_FALSE(start.error) << label;
        EXPECT_EQ(delegate.events, c.events) << label;
        bool passed = c.events == Strings{"received"};
        EXPECT_EQ(asked().empty(), !passed) << label << ": the manager is started only when the check passes";
        EXPECT_EQ(ad().state(), passed ? AdkAdObject::StateAdShown : AdkAdObject::StateFailed) << label;
        EXPECT_EQ(log.contains(mismatch), c.warning) << label;
        // The check above looks for one exact sentence; this one also catches a warning worded
        // differently in a row that expects none.
        bool anyWarning = false;
        for (const std::string& line : log.lines())
            anyWarning = anyWarning || line.find("Warning") != std::string::npos;
        EXPECT_EQ(anyWarning, c.warning) << label;
        // The configuration is kept before the type is checked, so it is there even for the rows
        // that fail.
        ASSERT_TRUE(glue->adkmConfig()) << label;
        glue->cancel();
    }
}

// An unusable configuration comes back as the ad object's failure.
TEST_F(AdkMToAdkGlueTest, AnUnusableConfigurationIsReturned)
{
    AdkMediationGlue::Start start = request(Banner, os::Dictionary{{"refresh", 45}});
    ASSERT_TRUE(start.error);
    EXPECT_EQ(start.error->code, AdkRequestError::MediationDataError);
    EXPECT_TRUE(asked().empty());
    // Unlike a type that does not fit, this error is only returned. The glue sends no message of
    // its own, so the caller has to act on the start value.
    EXPECT_TRUE(delegate.events.empty());

    // The same 45, now inside "settings" and beside a network list, comes back as the refresh
    // interval. The silent network keeps the run open without an answer.
    start = request(Banner, networks({"silent"}, R"("settings": {"refresh": 45})"));
    EXPECT_FALSE(start.error);
    EXPECT_EQ(start.refreshInterval, 45);
}

// Networks are asked in their order; failures and time-outs move on, the
// first ad shows in the banner and reaches the application once.
TEST_F(AdkMToAdkGlueTest, AMediatedBannerIsShown)
{
    // The first network fails inside the call, so the second is asked before request() returns.
    // That one never answers, and its 2000 ms must run out before the third gets its turn.
    request(Banner, networks({"fail", "silent", "deliver"}, R"("settings": {"ad_network_timeout_millis": 2000})"));
    EXPECT_EQ(asked(), (Strings{"banner fail", "banner silent"}));
    EXPECT_TRUE(delegate.events.empty());
    advance(2);
    EXPECT_EQ(asked(), (Strings{"banner fail", "banner silent", "banner deliver"}));
    EXPECT_EQ(delegate.events, Strings{"received"});
    EXPECT_EQ(ad().state(), AdkAdObject::StateAdShown);
    // This copy keeps the first network view alive, so the second view cannot reuse its address
    // and the pointer comparison at the end is meaningful.
    auto subviews = banner->subviews();
    ASSERT_EQ(subviews.size(), 1u);
    EXPECT_NE(subviews.front().get(), ad().webView()) << "the network's view replaces the ad web view";

    // The network on show loads its next ad by itself.
    FakeAdapter::forPublisher("deliver")->deliverBanner();
    // A second delivery without a new request is reported again, and its view takes the place of
    // the first instead of joining it.
    EXPECT_EQ(delegate.events, (Strings{"received", "received"}));
    ASSERT_EQ(banner->subviews().size(), 1u);
    EXPECT_NE(banner->subviews().front(), subviews.front());
}

// The run ends only when its last network is given up. "fail" alone causes no message; after the
// silent one's two seconds the application hears a single failure with code 9.
TEST_F(AdkMToAdkGlueTest, ARunWithoutAnAdFails)
{
    request(Banner, networks({"fail", "silent"}, R"("settings": {"ad_network_timeout_millis": 2000})"));
    EXPECT_TRUE(delegate.events.empty());
    advance(2);
    EXPECT_EQ(delegate.events, Strings{"failed 9 " + AdkRequestError::localizedStringForErrorCode(9)});
    EXPECT_EQ(ad().state(), AdkAdObject::StateFailed);
}

// The full-screen events of the network on show: the application hears of
// them, and every ad object's reload holds while a full screen is up.
TEST_F(AdkMToAdkGlueTest, FullScreenEventsReachTheApplication)
{
    // Both observers write into the same list, so the order of the two notifications is checked
    // along with their names.
    Strings posted;
    auto& center = os::NotificationCenter::defaultCenter();
    os::ObserverToken presentToken =
        center.addObserver(std::string(AdkViewController::WillPresentFullScreenNotification), nullptr,
            [&](const os::Notification& n) { posted.push_back(n.name); });
    os::ObserverToken dismissToken =
        center.addObserver(std::string(AdkViewController::DidDismissFullScreenNotification), nullptr,
            [&](const os::Notification& n) { posted.push_back(n.name); });

    request(Banner, networks({"deliver"}));
    FakeAdapter* adapter = FakeAdapter::forPublisher("deliver");
    ASSERT_TRUE(adapter);
    // Drops the "received" of the load, leaving just the full-screen events to compare.
    delegate.events.clear();
    // The events enter through the connector, the way an adapter reports them. Four calls give
    // four delegate messages but only two notifications: the coming dismissal and leaving the
    // application post none of those observed.
    adapter->connector.adapterWillPresentFullScreenModal(adapter);
    adapter->connector.adapterWillDismissFullScreenModal(adapter);
    adapter->connector.adapterDidDismissFullScreenModal(adapter);
    adapter->connector.adapterWillLeaveApplication(adapter);
    EXPECT_EQ(delegate.events, (Strings{"willPresent", "willDismiss", "didDismiss", "willLeave"}));
    // Literal names instead of the constants, so changing a constant's text fails here.
    EXPECT_EQ(
        posted, (Strings{"kAdModalViewControllerWillPresentFullScreen", "kAdModalViewControllerDidDismissFullScreen"}));
    EXPECT_EQ(glue->viewControllerForPresentingModalView(), root.get());
}

// Adapters read the targeting of the ad object's request.
TEST_F(AdkMToAdkGlueTest, TargetingComesFromTheRequest)
{
    auto adRequest = AdkRequest::request();
    adRequest->setTesting(true);
    adRequest->setGender(AdkRequest::GenderFemale);
    adRequest->setKeywords({"faces", "masks"});
    adRequest->setLocationWithDescription("Lyon");
    auto extras = std::make_shared<AdkAdHubExtras>(os::Dictionary{{"k", "v"}});
    adRequest->registerAdNetworkExtras(extras);
    ad().loadRequest(adRequest); // keeps a copy as the request being answered
    // Only the request that the load leaves behind is wanted, so the rest of the load is called
    // off.
    ad().cancelPendingActions();

    EXPECT_TRUE(glue->adkmTestMode());
    EXPECT_EQ(glue->userGender(), AdkRequest::GenderFemale);
    EXPECT_EQ(glue->userKeywords(), (Strings{"faces", "masks"}));
    ASSERT_TRUE(glue->userLocation());
    EXPECT_EQ(glue->userLocation()->description(), "Lyon");
    // Shared pointers compare by address: the adapter gets the very extras object that was
    // registered, although the request itself was copied. A class name without extras gives null.
    EXPECT_EQ(glue->networkExtrasFor(AdkAdHubExtras::ClassName), extras);
    EXPECT_FALSE(glue->networkExtrasFor("Other"));
}

// After cancelling, the next hand-over's results reach the ad object again.
TEST_F(AdkMToAdkGlueTest, ARequestAfterCancelReportsAgain)
{
    request(Banner, networks({"silent"}));
    glue->cancel();
    // The adapter can still be found after the cancel, which lets the test play an answer that
    // arrives too late.
    FakeAdapter* cancelled = FakeAdapter::forPublisher("silent");
    ASSERT_TRUE(cancelled);
    cancelled->deliverBanner();
    EXPECT_TRUE(delegate.events.empty()) << "a cancelled network reaches nobody";

    // No explicit step attaches the glue again; handing over the next configuration does it.
    request(Banner, networks({"deliver"}));
    EXPECT_EQ(delegate.events, Strings{"received"});
    EXPECT_EQ(ad().state(), AdkAdObject::StateAdShown);
}

// Size changes go to the network on show, never for interstitials.
TEST_F(AdkMToAdkGlueTest, SizeChangesGoToTheNetworkOnShow)
{
    request(Banner, networks({"deliver"}));
    EXPECT_TRUE(glue->changeAdTypeTo(AdkAdType::bannerAdTypeForSize(kAdkAdSizeLeaderboard)));
    // Refused without asking the network, which is why the log below holds a single resize entry.
    EXPECT_FALSE(glue->changeAdTypeTo(AdkAdType::interstitialAdType()));
    EXPECT_EQ(asked(), (Strings{"banner deliver", "resize kAdkAdSizeLeaderboard"}));
    glue->presentInterstitialFromRootViewController(root.get());
    EXPECT_EQ(asked().size(), 2u) << "a banner presents no interstitial";
}

// A delivered interstitial is kept for presenting later through its adapter.
TEST_F(AdkMToAdkGlueTest, AMediatedInterstitialIsKeptAndPresented)
{
    class Recorder : public AdkInterstitialDelegate {
    public:
        void interstitialDidReceiveAd(AdkInterstitial*) override { events.push_back("received"); }
        void interstitialWillPresentScreen(AdkInterstitial*) override { events.push_back("willPresent"); }
        Strings events;
    } recorder;
    // This second ad object makes its own glue, so `glue` now points to that one and no longer to
    // the banner's.
    auto interstitial = std::make_shared<AdkObjectPrivate>(os::Rect{0, 0, 320, 480});
    interstitial->delegateManager()->setInterstitialDelegate(&recorder);
    interstitial->setRootViewController(root.get());
    ASSERT_TRUE(glue);
    glue->requestAd(
        AdkAdType::interstitialAdType(), "a19c4e07b2d5f68", networks({"deliver"}, R"("ad_type": "interstitial")"));
    EXPECT_EQ(recorder.events, Strings{"received"});
    EXPECT_EQ(interstitial->state(), AdkAdObject::StateAdShown);
    ASSERT_TRUE(glue->mediatedInterstitial());
    // The fake's interstitial is a shared int holding 7. Reading it back shows that the network's
    // object came through the glue unchanged.
    EXPECT_EQ(*std::static_pointer_cast<int>(glue->mediatedInterstitial()), 7);
    // A banner type is asked for here, so the refusal comes from the ad object being an
    // interstitial.
    EXPECT_FALSE(glue->changeAdTypeTo(Banner));

    glue->presentInterstitialFromRootViewController(root.get());
    FakeAdapter* adapter = FakeAdapter::forPublisher("deliver");
    // The fake only logs that it was told to present, so the test reports the presentation in its
    // place.
    adapter->connector.adapterWillPresentInterstitial(adapter);
    EXPECT_EQ(asked(), (Strings{"interstitial deliver", "present deliver"}));
    EXPECT_EQ(recorder.events, (Strings{"received", "willPresent"}));
    // Ends the glue as well; `glue` must not be used after this.
    interstitial.reset();
}

// The application may let the banner go while it hears of the ad.
TEST_F(AdkMToAdkGlueTest, TheBannerMayGoWhileTheApplicationHears)
{
    class Releasing : public AdkBannerViewDelegate {
    public:
        // Resets the fixture's own pointer in the middle of the callback, while the glue is still
        // passing the ad on.
        void adViewDidReceiveAd(AdkBannerView&) override { owner->reset(); }
        std::shared_ptr<AdkBannerView>* owner = nullptr;
    } releasing;
    releasing.owner = &banner;
    banner->setDelegate(&releasing);
    // "silent" makes the ad arrive from the adapter's later call, after request() has returned,
    // and not from inside it.
    request(Banner, networks({"silent"}));
    FakeAdapter::forPublisher("silent")->deliverBanner();
    EXPECT_FALSE(banner);
    // Gives objects held over for the callback a loop pass to go away before the adapters are
    // counted.
    os::RunLoop::main()->runFor(0);
    EXPECT_TRUE(FakeAdapter::live().empty());
}

}
