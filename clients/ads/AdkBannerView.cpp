#include "clients/ads/AdkBannerView.h"

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMacros.h"

#include "os/core/RunLoop.h"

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
    : os::View(frame)
    , m_delegateManager(std::make_shared<AdkDelegateManager>())
{
    followViewSize();
}

void AdkBannerView::setDelegate(AdkBannerViewDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateManager->setBannerDelegate(delegate);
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
    if (!request)
        return;
    m_request = request;
    auto self = std::static_pointer_cast<AdkBannerView>(shared_from_this());
    m_delegateManager->setAdView(self);
    std::weak_ptr<AdkBannerView> weak = self;
    os::RunLoop::main()->perform([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        view->m_delegateManager->didFailToReceiveAdWithError(
            os::Error::withMessage(std::string(ErrorDomain), NoAdNetwork, "no ad network in this version"));
    });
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
    if (adSizesEqual(size, adSize()))
        return;
    if (!adSizeIsValid(size)) {
        logInvalidSize(size);
        return;
    }
    AdkCGSize points = cgSizeForAdSize(size);
    os::Rect frame = this->frame();
    m_sizingView = true;
    os::View::setFrame({frame.x(), frame.y(), points.width, points.height});
    m_sizingView = false;
    m_adType = AdkAdType::bannerAdTypeForSize(size);
    if (reload && m_request)
        loadRequest(m_request);
}

void AdkBannerView::setAlpha(double alpha)
{
    os::View::setAlpha(alpha == 0 ? 0.0 : 1.0);
}

void AdkBannerView::boundsSizeDidChange()
{
    if (!m_sizingView)
        followViewSize();
}

void AdkBannerView::followViewSize()
{
    os::Size size = bounds().size;
    if (sizeMatches(size, cgSizeForAdSize(adSize())))
        return;
    setAdSize(adSizeFromCGSize(static_cast<float>(size.width), static_cast<float>(size.height)));
}
