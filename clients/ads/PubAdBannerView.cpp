/*
 * Passes the app-event delegate through to the delegate manager, which holds it, and resizes the
 * banner when an announced size equals one of the valid sizes. An empty list therefore ignores
 * every announcement.
 */
#include "clients/ads/PubAdBannerView.h"

#include "clients/ads/AdkDelegateManager.h"

#include <algorithm>

AdkAppEventDelegate* PubAdBannerView::appEventDelegate() const
{
    return delegateManager()->appEventDelegate();
}

void PubAdBannerView::setAppEventDelegate(AdkAppEventDelegate* delegate)
{
    delegateManager()->setAppEventDelegate(delegate);
}

void PubAdBannerView::adResponseAnnouncedSize(const AdkAdSize& size)
{
    bool valid = std::any_of(m_validAdSizes.begin(), m_validAdSizes.end(),
        [&](const AdkAdSize& candidate) { return adSizesEqual(candidate, size); });
    if (!valid)
        return;
    // The delegate is told before setAdSize runs.
    if (m_adSizeDelegate)
        m_adSizeDelegate->willChangeAdSizeTo(*this, size);
    setAdSize(size, false);
}
