#pragma once

#include "clients/ads/AdkMediationGlue.h"
#include "clients/ads/mediation/AdkMAdManager.h"
#include "clients/ads/mediation/AdkMConfig.h"
#include "clients/ads/mediation/AdkMDelegate.h"

#include <memory>

class AdkObjectPrivate;

// The link between one ad object and mediation: it reads the mediation
// response into a configuration, checks that the configured ad type fits
// the type asked for, runs the mediation manager it owns, and, as the
// manager's delegate, turns the manager's results into the ad object's
// states (6 shown, 7 failed) and its delegate manager's messages. Adapters'
// targeting questions are answered from the ad object's request. The ad
// object owns the glue. Main thread.
class AdkMToAdkGlue : public AdkMediationGlue, public AdkMDelegate {
public:
    // Every ad object made from now on makes one of these for itself, and
    // the client's own adapters are registered.
    static void install();

    explicit AdkMToAdkGlue(AdkObjectPrivate& adkObject);
    // Detaches from the manager and drops its scheduled work.
    ~AdkMToAdkGlue() override;
    AdkMToAdkGlue(const AdkMToAdkGlue&) = delete;
    AdkMToAdkGlue& operator=(const AdkMToAdkGlue&) = delete;

    // Reads the configuration (its error is returned, nothing is asked),
    // then requestAdWithType.
    Start requestAd(const AdkAdType& type, const std::string& adUnitID, const os::Dictionary& config) override;
    // Keeps the configuration and, when the configured ad type fits `type`,
    // starts the manager. A run cancelled earlier is attached again.
    void requestAdWithType(const AdkAdType& type, std::shared_ptr<const AdkMConfig> config);
    // False when the ad object's type or `type` is an interstitial, else
    // whether the network on show takes the new size.
    bool changeAdTypeTo(const AdkAdType& type) override;
    // Only for an interstitial ad object: the manager presents.
    void presentInterstitialFromRootViewController(os::ViewController* controller) override;
    // Nothing the manager is running reaches the ad object any more.
    void cancel() override;
    // The interstitial object a network delivered last (null for none).
    const AdkMInterstitialObject& mediatedInterstitial() const { return m_mediatedInterstitial; }

    // Whether a banner or interstitial of `requested` may be asked of a
    // configuration for `configured`. A failure goes to the ad object as
    // error 10 with the reason as message; a banner size that differs from
    // the configured standard size passes with a warning in the public log.
    bool checkConfiguredAdType(const AdkAdType& requested, const AdkAdType& configured);

    AdkObjectPrivate& adkObject() const { return m_adkObject; }
    const std::shared_ptr<const AdkMConfig>& adkmConfig() const { return m_adkmConfig; }
    AdkMAdManager& mediationManager() { return m_mediationManager; }

    // AdkMDelegate
    os::ViewController* viewControllerForPresentingModalView() override;
    void adkmDidReceiveAd(const std::shared_ptr<os::View>& view) override;
    void adkmDidReceiveInterstitial(const AdkMInterstitialObject& interstitial) override;
    void adkmDidFailToReceiveAdWithError(const os::Error& error) override;
    void adkmWillPresentFullScreenModal() override;
    void adkmWillDismissFullScreenModal() override;
    void adkmDidDismissFullScreenModal() override;
    void adkmWillPresentInterstitial() override;
    void adkmWillDismissInterstitial() override;
    void adkmDidDismissInterstitial() override;
    void adkmWillLeaveApplication() override;
    bool adkmTestMode() override;
    std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view className) override;
    int32_t userGender() override;
    std::optional<os::Date> userBirthday() override;
    std::optional<AdkLocation> userLocation() override;
    std::vector<std::string> userKeywords() override;

private:
    // The ad object, kept alive while the application hears of an event:
    // its delegate may let the ad go meanwhile.
    std::shared_ptr<AdkObjectPrivate> keepAdObject() const;
    void failAdType(std::string message);

    AdkObjectPrivate& m_adkObject;
    std::shared_ptr<const AdkMConfig> m_adkmConfig;
    AdkMAdManager m_mediationManager;
    AdkMInterstitialObject m_mediatedInterstitial;
};
