/*
 * Carries a purchase or restore from the button press to the store's answer on behalf of a host
 * screen. begin() locks the buttons, shows the spinner and becomes the delegate through the link;
 * a transaction's result comes back to the callbacks below, which inform the screen and end the
 * work. A finished restore is only passed on, so its handler has to call end() itself if the
 * spinner is to go then.
 */
#include "app/kit/StoreWork.h"

#include "app/state/shared_state.h"

#include "os/ui/View.h"

#include <algorithm>

namespace app {

void StoreWork::setButtonsEnabled(bool enabled)
{
    for (const auto& button : m_buttons) {
        // Buttons on the unsold list stay disabled even when the rest are enabled.
        bool unsold = std::find(m_unsold.begin(), m_unsold.end(), button.get()) != m_unsold.end();
        button->setEnabled(enabled && !unsold);
    }
}

void StoreWork::begin(const std::function<void(StoreSide&)>& start)
{
    if (!m_link.commonParts())
        return;
    setButtonsEnabled(false);
    // Work begun while other work runs reuses the spinner, so a single end() clears it.
    if (!m_purchaseIndicator) {
        m_purchaseIndicator = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
        m_purchaseIndicator->setFrame({136, screenHeight / 2 - 24, 48, 48});
        m_host.view()->addSubview(m_purchaseIndicator);
        m_purchaseIndicator->startAnimating();
    }
    // listen() returns null only without a store object, which the check above has ruled out.
    start(*m_link.listen());
}

void StoreWork::buy(std::string productName)
{
    // Stored before begin(), whose call to the lambda reads the name from the member.
    m_product = std::move(productName);
    begin([this](StoreSide& store) { store.startPurchaseWithIdentifier(m_product); });
}

void StoreWork::end()
{
    if (m_purchaseIndicator) {
        m_purchaseIndicator->stopAnimating();
        m_purchaseIndicator->removeFromSuperview();
        m_purchaseIndicator.reset();
    }
    setButtonsEnabled(true);
}

void StoreWork::showProduct(const char* productName, os::Label& title, os::Button& buyButton)
{
    bool sold = StoreSide::skProductMetWithId(productName) != nullptr;
    title.setText(StoreSide::storeItemLocalizedTitleWithId(productName).value_or(""));
    buyButton.setTitle(sold ? StoreSide::storeItemLocalizedPriceStringWithId(productName) : std::string());
    // Dropping any earlier entry first keeps the list free of duplicates when a product is shown
    // again.
    std::erase(m_unsold, &buyButton);
    if (!sold)
        m_unsold.push_back(&buyButton);
    // While the spinner is up the button stays locked; end() unlocks it if it was given to
    // setButtons().
    buyButton.setEnabled(sold && (!m_purchaseIndicator));
}

void StoreWork::ZuTCommonPartsPaymentTransactionResult(
    int result, const std::shared_ptr<os::PaymentTransaction>& transaction)
{
    if (onTransactionResult)
        onTransactionResult(result, transaction);
    // Comes after the handler, which therefore still sees the spinner and locked buttons. The
    // handler must leave this part alive, and work it begins itself would be ended here too.
    end();
}

void StoreWork::ZuTCommonPartsRestoreFinished()
{
    if (onRestoreFinished)
        onRestoreFinished();
}

}
