#pragma once

#include "clients/ads/AdkBannerView.h"

#include <optional>
#include <vector>

class AdkAppEventDelegate;
class PubAdBannerView;

// Told before the server resizes a banner.
class AdkAdSizeDelegate {
public:
    virtual ~AdkAdSizeDelegate() = default;
    virtual void willChangeAdSizeTo(PubAdBannerView& view, const AdkAdSize& size)
    {
        (void)view;
        (void)size;
    }
};

// A banner that also lists the sizes it accepts: the request asks for all of
// them, and a response that announces one of them resizes the banner.
class PubAdBannerView : public AdkBannerView {
public:
    using AdkBannerView::AdkBannerView;

    // Not owned.
    AdkAdSizeDelegate* adSizeDelegate() const { return m_adSizeDelegate; }
    void setAdSizeDelegate(AdkAdSizeDelegate* delegate) { m_adSizeDelegate = delegate; }
    // The delegate manager's (not owned).
    AdkAppEventDelegate* appEventDelegate() const;
    void setAppEventDelegate(AdkAppEventDelegate* delegate);

    void setValidAdSizes(std::vector<AdkAdSize> sizes) { m_validAdSizes = std::move(sizes); }
    std::optional<std::vector<AdkAdSize>> validAdSizes() const override { return m_validAdSizes; }

    // When the valid sizes hold `size`: the size delegate hears of it, then
    // the banner takes the size without loading again.
    void adResponseAnnouncedSize(const AdkAdSize& size) override;

private:
    AdkAdSizeDelegate* m_adSizeDelegate = nullptr;
    std::vector<AdkAdSize> m_validAdSizes;
};
