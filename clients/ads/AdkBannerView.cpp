/*
 * Keeps a banner's frame and its ad size in step and hands loading to the load logic held in
 * m_private. A size change from outside goes from boundsSizeDidChange through followViewSize to
 * setAdSize, while setAdSize resizes the view itself with m_sizingView set so that its own change
 * does not come back. Either way a new ad type ends in m_private->setAdType. The delegate manager
 * is given the banner as a shared pointer, which can be had only once a shared_ptr owns the
 * banner.
 */
#include "clients/ads/AdkBannerView.h"

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkWebView.h"

namespace {

void logInvalidSize(const AdkAdSize& size)
{
    AdkMacros::pubLog("Unable to set adSize property with " + adSizeDescription(size) +
        ". Please use one of the standard ad sizes or create a custom ad size using AdkAdSizeFromCGSize.");
}

bool sizeMatches(const os::Size& viewSize, const AdkCGSize& adPoints)
{
    return viewSize.width == adPoints.width && viewSize.height == adPoints.height;
}

}

AdkBannerView::AdkBannerView(os::Rect frame)
    : AdkBannerView(frame, [](AdkBannerView& view) { return std::make_shared<AdkObjectPrivate>(view); })
{
}

AdkBannerView::AdkBannerView(os::Rect frame, const PrivateFactory& makePrivate)
    : os::View(frame)
{
    m_private = makePrivate(*this);
    // Must follow the creation of m_private, to which setAdSize passes the ad type. A zero frame
    // already matches the unset size, so no ad type is set.
    followViewSize();
}

AdkBannerView::~AdkBannerView()
{
    m_private->cancelPendingAndFutureActions();
}

void AdkBannerView::setAdUnitID(std::string adUnitID)
{
    m_adUnitID = adUnitID;
    m_private->setAdUnitID(std::move(adUnitID));
}

void AdkBannerView::setDelegate(AdkBannerViewDelegate* delegate)
{
    m_delegate = delegate;
    AdkDelegateManager& manager = *m_private->delegateManager();
    manager.setBannerDelegate(delegate);
    manager.setAdView(std::static_pointer_cast<AdkBannerView>(weak_from_this().lock()));
}

std::shared_ptr<AdkDelegateManager> AdkBannerView::delegateManager() const
{
    return m_private->delegateManager();
}

void AdkBannerView::setRootViewController(os::ViewController* controller)
{
    m_rootViewController = controller;
    m_private->setRootViewController(controller);
}

AdkWebView* AdkBannerView::webView() const
{
    return m_private->webView();
}

bool AdkBannerView::hasAutoRefreshed() const
{
    return m_private->hasAutoRefreshed();
}

std::shared_ptr<os::View> AdkBannerView::mediatedAdView() const
{
    return m_private->mediatedAdView();
}

std::shared_ptr<AdkBannerView> AdkBannerView::withAdSize(const AdkAdSize& size, os::Point origin)
{
    if (!adSizeIsValid(size)) {
        logInvalidSize(size);
        return nullptr;
    }
    auto view = std::make_shared<AdkBannerView>();
    view->setAdSize(size);
    os::Rect frame = view->frame();
    view->setFrame({origin.x, origin.y, frame.width(), frame.height()});
    return view;
}

void AdkBannerView::loadRequest(const std::shared_ptr<AdkRequest>& request)
{
    // setDelegate may have run before a shared_ptr owned the banner and passed null, so the view
    // is set again here.
    if (auto self = std::static_pointer_cast<AdkBannerView>(weak_from_this().lock()))
        m_private->delegateManager()->setAdView(self);
    if (!m_rootViewController) {
        AdkMacros::pubLog(AdkObjectPrivate::MissingRootViewControllerLog);
        m_private->delegateManager()->didFailToReceiveAdWithError(
            AdkRequestError::errorWithCode(AdkRequestError::InvalidRequest, request.get()));
        return;
    }
    m_private->loadRequest(request);
}

AdkAdSize AdkBannerView::adSize() const
{
    if (!m_adType)
        return {};
    return m_adType->adSize();
}

AdkAdType AdkBannerView::adType() const
{
    return m_adType.value_or(AdkAdType::bannerAdTypeForSize({}));
}

void AdkBannerView::setAdSize(const AdkAdSize& size, bool reload)
{
    // Before the first ad type adSize() is all zero, so setting an all-zero size with no flags
    // ends here without the log line.
    if (adSizesEqual(size, adSize()))
        return;
    if (!adSizeIsValid(size)) {
        logInvalidSize(size);
        return;
    }
    AdkCGSize points = cgSizeForAdSize(size);
    os::Rect frame = this->frame();
    // Without this flag a smart banner's new 320 x 50 would be compared with the old ad size and
    // could be taken as kAdkAdSizeBanner, losing its flags.
    m_sizingView = true;
    os::View::setFrame({frame.x(), frame.y(), points.width, points.height});
    m_sizingView = false;
    m_adType = AdkAdType::bannerAdTypeForSize(size);
    m_private->setAdType(*m_adType, reload);
}

void AdkBannerView::setAlpha(double alpha)
{
    os::View::setAlpha(alpha == 0 ? 0.0 : 1.0);
}

// The ad page fills the banner.
void AdkBannerView::boundsSizeDidChange()
{
    if (!m_sizingView)
        followViewSize();
    if (AdkWebView* page = webView())
        page->setFrame(bounds());
}

void AdkBannerView::followViewSize()
{
    os::Size size = bounds().size;
    // Comparing points rather than ad sizes keeps a smart banner smart while the view still has
    // the points it gives.
    if (sizeMatches(size, cgSizeForAdSize(adSize())))
        return;
    setAdSize(adSizeFromCGSize(static_cast<float>(size.width), static_cast<float>(size.height)));
}
