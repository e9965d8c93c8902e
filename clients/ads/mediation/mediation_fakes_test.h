#pragma once

// Fakes for the mediation tests: an adapter registered as "Fake" whose
// behaviour follows its network's publisher id, and a delegate that writes
// down what reaches it.

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkAdType.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMAdNetworkConnector.h"
#include "clients/ads/mediation/AdkMDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mediation_test {

// The banner ad type of the standard banner size.
inline const AdkAdType Banner = AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner);

// Publisher ids: "fail1" fails at once with the ad client's no-fill error,
// "fail" with another error, "deliver" delivers a banner or interstitial at
// once; anything else waits for the test.
class FakeAdapter : public AdkMAdNetworkAdapter {
public:
    explicit FakeAdapter(AdkMAdNetworkConnector& connector);
    ~FakeAdapter() override;

    // The adapters alive, oldest first, and every request made ("banner
    // <pubid>", "interstitial <pubid>", "stop <pubid>", ...).
    static std::vector<FakeAdapter*>& live();
    static std::vector<std::string>& requests();
    // The adapter made last for a publisher id; null when none is alive.
    static FakeAdapter* forPublisher(const std::string& pubId);
    static void registerFake();
    static void unregisterFake();

    void getBannerWithSize(const AdkAdSize& size) override;
    void getInterstitial() override;
    void stopBeingDelegate() override;
    bool isBannerAnimationOK(int32_t animationType) override;
    void presentInterstitialFromRootViewController(os::ViewController* controller) override;
    bool changeAdSizeTo(const AdkAdSize& size) override;

    void deliverBanner();
    void deliverInterstitial();
    void fail(const os::Error& error);

    AdkMAdNetworkConnector& connector;
    std::string pubId;
    bool interstitial = false;
};

class RecordingDelegate : public AdkMDelegate {
public:
    os::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
    void adkmDidReceiveAd(const std::shared_ptr<os::View>&) override { events.push_back("ad"); }
    void adkmDidReceiveInterstitial(const AdkMInterstitialObject&) override { events.push_back("interstitial"); }
    void adkmDidFailToReceiveAdWithError(const os::Error& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
    }
    void adkmWillPresentFullScreenModal() override { events.push_back("willPresentModal"); }
    void adkmWillDismissFullScreenModal() override { events.push_back("willDismissModal"); }
    void adkmDidDismissFullScreenModal() override { events.push_back("didDismissModal"); }
    void adkmWillPresentInterstitial() override { events.push_back("willPresentInterstitial"); }
    void adkmWillDismissInterstitial() override { events.push_back("willDismissInterstitial"); }
    void adkmDidDismissInterstitial() override { events.push_back("didDismissInterstitial"); }
    void adkmWillLeaveApplication() override { events.push_back("willLeave"); }
    bool adkmTestMode() override { return true; }
    std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view) override { return nullptr; }
    int32_t userGender() override { return 2; }
    std::optional<os::Date> userBirthday() override { return std::nullopt; }
    std::optional<AdkLocation> userLocation() override { return location; }
    std::vector<std::string> userKeywords() override { return {}; }

    std::vector<std::string> events;
    std::optional<AdkLocation> location;
};

}
