// The coin view (the balance, and the way to the coin store while the store
// can sell), in the top bar of the screen or of the open picker, and the
// coin store, which slides in from the right with the screen and covers it
// until its back button.

#include "display/DisplayCoins.h"

#include "display/display_geometry.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"
#include "os/core/log.h"

using namespace display::geometry;

namespace {

constexpr double kStoreSlideDuration = 0.3;

} // namespace

DisplayCoins::DisplayCoins(os::ViewController& screen, ZuTCommonParts* commonParts,
    std::function<std::function<void()>(std::function<void()>)> whileAlive)
    : m_screen(screen)
    , m_commonParts(commonParts)
    , m_whileAlive(std::move(whileAlive))
{
}

DisplayCoins::~DisplayCoins()
{
    if (m_getCoinsVC)
        m_getCoinsVC->setDelegate(nullptr);
}

os::LayoutItem DisplayCoins::layoutItem(std::function<void()> addPressed)
{
    return m_coinView.layoutItem(coinsBaseMainFrame(), std::move(addPressed));
}

void DisplayCoins::setCoinsAmount()
{
    m_coinView.showAmount(app::Wallet::getCoinsAmount());
}

void DisplayCoins::setCoinsBaseVisibility()
{
    os::logDebug("%d %d %d", int(iapEnabled), int(productsResponseReceived), int(productsAvailable));
    m_coinView.showStoreButton(iapEnabled && productsResponseReceived && productsAvailable);
}

void DisplayCoins::screenIn()
{
    m_screen.view()->setFrame({0, 0, kScreenWidth, kScreenHeight});
}

void DisplayCoins::displayCoinsView()
{
    // One store at a time: a second press while it slides in does nothing.
    if (m_getCoinsVC)
        return;
    m_getCoinsVC = std::make_shared<ZuTGetCoinViewController>(m_commonParts);
    m_getCoinsVC->setDelegate(this);
    const auto& store = m_getCoinsVC->view();
    m_screen.view()->addSubview(store);
    store->setFrame({kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kStoreSlideDuration);
    os::View::setAnimationDidStop(m_whileAlive([this] { displayCoinsViewNext(); }));
    m_screen.view()->setFrame({-kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::commitAnimations();
}

void DisplayCoins::displayCoinsViewNext()
{
    screenIn();
    if (m_getCoinsVC)
        m_getCoinsVC->view()->setFrame({0, 0, kScreenWidth, screenHeight});
}

void DisplayCoins::closeStore()
{
    if (!m_getCoinsVC)
        return;
    m_screen.view()->setFrame({-kScreenWidth, 0, kScreenWidth, screenHeight});
    m_getCoinsVC->view()->setFrame({kScreenWidth, 0, kScreenWidth, screenHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kStoreSlideDuration);
    os::View::setAnimationDidStop(m_whileAlive([this] { coinViewCloseNext(); }));
    screenIn();
    os::View::commitAnimations();
}

void DisplayCoins::coinViewCloseNext()
{
    if (m_getCoinsVC) {
        m_getCoinsVC->view()->removeFromSuperview();
        m_getCoinsVC->setDelegate(nullptr);
        m_getCoinsVC.reset();
    }
    // Coins bought in the store show at once.
    setCoinsAmount();
}
