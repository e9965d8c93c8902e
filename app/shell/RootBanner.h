#pragma once

// The root's banner: a base at the bottom of the root view with the
// sibling's banner button (the house promotion) and the ad banner over it.
// Built only while the ads flag is set, which only the developer switch
// sets; with the flag clear there is no base, no banner and no ad request.
// The screens leave it its own space (screenAreaHeight). Main thread.
//
// A part the root controller holds (ZuTViewController.h lists them); the
// ad banner's delegate.

#include "clients/ads/AdkBannerView.h"

#include "os/ui/Button.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <string_view>

class RootBanner : public AdkBannerViewDelegate {
public:
    static constexpr std::string_view kAdUnitID = "a19c4e07b2d5f68";

    // `root` is the root view controller that holds the part.
    explicit RootBanner(os::ViewController& root);
    ~RootBanner() override;
    RootBanner(const RootBanner&) = delete;
    RootBanner& operator=(const RootBanner&) = delete;

    const std::shared_ptr<os::View>& adBase() const { return m_adBase; }
    const std::shared_ptr<AdkBannerView>& adView() const { return m_adView; }

    void adViewDidReceiveAd(AdkBannerView& view) override;
    void adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error& error) override;

    // Builds the banner into the loaded root view while the ads flag is
    // set; clears it otherwise.
    void initview();
    // After a screen is shown: the base to the front while the flag is set,
    // else the base is let go.
    void bannerStep();
    // The base to the front when it is on the root view.
    void bringBannerToFront();

private:
    void adAppsPressed();

    os::ViewController& m_root;
    std::shared_ptr<os::View> m_adBase;
    std::shared_ptr<os::Button> m_adApps;
    std::shared_ptr<AdkBannerView> m_adView;
};
