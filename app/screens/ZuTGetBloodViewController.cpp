#include "app/screens/ZuTGetBloodViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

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
        balanceRow(78, "icon_spirit.png", os::localizedString("spirits owned"), m_virusCountLabel, app::style::kGhost),
        packRow(
            124, m_base10, "spirits_10.png", m_titleVirus10, m_addVirus10Button, [this] { addVirus10ButtonPressed(); }),
        packRow(
            208, m_base30, "spirits_30.png", m_titleVirus30, m_addVirus30Button, [this] { addVirus30ButtonPressed(); }),
        packRow(292, m_baseInf, "spirits_inf.png", m_titleVirusInf, m_addVirusInfButton,
            [this] { addVirusInfButtonPressed(); }),
        os::layoutItem(m_restoreButton, {50, 392, 220, 40})
            .backgroundImage("bt_normal.png")
            .font(os::Font::boldSystemFont(15))
            .titleColor(app::style::kBone)
            .action([this] { restorePressed(); }),
    };
}

void ZuTGetBloodViewController::viewDidLoad()
{
    m_buttons = {m_closeButton, m_addVirus10Button, m_addVirus30Button, m_addVirusInfButton, m_restoreButton};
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
    showProduct("10spirits", *m_titleVirus10, *m_addVirus10Button);
    showProduct("30spirits", *m_titleVirus30, *m_addVirus30Button);
    showProduct("infiniteSpirits", *m_titleVirusInf, *m_addVirusInfButton);
    m_restoreButton->setTitle(os::localizedString("restore", ""));
}

void ZuTGetBloodViewController::updateVirusLabel()
{
    m_virusCountLabel->setText(infiniteSpirits ? "∞" : std::to_string(spiritBalance));
}

void ZuTGetBloodViewController::buy(const char* productName)
{
    m_virusItemID = productName;
    beginStoreWork([this](app::StoreSide& store) { store.startPurchaseWithIdentifier(m_virusItemID); });
}

void ZuTGetBloodViewController::restorePressed()
{
    beginStoreWork([](app::StoreSide& store) { store.restorePurchase(); });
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
    resignStoreDelegate();
    if (m_delegate)
        m_delegate->ZuTGetBloodViewControllerClose();
}

void ZuTGetBloodViewController::ZuTCommonPartsPaymentTransactionResult(
    int result, const std::shared_ptr<os::PaymentTransaction>&)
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
    endStoreWork();
}

void ZuTGetBloodViewController::ZuTCommonPartsRestoreFinished()
{
    endStoreWork();
}

void ZuTGetBloodViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == RestoredAlertTag)
        close();
}
