#pragma once

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkAdType.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestTarget.h"

#include "os/core/Error.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class AdkBannerView;
class AdkDelegateManager;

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

// A banner advertisement of one ad size. The ad network's client (requests,
// ad pages, mediation) is not part of this version: a loaded request always
// ends, on the next pass of the main run loop, in
// adViewDidFailToReceiveAdWithError with the error domain "Adk", code 1.
// The application sets a banner up only while its ads flag is set, which
// nothing in it does.
//
// The view's size and its ad size follow each other: a new frame or bounds
// size becomes the ad size (adSizeFromCGSize), and a new ad size gives the
// view its size in points. Size changes made through os::View's setters (an
// os::View reference) are followed too; the opacity rule of setAlpha holds
// for calls on the banner's own type.
class AdkBannerView : public os::View, public AdkRequestTarget {
public:
    static constexpr std::string_view ErrorDomain = "Adk";
    static constexpr int64_t NoAdNetwork = 1;

    // A frame whose size differs from the ad size's points (none at first:
    // zero) sets the ad size of that size, so a 320 x 50 frame gives
    // kAdkAdSizeBanner.
    explicit AdkBannerView(os::Rect frame = {});
    // A banner of `size` at the origin, or null (and the developer log line
    // "Unable to set adSize property with ...") for an invalid size.
    static std::shared_ptr<AdkBannerView> withAdSize(const AdkAdSize& size, os::Point origin = {});

    std::string adUnitID() const override { return m_adUnitID; }
    void setAdUnitID(std::string adUnitID) { m_adUnitID = std::move(adUnitID); }
    AdkBannerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkBannerViewDelegate* delegate);
    // Delivers the banner's ad events to its delegates.
    const std::shared_ptr<AdkDelegateManager>& delegateManager() const { return m_delegateManager; }
    // The controller that would present the ad's pages (not owned).
    os::ViewController* rootViewController() const { return m_rootViewController; }
    void setRootViewController(os::ViewController* controller) { m_rootViewController = controller; }

    void loadRequest(const std::shared_ptr<AdkRequest>& request);

    // The ad type's size; all zero before the banner has one.
    AdkAdSize adSize() const;
    void setAdSize(const AdkAdSize& size) { setAdSize(size, true); }
    // Nothing for the current size. An invalid size logs "Unable to set
    // adSize property with ..." and changes nothing. Otherwise the view keeps
    // its origin and takes the size's points, the banner's ad type becomes a
    // banner of `size`, and with `reload` a loaded request is loaded again.
    void setAdSize(const AdkAdSize& size, bool reload);
    // Any alpha but 0 shows the banner fully opaque.
    void setAlpha(double alpha);

    // A response announced `size` for this banner. A plain banner is never
    // resized by the server.
    virtual void adResponseAnnouncedSize(const AdkAdSize& size) { (void)size; }

    // AdkRequestTarget
    AdkAdType adType() const override;
    os::Rect adFrame() const override { return frame(); }
    os::Rect adBounds() const override { return bounds(); }

protected:
    void boundsSizeDidChange() override;

private:
    void followViewSize();

    std::string m_adUnitID;
    AdkBannerViewDelegate* m_delegate = nullptr;
    os::ViewController* m_rootViewController = nullptr;
    std::shared_ptr<AdkDelegateManager> m_delegateManager;
    std::optional<AdkAdType> m_adType;
    std::shared_ptr<AdkRequest> m_request;
    // Set while setAdSize gives the view its size, so that change is not
    // taken back as a new ad size.
    bool m_sizingView = false;
};
