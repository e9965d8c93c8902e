/*
 * Builds a house button with an ad banner over it at the foot of the root view, and raises the
 * pair or lets it go as the ads flag says. The ad view starts hidden, so the button shows until an
 * ad arrives; the delegate callbacks then show or hide the ad over it.
 */
#include "app/shell/RootBanner.h"

#include "app/kit/sibling_links.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/data/Localization.h"

RootBanner::RootBanner(os::ViewController& root)
    : m_root(root)
{
}

RootBanner::~RootBanner()
{
    // The ad view is shared and can outlive this part, whose address it was given as its delegate.
    if (m_adView)
        m_adView->setDelegate(nullptr);
}

void RootBanner::initview()
{
    if (!adsEnabled) {
        m_adBase.reset();
        m_adView.reset();
        return;
    }
    m_adBase = std::make_shared<os::View>(os::Rect{0, screenHeight - kBannerHeight, 320, kBannerHeight});
    const std::string bannerName = os::localizedString("banner image");
    os::logDebug("banner file name = %s", bannerName.c_str());
    m_adApps = std::make_shared<os::Button>(os::Rect{0, 0, 320, kBannerHeight});
    m_adApps->setImage(os::Image::named(bannerName), os::ControlState::Normal);
    m_adApps->setEnabled(true);
    m_adApps->addAction([this] { adAppsPressed(); }, os::ControlEvent::TouchUpInside);
    m_adBase->addSubview(m_adApps);
    m_adView = std::make_shared<AdkBannerView>();
    m_adView->setFrame({0, 0, 320, kBannerHeight});
    m_adView->setAdUnitID(std::string(kAdUnitID));
    m_adView->setDelegate(this);
    m_adView->setRootViewController(&m_root);
    m_adBase->addSubview(m_adView);
    m_root.view()->addSubview(m_adBase);
    // Hidden before the request goes out, so that an answer, however soon it comes, has the last
    // word.
    m_adView->setHidden(true);
    m_adView->loadRequest(AdkRequest::request());
}

void RootBanner::bannerStep()
{
    if (adsEnabled) {
        bringBannerToFront();
        return;
    }
    if (m_adBase) {
        m_adBase->removeFromSuperview();
        m_adBase.reset();
    }
}

void RootBanner::bringBannerToFront()
{
    // Raised only as a direct child of the root view: before initview there is no base, and a
    // removed one has another superview or none.
    if (m_adBase && m_adBase->superview() == m_root.view().get())
        m_root.view()->bringSubviewToFront(m_adBase.get());
}

void RootBanner::adAppsPressed()
{
    os::logDebug("ad apps pressed");
    app::SiblingApps::openURL(app::kRuskwellStorePage);
}

void RootBanner::adViewDidReceiveAd(AdkBannerView& view)
{
    view.setHidden(false);
}

void RootBanner::adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error&)
{
    os::log("Failed to receive banner ad.");
    view.setHidden(true);
}
