/*
 * Shows failures as tagged alerts with one OK button; a message key is first looked up, then takes
 * the ready message's path.
 */
#include "app/shell/failure_alert.h"

#include "os/data/Localization.h"
#include "os/ui/AlertView.h"

#include <memory>

namespace app {

void showFailureAlert(const char* messageKey)
{
    showFailureMessage(os::localizedString(messageKey));
}

void showFailureMessage(const std::string& message)
{
    auto alert = std::make_shared<os::AlertView>("", message, nullptr, os::localizedString("OK"));
    alert->setTag(kFailureAlertTag);
    alert->show();
}

} // namespace app
