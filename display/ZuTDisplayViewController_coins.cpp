// The coin view (the balance, and the way to the coin store while the store
// can sell), in the top bar of the screen or of the open picker, and the
// coin store, which slides in from the right with the screen and covers it
// until its back button.

#include "display/ZuTDisplayViewController.h"

#include "app/state/ZuTCommonParts.h"
#include "os/core/log.h"

using namespace display::geometry;

namespace {

constexpr double kStoreSlideDuration = 0.3;

} // namespace

void ZuTDisplayViewController::setCoinsAmount()
{
    m_coinView.showAmount(ZuTCommonParts::getCoinsAmount());
}

void ZuTDisplayViewController::setCoinsBaseVisibility()
{
    os::log("%d %d %d", int(iapEnabled), int(productsResponseReceived), int(productsAvailable));
    m_coinView.showStoreButton(iapEnabled && productsResponseReceived && productsAvailable);
}

void ZuTDisplayViewController::addCoinButtonPressed()
{
    displayCoinsView();
}

void ZuTDisplayViewController::displayCoinsView()
{
    // One store at a time: a second press while it slides in does nothing.
    if (m_getCoinsVC || m_closing)
        return;
    m_getCoinsVC = std::make_shared<ZuTGetCoinViewController>(m_commonParts);
    m_getCoinsVC->setDelegate(this);
    const auto& store = m_getCoinsVC->view();
    view()->addSubview(store);
    store->setFrame({kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kStoreSlideDuration);
    os::View::setAnimationDidStop(whileAlive([this] { displayCoinsViewNext(); }));
    view()->setFrame({-kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::commitAnimations();
}

void ZuTDisplayViewController::displayCoinsViewNext()
{
    setIn();
    if (m_getCoinsVC)
        m_getCoinsVC->view()->setFrame({0, 0, kScreenWidth, screenHeight});
}

void ZuTDisplayViewController::ZuTGetCoinViewControllerClose()
{
    if (!m_getCoinsVC)
        return;
    view()->setFrame({-kScreenWidth, 0, kScreenWidth, screenHeight});
    m_getCoinsVC->view()->setFrame({kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kStoreSlideDuration);
    os::View::setAnimationDidStop(whileAlive([this] { coinViewCloseNext(); }));
    setIn();
    os::View::commitAnimations();
}

void ZuTDisplayViewController::coinViewCloseNext()
{
    if (m_getCoinsVC) {
        m_getCoinsVC->view()->removeFromSuperview();
        m_getCoinsVC->setDelegate(nullptr);
        m_getCoinsVC.reset();
    }
    // Coins bought in the store show at once.
    setCoinsAmount();
}
