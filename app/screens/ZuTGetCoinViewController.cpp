#include "app/screens/ZuTGetCoinViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

os::Layout ZuTGetCoinViewController::layout()
{
    return {
        app::topBar(m_topBar, m_topbarTitle, m_closeButton, [this] { closeButtonPressed(); }),
        balanceRow(54, "icon_coin.png", os::localizedString("coins owned"), m_coinslabel, app::style::kGold),
        packRow(100, m_coinBase2400, "coins_2400.png", m_coinTitle2400, m_buyButton2400,
            [this] { buyButtonPressed2400(); }),
        packRow(184, m_coinBase5500, "coins_5500.png", m_coinTitle5500, m_buyButton5500,
            [this] { buyButtonPressed5500(); }),
        packRow(268, m_coinBase12000, "coins_12000.png", m_coinTitle12000, m_buyButton12000,
            [this] { buyButtonPressed12000(); }),
        packRow(352, m_coinBase32000, "coins_32000.png", m_coinTitle32000, m_buyButton32000,
            [this] { buyButtonPressed32000(); }),
    };
}

void ZuTGetCoinViewController::viewDidLoad()
{
    m_buttons = {m_closeButton, m_buyButton2400, m_buyButton5500, m_buyButton12000, m_buyButton32000};
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topBar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_closeButton->setTitle(os::localizedString("btback", ""));
    m_topbarTitle->setText(os::localizedString("purchase coins", ""));
    reloadNumbers();
    updateCoinsLabel();
}

void ZuTGetCoinViewController::reloadNumbers()
{
    showProduct("2400coins", *m_coinTitle2400, *m_buyButton2400);
    showProduct("5500coins", *m_coinTitle5500, *m_buyButton5500);
    showProduct("12000coins", *m_coinTitle12000, *m_buyButton12000);
    showProduct("32000coins", *m_coinTitle32000, *m_buyButton32000);
}

void ZuTGetCoinViewController::updateCoinsLabel()
{
    m_coinslabel->setText(std::to_string(coinBalance));
}

void ZuTGetCoinViewController::buy(const char* productName, const char* packLabel)
{
    m_coinItemID = productName;
    m_coinItemTitle = packLabel;
    beginStoreWork([this](app::StoreSide& store) { store.startPurchaseWithIdentifier(m_coinItemID); });
}

void ZuTGetCoinViewController::closeButtonPressed()
{
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetCoinViewControllerClose();
}

void ZuTGetCoinViewController::ZuTCommonPartsPaymentTransactionResult(
    int result, const std::shared_ptr<os::PaymentTransaction>&)
{
    if (result == 0 || result == 3)
        updateCoinsLabel();
    endStoreWork();
}
