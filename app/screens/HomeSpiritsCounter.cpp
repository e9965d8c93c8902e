#include "app/screens/HomeSpiritsCounter.h"

#include "app/kit/screen_style.h"
#include "app/state/Wallet.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"

#include <string>

HomeSpiritsCounter::~HomeSpiritsCounter()
{
    if (auto alert = m_instructionAlert.lock())
        alert->setDelegate(nullptr);
}

std::vector<os::LayoutItem> HomeSpiritsCounter::items(std::function<void()> add)
{
    return {
        os::layoutItem(m_icon, {10, 12, 20, 20}).image("icon_spirit.png"),
        os::layoutItem(m_countLabel, {34, 7, 48, 30})
            .font(os::Font::boldSystemFont(17))
            .textColor(app::style::kBone)
            .shrinkToFit(10),
        os::layoutItem(m_addButton, {84, 10, 24, 24}).image("icon_add.png").action(std::move(add)),
    };
}

void HomeSpiritsCounter::update()
{
    bool hidden = infiniteSpirits != 0;
    m_icon->setHidden(hidden);
    m_countLabel->setHidden(hidden);
    m_addButton->setHidden(hidden);
    m_countLabel->setText(std::to_string(spiritBalance));
}

void HomeSpiritsCounter::showInstructionOnce()
{
    if (app::Wallet::checkSpiritsInstructionDisplayed())
        return;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("virus instruction"), this, "OK");
    alert->setTag(InstructionAlertTag);
    alert->show();
    m_instructionAlert = alert;
}

void HomeSpiritsCounter::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == InstructionAlertTag)
        app::Wallet::markSpiritsInstructionDisplayed();
}
