/*
 * Creates a banner view whose base class gets its load logic from the factory passed here.
 */
#include "clients/ads/AdkSearchBannerView.h"

#include "clients/ads/AdkSearchObjectPrivate.h"

AdkSearchBannerView::AdkSearchBannerView(os::Rect frame)
    : AdkBannerView(frame, [](AdkBannerView& view) { return std::make_shared<AdkSearchObjectPrivate>(view); })
{
}
