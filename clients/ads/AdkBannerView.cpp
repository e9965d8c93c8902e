#include "clients/ads/AdkBannerView.h"

#include "os/core/RunLoop.h"

void AdkBannerView::loadRequest(const std::shared_ptr<AdkRequest>& request)
{
    if (!request)
        return;
    std::weak_ptr<os::View> weak = weak_from_this();
    os::RunLoop::main()->perform([weak] {
        auto view = std::static_pointer_cast<AdkBannerView>(weak.lock());
        if (!view || !view->m_delegate)
            return;
        view->m_delegate->adViewDidFailToReceiveAdWithError(
            *view, os::Error::withMessage(std::string(ErrorDomain), NoAdNetwork, "no ad network in this version"));
    });
}
