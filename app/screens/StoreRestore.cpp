/*
 * Offers a restore button and keeps its "restored" alert single by holding it weakly, so another
 * can be shown once the earlier one is gone.
 */
#include "app/screens/StoreRestore.h"

#include "app/kit/screen_style.h"

#include "os/data/Localization.h"

StoreRestore::~StoreRestore()
{
    // An alert still up would otherwise keep a destroyed object as its delegate.
    if (auto alert = m_alert.lock())
        alert->setDelegate(nullptr);
}

os::LayoutItem StoreRestore::row(std::function<void()> press)
{
    return os::layoutItem(m_button, {50, 392, 220, 40})
        .backgroundImage("bt_normal.png")
        .font(os::Font::boldSystemFont(15))
        .titleColor(app::style::kBone)
        .action(std::move(press));
}

void StoreRestore::showTitle()
{
    m_button->setTitle(os::localizedString("restore", ""));
}

void StoreRestore::announce()
{
    // Of three products brought back in a row, the second and third return here.
    if (m_alert.lock())
        return;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("restored", ""), this, "OK");
    alert->setTag(RestoredAlertTag);
    alert->show();
    m_alert = alert;
}

void StoreRestore::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == RestoredAlertTag && onAcknowledged)
        onAcknowledged();
}
