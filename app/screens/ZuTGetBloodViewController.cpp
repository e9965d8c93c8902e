#include "app/screens/ZuTGetBloodViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

ZuTGetBloodViewController::ZuTGetBloodViewController(ZuTCommonParts* commonParts)
    : m_store(*this, commonParts)
{
    m_store.onTransactionResult = [this](int result, const auto&) { transactionResult(result); };
    m_store.onRestoreFinished = [this] { m_store.end(); };
}

ZuTGetBloodViewController::~ZuTGetBloodViewController()
{
    if (auto alert = m_restoredAlert.lock())
        alert->setDelegate(nullptr);
}

os::Layout ZuTGetBloodViewController::layout()
{
    return {
        app::topBar(m_topBar, m_topbarTitle, m_closeButton, [this] { closeButtonPressed(); }),
        os::layoutItem(m_instUnderBar, {12, 46, 296, 30})
            .font(os::Font::systemFont(13))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .shrinkToFit(10),
        app::balanceRow(
            78, "icon_spirit.png", os::localizedString("spirits owned"), m_virusCountLabel, app::style::kGhost),
        m_pack10.row(124, "spirits_10.png", [this] { addVirus10ButtonPressed(); }),
        m_pack30.row(208, "spirits_30.png", [this] { addVirus30ButtonPressed(); }),
        m_packInf.row(292, "spirits_inf.png", [this] { addVirusInfButtonPressed(); }),
        os::layoutItem(m_restoreButton, {50, 392, 220, 40})
            .backgroundImage("bt_normal.png")
            .font(os::Font::boldSystemFont(15))
            .titleColor(app::style::kBone)
            .action([this] { restorePressed(); }),
    };
}

void ZuTGetBloodViewController::viewDidLoad()
{
    m_store.setButtons({m_closeButton, m_pack10.buyButton, m_pack30.buyButton, m_packInf.buyButton, m_restoreButton});
    m_instUnderBar->setText(os::localizedString("consumes virus", ""));
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topBar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_topbarTitle->setText(os::localizedString("purchase virus", ""));
    m_closeButton->setTitle(os::localizedString("btback", ""));
    reloadNumbers();
    updateVirusLabel();
}

void ZuTGetBloodViewController::reloadNumbers()
{
    m_store.showProduct("10spirits", *m_pack10.title, *m_pack10.buyButton);
    m_store.showProduct("30spirits", *m_pack30.title, *m_pack30.buyButton);
    m_store.showProduct("infiniteSpirits", *m_packInf.title, *m_packInf.buyButton);
    m_restoreButton->setTitle(os::localizedString("restore", ""));
}

void ZuTGetBloodViewController::updateVirusLabel()
{
    m_virusCountLabel->setText(infiniteSpirits ? "∞" : std::to_string(spiritBalance));
}

void ZuTGetBloodViewController::buy(const char* productName)
{
    m_virusItemID = productName;
    m_store.begin([this](app::StoreSide& store) { store.startPurchaseWithIdentifier(m_virusItemID); });
}

void ZuTGetBloodViewController::restorePressed()
{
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
    m_closed = true;
    m_store.resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetBloodViewControllerClose();
}

// The store's answer to a purchase or restore; the store work ends after it.
void ZuTGetBloodViewController::transactionResult(int result)
{
    if (result == 0)
        updateVirusLabel();
    if (result == 3) {
        updateVirusLabel();
        if (!m_restoredAlert.lock()) {
            auto alert = std::make_shared<os::AlertView>("", os::localizedString("restored", ""), this, "OK");
            alert->setTag(RestoredAlertTag);
            alert->show();
            m_restoredAlert = alert;
        }
    }
}

void ZuTGetBloodViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == RestoredAlertTag)
        close();
}
