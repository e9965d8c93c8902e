#include "clients/ads/AdkInterstitialAppController.h"

#include "clients/ads/AdkInterstitial.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkStatistics.h"

#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/ui/Application.h"
#include "os/ui/ImageView.h"
#include "os/ui/Window.h"

std::shared_ptr<AdkInterstitialAppController> AdkInterstitialAppController::initWithWindow(
    os::Window& window, std::shared_ptr<os::Image> image, int timeout, std::shared_ptr<AdkInterstitial> interstitial)
{
    std::shared_ptr<AdkInterstitialAppController> controller(
        new AdkInterstitialAppController(window, std::move(interstitial)));
    controller->cover(std::move(image), timeout);
    return controller;
}

AdkInterstitialAppController::AdkInterstitialAppController(
    os::Window& window, std::shared_ptr<AdkInterstitial> interstitial)
    : m_interstitial(std::move(interstitial))
    , m_window(&window)
{
}

AdkInterstitialAppController::~AdkInterstitialAppController()
{
    invalidateTimer();
    removeSelfAsDelegate();
    if (m_imageView)
        m_imageView->removeFromSuperview();
}

void AdkInterstitialAppController::loadView()
{
    setView(std::make_shared<os::View>(os::Rect{0, 0, m_window->bounds().width(), m_window->bounds().height()}));
}

void AdkInterstitialAppController::cover(std::shared_ptr<os::Image> image, int timeout)
{
    m_selfHold = std::static_pointer_cast<AdkInterstitialAppController>(shared_from_this());
    // The status bar is the window's own, kept above everything; only the
    // application's views are taken off.
    for (const auto& view : m_window->subviews()) {
        if (view.get() != &m_window->statusBar())
            m_storedUserViews.push_back(view);
    }
    for (const auto& view : m_storedUserViews)
        view->removeFromSuperview();
    if (auto* application = os::Application::current()) {
        m_hideStatusBar = application->isStatusBarHidden();
        application->setStatusBarHidden(true);
    }
    std::weak_ptr<AdkInterstitialAppController> weak = m_selfHold;
    m_timeout = os::Timer::scheduled(timeout, false, [weak](os::Timer&) {
        if (auto self = weak.lock())
            self->timeout();
    });
    const auto& root = view();
    m_window->addSubview(root);
    m_imageView = std::make_shared<os::ImageView>(root->bounds());
    m_imageView->setImage(std::move(image));
    root->addSubview(m_imageView);
}

void AdkInterstitialAppController::interstitialDidReceiveAd(AdkInterstitial* interstitial)
{
    (void)interstitial;
    invalidateTimer();
    m_interstitial->presentFromRootViewController(this);
}

void AdkInterstitialAppController::interstitialDidFailToReceiveAdWithError(
    AdkInterstitial* interstitial, const os::Error& error)
{
    (void)interstitial;
    auto keepAlive = shared_from_this();
    invalidateTimer();
    if (error.code == AdkRequestError::NoFill)
        AdkStatistics::sharedStatistics().setAppOpenInterstitialNoFill();
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

// The application's views are back under the ad before it goes.
void AdkInterstitialAppController::interstitialWillDismissScreen(AdkInterstitial* interstitial)
{
    (void)interstitial;
    auto keepAlive = shared_from_this();
    removeSelfAsDelegate();
    restoreWindowAndRelease();
}

void AdkInterstitialAppController::timeout()
{
    auto keepAlive = shared_from_this();
    invalidateTimer();
    AdkStatistics::sharedStatistics().setAppOpenInterstitialTimeOut();
    AdkMacros::pubLog(TimedOutLog);
    interstitialWillDismissScreen(m_interstitial.get());
    m_interstitial->sendInterstitialError(
        AdkRequestError::errorWithCode(AdkRequestError::Timeout, m_interstitial->request().get()));
    m_interstitial->cancel();
}

void AdkInterstitialAppController::invalidateTimer()
{
    if (!m_timeout)
        return;
    m_timeout->invalidate();
    m_timeout.reset();
}

void AdkInterstitialAppController::removeSelfAsDelegate()
{
    std::shared_ptr<AdkDelegateManager> manager = m_interstitial->delegateManager();
    if (manager->sdkInterstitialDelegate() == this)
        manager->setSdkInterstitialDelegate(nullptr);
}

// Each road gives the window back once. The kept views go back in their
// order beneath whatever the window shows now (the ad on its way out), and
// the cover itself leaves, so nothing of it takes the application's touches.
void AdkInterstitialAppController::restoreWindowAndRelease()
{
    if (!m_selfHold)
        return;
    if (auto* application = os::Application::current())
        application->setStatusBarHidden(m_hideStatusBar);
    m_imageView->removeFromSuperview();
    view()->removeFromSuperview();
    for (size_t index = 0; index < m_storedUserViews.size(); ++index)
        m_window->insertSubview(m_storedUserViews[index], index);
    m_storedUserViews.clear();
    // The hold ends after the current event: the ad screen that is about to
    // go is dismissed through this controller, which presented it.
    os::RunLoop::main()->perform([hold = std::move(m_selfHold)] {});
}
