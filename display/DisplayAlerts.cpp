/*
 * Shows tagged alerts and sheets and passes a pressed button's index, with its panel's tag, to the
 * matching callback; an unset callback drops the press. Panels are remembered weakly, so the list
 * never keeps one alive.
 */
#include "display/DisplayAlerts.h"

#include "os/ui/View.h"

#include <algorithm>

DisplayAlerts::~DisplayAlerts()
{
    // A panel can outlive this object, so its delegate is cleared here; otherwise a later press
    // would call into a destroyed delegate.
    for (const auto& weak : m_panels) {
        if (auto panel = weak.lock()) {
            if (auto* alert = dynamic_cast<os::AlertView*>(panel.get()))
                alert->setDelegate(nullptr);
            else if (auto* sheet = dynamic_cast<os::ActionSheet*>(panel.get()))
                sheet->setDelegate(nullptr);
        }
    }
}

void DisplayAlerts::showAlert(
    int tag, const std::string& message, const std::string& cancel, std::vector<std::string> others)
{
    auto alert = std::make_shared<os::AlertView>("", message, this, cancel, std::move(others));
    alert->setTag(tag);
    // Drops entries whose panel is already freed, so the list does not grow with each alert shown.
    std::erase_if(m_panels, [](const std::weak_ptr<os::ModalPanel>& panel) { return panel.expired(); });
    m_panels.push_back(alert);
    alert->show();
}

void DisplayAlerts::showSheet(int tag, os::View& view, const std::string& cancel, std::vector<std::string> others)
{
    auto sheet = std::make_shared<os::ActionSheet>("", this, cancel, "", std::move(others));
    sheet->setTag(tag);
    m_panels.push_back(sheet);
    sheet->showInView(&view);
}

void DisplayAlerts::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    if (onAlertButton)
        onAlertButton(alertView.tag(), buttonIndex);
}

void DisplayAlerts::actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex)
{
    if (onSheetButton)
        onSheetButton(actionSheet.tag(), buttonIndex);
}
