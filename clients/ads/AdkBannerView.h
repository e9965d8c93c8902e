#pragma once

#include "clients/ads/AdkRequest.h"

#include "os/core/Error.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <string>

class AdkBannerView;

class AdkBannerViewDelegate {
public:
    virtual ~AdkBannerViewDelegate() = default;
    // A banner arrived and shows in the view.
    virtual void adViewDidReceiveAd(AdkBannerView& view) { (void)view; }
    // No banner came for the request.
    virtual void adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error& error)
    {
        (void)view;
        (void)error;
    }
    // A full-screen page of the ad is about to cover the application.
    virtual void adViewWillPresentScreen(AdkBannerView& view) { (void)view; }
    // That page is about to go, and is gone.
    virtual void adViewWillDismissScreen(AdkBannerView& view) { (void)view; }
    virtual void adViewDidDismissScreen(AdkBannerView& view) { (void)view; }
    // The ad sends the user to another application.
    virtual void adViewWillLeaveApplication(AdkBannerView& view) { (void)view; }
};

// A 320 x 50 banner advertisement. The ad network's client (requests, ad
// pages, mediation) is not part of this version: a loaded request always
// ends, on the next pass of the main run loop, in
// adViewDidFailToReceiveAdWithError with the error domain "Adk", code 1.
// The application sets a banner up only while its ads flag is set, which
// nothing in it does.
class AdkBannerView : public os::View {
public:
    static constexpr std::string_view ErrorDomain = "Adk";
    static constexpr int64_t NoAdNetwork = 1;

    std::string adUnitID() const { return m_adUnitID; }
    void setAdUnitID(std::string adUnitID) { m_adUnitID = std::move(adUnitID); }
    AdkBannerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkBannerViewDelegate* delegate) { m_delegate = delegate; }
    // The controller that would present the ad's pages (not owned).
    os::ViewController* rootViewController() const { return m_rootViewController; }
    void setRootViewController(os::ViewController* controller) { m_rootViewController = controller; }

    void loadRequest(const std::shared_ptr<AdkRequest>& request);

private:
    std::string m_adUnitID;
    AdkBannerViewDelegate* m_delegate = nullptr;
    os::ViewController* m_rootViewController = nullptr;
};
