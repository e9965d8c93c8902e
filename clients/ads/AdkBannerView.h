#pragma once

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkAdType.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestTarget.h"

#include "os/core/Error.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AdkBannerView;
class AdkDelegateManager;
class AdkObjectPrivate;
class AdkWebView;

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

// A banner advertisement of one ad size. Its load logic (the core script,
// the ad response, the ad page in the banner's web view, mediation, the
// reloads) is AdkObjectPrivate's; the delegate hears of each load's outcome.
// Make it with std::make_shared.
//
// The view's size and its ad size follow each other: a new frame or bounds
// size becomes the ad size (adSizeFromCGSize), and a new ad size gives the
// view its size in points. Size changes made through os::View's setters (an
// os::View reference) are followed too; the opacity rule of setAlpha holds
// for calls on the banner's own type.
class AdkBannerView : public os::View, public AdkRequestTarget {
public:
    // A frame whose size differs from the ad size's points (none at first:
    // zero) sets the ad size of that size, so a 320 x 50 frame gives
    // kAdkAdSizeBanner.
    explicit AdkBannerView(os::Rect frame = {});
    // Cancels every load for good.
    ~AdkBannerView() override;
    // A banner of `size` at the origin, or null (and the developer log line
    // "Unable to set adSize property with ...") for an invalid size.
    static std::shared_ptr<AdkBannerView> withAdSize(const AdkAdSize& size, os::Point origin = {});

    std::string adUnitID() const override { return m_adUnitID; }
    void setAdUnitID(std::string adUnitID);
    AdkBannerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkBannerViewDelegate* delegate);
    // Delivers the banner's ad events to its delegates.
    std::shared_ptr<AdkDelegateManager> delegateManager() const;
    // The controller that presents the ad's pages (not owned).
    os::ViewController* rootViewController() const { return m_rootViewController; }
    void setRootViewController(os::ViewController* controller);
    // The load logic.
    AdkObjectPrivate& objectPrivate() const { return *m_private; }
    AdkWebView* webView() const;
    bool hasAutoRefreshed() const;
    // While a mediated network's ad shows, its view (the load logic's).
    std::shared_ptr<os::View> mediatedAdView() const;

    // Without a root view controller the delegate hears of code 0 at once
    // (and the developer log of the missing property); otherwise the load
    // starts when the load logic accepts it. Null loads an empty request.
    void loadRequest(const std::shared_ptr<AdkRequest>& request);

    // The ad type's size; all zero before the banner has one.
    AdkAdSize adSize() const;
    void setAdSize(const AdkAdSize& size) { setAdSize(size, true); }
    // Nothing for the current size. An invalid size logs "Unable to set
    // adSize property with ..." and changes nothing. Otherwise the view keeps
    // its origin and takes the size's points, the banner's ad type becomes a
    // banner of `size`, and with `reload` a load in progress is cancelled
    // and the last request loaded again.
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
    // A banner whose load logic `makePrivate` makes (a kind of banner's own).
    using PrivateFactory = std::function<std::shared_ptr<AdkObjectPrivate>(AdkBannerView&)>;
    AdkBannerView(os::Rect frame, const PrivateFactory& makePrivate);

    void boundsSizeDidChange() override;

private:
    void followViewSize();

    std::string m_adUnitID;
    AdkBannerViewDelegate* m_delegate = nullptr;
    os::ViewController* m_rootViewController = nullptr;
    std::shared_ptr<AdkObjectPrivate> m_private;
    std::optional<AdkAdType> m_adType;
    // Set while setAdSize gives the view its size, so that change is not
    // taken back as a new ad size.
    bool m_sizingView = false;
};
