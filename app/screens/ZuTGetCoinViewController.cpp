#include "app/screens/ZuTGetCoinViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

ZuTGetCoinViewController::ZuTGetCoinViewController(ZuTCommonParts* commonParts)
    : m_store(*this, commonParts)
{
    m_store.onTransactionResult = [this](int result, const auto&) {
        if (result == 0 || result == 3)
            updateCoinsLabel();
    };
}

os::Layout ZuTGetCoinViewController::layout()
{
    return {
        app::topBar(m_topBar, m_topbarTitle, m_closeButton, [this] { closeButtonPressed(); }),
        app::balanceRow(54, "icon_coin.png", os::localizedString("coins owned"), m_coinslabel, app::style::kGold),
        m_pack2400.row(100, "coins_2400.png", [this] { buyButtonPressed2400(); }),
        m_pack5500.row(184, "coins_5500.png", [this] { buyButtonPressed5500(); }),
        m_pack12000.row(268, "coins_12000.png", [this] { buyButtonPressed12000(); }),
        m_pack32000.row(352, "coins_32000.png", [this] { buyButtonPressed32000(); }),
    };
}

void ZuTGetCoinViewController::viewDidLoad()
{
    m_store.setButtons(
        {m_closeButton, m_pack2400.buyButton, m_pack5500.buyButton, m_pack12000.buyButton, m_pack32000.buyButton});
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topBar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_closeButton->setTitle(os::localizedString("btback", ""));
    m_topbarTitle->setText(os::localizedString("purchase coins", ""));
    reloadNumbers();
    updateCoinsLabel();
}

void ZuTGetCoinViewController::reloadNumbers()
{
    m_store.showProduct("2400coins", *m_pack2400.title, *m_pack2400.buyButton);
    m_store.showProduct("5500coins", *m_pack5500.title, *m_pack5500.buyButton);
    m_store.showProduct("12000coins", *m_pack12000.title, *m_pack12000.buyButton);
    m_store.showProduct("32000coins", *m_pack32000.title, *m_pack32000.buyButton);
}

void ZuTGetCoinViewController::updateCoinsLabel()
{
    m_coinslabel->setText(std::to_string(coinBalance));
}

void ZuTGetCoinViewController::buy(const char* productName, const char* packLabel)
{
    m_coinItemID = productName;
    m_coinItemTitle = packLabel;
    m_store.begin([this](app::StoreSide& store) { store.startPurchaseWithIdentifier(m_coinItemID); });
}

void ZuTGetCoinViewController::closeButtonPressed()
{
    m_store.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetCoinViewControllerClose();
}
