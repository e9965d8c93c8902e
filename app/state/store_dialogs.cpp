/*
 * Connects the store services to alerts on screen. A purchase confirmation becomes a two-button
 * alert whose delegate passes the user's choice back to the payment queue; the store side's plain
 * messages become alerts with one button. Until installStoreDialogs has run, neither handler from
 * here is in place.
 */
#include "app/state/store_dialogs.h"

#include "app/state/ZuTCommonParts.h"

#include "os/services/PaymentQueue.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"

namespace {

// Answers the payment queue once the user pressed a button, then goes with
// its alert.
class PurchaseConfirmationAlert final : public os::AlertViewDelegate {
public:
    explicit PurchaseConfirmationAlert(std::function<void(os::PurchaseOutcome)> answer)
        : m_answer(std::move(answer))
    {
    }

    void alertViewClickedButtonAtIndex(os::AlertView&, int buttonIndex) override
    {
        // Index 1 is the buy button, the only one listed after the cancel button. Any other index
        // counts as cancel, so nothing is bought by default.
        m_answer(buttonIndex == 1 ? os::PurchaseOutcome::buy() : os::PurchaseOutcome::cancel());
    }
    // The alert's delegate owns itself, so it must be created with new and not be used after the
    // dismissal. The click has to be reported before that, as it needs m_answer.
    void alertViewDidDismissWithButtonIndex(os::AlertView&, int) override { delete this; }

private:
    std::function<void(os::PurchaseOutcome)> m_answer;
};

}

void installStoreDialogs()
{
    os::PaymentQueue::defaultQueue().setConfirmationHandler(
        [](const os::PurchaseConfirmation& confirmation, std::function<void(os::PurchaseOutcome)> answer) {
            // With no application there is nobody to ask, and the queue still gets its answer:
            // cancel.
            if (!os::Application::current()) {
                answer(os::PurchaseOutcome::cancel());
                return;
            }
            auto* delegate = new PurchaseConfirmationAlert(std::move(answer));
            auto alert = std::make_shared<os::AlertView>(confirmation.title, confirmation.message, delegate,
                confirmation.cancelButton, std::vector<std::string>{confirmation.buyButton});
            alert->show();
        });
    app::StoreSide::setAlertPresenter(
        [](const std::string& title, const std::string& message, const std::string& cancelButton) {
            std::make_shared<os::AlertView>(title, message, nullptr, cancelButton)->show();
        });
}
