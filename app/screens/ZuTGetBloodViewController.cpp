/*
 * Runs a screen that sells three packs of spirits and restores earlier purchases, leaving the
 * store work to m_store and the alert to m_restore. The constructor joins them by callbacks: a
 * result refreshes the count and may raise the alert, and acknowledging the alert closes the
 * screen just as the back button does. kProducts and m_packs share one order, so an index means
 * the same pack in both.
 */
#include "app/screens/ZuTGetBloodViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

// The store's products in the order of the packs.
constexpr std::array<const char*, 3> kProducts{"10spirits", "30spirits", "infiniteSpirits"};

} // namespace

ZuTGetBloodViewController::ZuTGetBloodViewController(ZuTCommonParts* commonParts)
    : m_store(*this, commonParts)
{
    // The store's answer to a purchase or restore; the store work ends after
    // it.
    m_store.onTransactionResult = [this](int result, const auto&) {
        // 0 is a completed purchase and 3 a restored product; any other result, such as 2 for a
        // failure, leaves the count alone. A restore of two products brings 3 twice.
        if (result == 0 || result == 3)
            updateVirusLabel();
        if (result == 3)
            m_restore.announce();
    };
    // Also ends a restore that brought nothing back and so gave no transaction result.
    m_store.onRestoreFinished = [this] { m_store.end(); };
    m_restore.onAcknowledged = [this] { close(); };
}

os::Layout ZuTGetBloodViewController::layout()
{
    return {
        m_topBar.row([this] { closeButtonPressed(); }),
        os::layoutItem(m_instUnderBar, {12, 46, 296, 30})
            .font(os::Font::systemFont(13))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .shrinkToFit(10),
        app::balanceRow(
            78, "icon_spirit.png", os::localizedString("spirits owned"), m_virusCountLabel, app::style::kGhost),
        m_packs[0].row(124, "spirits_10.png", [this] { addVirus10ButtonPressed(); }),
        m_packs[1].row(208, "spirits_30.png", [this] { addVirus30ButtonPressed(); }),
        m_packs[2].row(292, "spirits_inf.png", [this] { addVirusInfButtonPressed(); }),
        m_restore.row([this] { restorePressed(); }),
    };
}

void ZuTGetBloodViewController::viewDidLoad()
{
    // The pack and restore buttons are still null in the constructor; they exist once the layout
    // has been built.
    m_store.setButtons(
        {m_topBar.backButton, m_packs[0].buyButton, m_packs[1].buyButton, m_packs[2].buyButton, m_restore.button()});
    m_instUnderBar->setText(os::localizedString("consumes virus", ""));
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topBar.show(os::localizedString("purchase virus", ""));
    reloadNumbers();
    updateVirusLabel();
}

void ZuTGetBloodViewController::reloadNumbers()
{
    // With i = 1, "30spirits" fills the pack laid out at 208.
    for (size_t i = 0; i < m_packs.size(); ++i)
        m_store.showProduct(kProducts[i], *m_packs[i].title, *m_packs[i].buyButton);
    m_restore.showTitle();
}

void ZuTGetBloodViewController::updateVirusLabel()
{
    m_virusCountLabel->setText(infiniteSpirits ? "∞" : std::to_string(spiritBalance));
}

void ZuTGetBloodViewController::addVirus10ButtonPressed()
{
    m_store.buy(kProducts[0]);
}

void ZuTGetBloodViewController::addVirus30ButtonPressed()
{
    m_store.buy(kProducts[1]);
}

void ZuTGetBloodViewController::addVirusInfButtonPressed()
{
    m_store.buy(kProducts[2]);
}

void ZuTGetBloodViewController::restorePressed()
{
    // begin opens the store work that onRestoreFinished ends.
    m_store.begin([](app::StoreSide& store) { store.restorePurchase(); });
}

void ZuTGetBloodViewController::closeButtonPressed()
{
    close();
}

void ZuTGetBloodViewController::close()
{
    // Once: a restore that brought back several products ends in one close.
    if (m_closed)
        return;
    // Set before the delegate is told, so a second close made from within that call returns at
    // once.
    m_closed = true;
    // The shared store object outlives this screen, so it must let go before the owner removes the
    // screen. The delegate call stays last because the owner may destroy the screen in it.
    m_store.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetBloodViewControllerClose();
}
