/*
 * Builds and runs a screen that sells four coin packs. kPacks and m_packs share one index, so a
 * row's picture, product and buy handler are tied together by position. After loading, the store
 * work gets the screen's buttons and fills in each row's title and price. A tap goes through buy()
 * to the store work, which answers through onTransactionResult, and the balance label is then
 * redrawn from the global coinBalance.
 */
#include "app/screens/ZuTGetCoinViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

// The coin packs as the rows show them: the store's product, the pack's
// name and its picture.
struct CoinPack {
    const char* product;
    const char* label;
    const char* picture;
};

// Positions matter: buyButtonPressed2400() buys whatever stands at 0, buyButtonPressed5500()
// whatever stands at 1, so the order must match those names.
constexpr std::array<CoinPack, 4> kPacks{{
    {"2400coins", "2400 coins", "coins_2400.png"},
    {"5500coins", "5500 coins", "coins_5500.png"},
    {"12000coins", "12000 coins", "coins_12000.png"},
    {"32000coins", "32000 coins", "coins_32000.png"},
}};

} // namespace

ZuTGetCoinViewController::ZuTGetCoinViewController(ZuTCommonParts* commonParts)
    : m_store(*this, commonParts)
{
    // Only results 0 and 3 reread the balance. A failed purchase, reported as 2, leaves the label
    // as it is.
    m_store.onTransactionResult = [this](int result, const auto&) {
        if (result == 0 || result == 3)
            updateCoinsLabel();
    };
}

os::Layout ZuTGetCoinViewController::layout()
{
    return {
        m_topBar.row([this] { closeButtonPressed(); }),
        app::balanceRow(54, "icon_coin.png", os::localizedString("coins owned"), m_coinslabel, app::style::kGold),
        m_packs[0].row(100, kPacks[0].picture, [this] { buyButtonPressed2400(); }),
        m_packs[1].row(184, kPacks[1].picture, [this] { buyButtonPressed5500(); }),
        m_packs[2].row(268, kPacks[2].picture, [this] { buyButtonPressed12000(); }),
        m_packs[3].row(352, kPacks[3].picture, [this] { buyButtonPressed32000(); }),
    };
}

void ZuTGetCoinViewController::viewDidLoad()
{
    m_store.setButtons(
        {m_topBar.backButton, m_packs[0].buyButton, m_packs[1].buyButton, m_packs[2].buyButton, m_packs[3].buyButton});
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topBar.show(os::localizedString("purchase coins", ""));
    reloadNumbers();
    updateCoinsLabel();
}

void ZuTGetCoinViewController::reloadNumbers()
{
    for (size_t i = 0; i < m_packs.size(); ++i)
        m_store.showProduct(kPacks[i].product, *m_packs[i].title, *m_packs[i].buyButton);
}

void ZuTGetCoinViewController::updateCoinsLabel()
{
    m_coinslabel->setText(std::to_string(coinBalance));
}

void ZuTGetCoinViewController::buy(size_t pack)
{
    // Stored before the purchase starts, so coinItemTitle() already names this pack when the
    // result arrives.
    m_coinItemTitle = kPacks[pack].label;
    m_store.buy(kPacks[pack].product);
}

void ZuTGetCoinViewController::closeButtonPressed()
{
    // Resigning comes first because the owner may remove this screen during the close call.
    m_store.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetCoinViewControllerClose();
}
